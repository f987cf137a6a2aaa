#include "reload_backoff.h"

#include <algorithm>

namespace vc::webview {

std::chrono::milliseconds ReloadBackoff::delay_after_end(Clock::time_point now) {
  const bool quick = last_reload_ && now - *last_reload_ < kQuietTime;
  quick_ends_ = quick ? quick_ends_ + 1 : 0;
  std::chrono::milliseconds wait{0};
  if (quick_ends_ > 0) {
    // Doubling stops at the longest wait, long before the shift could overflow.
    const int doublings = std::min(quick_ends_ - 1, 16);
    wait = std::min(kLongestWait, kFirstWait * (1 << doublings));
  }
  last_reload_ = now + wait;
  return wait;
}

}  // namespace vc::webview
