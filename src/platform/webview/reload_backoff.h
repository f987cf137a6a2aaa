// How long the window waits before it loads the page again after the page's
// web process ended. The first end in a while reloads at once; ends that
// follow each other closely wait longer each time (half a second, doubling,
// at most 30 s), so a page that keeps taking its process down does not hold
// the machine in a loop of restarts, and yet comes back whenever it can.
//
//   ReloadBackoff backoff;
//   const auto wait = backoff.delay_after_end(std::chrono::steady_clock::now());
//   if (wait == 0ms) reload(); else reload_after(wait);
#pragma once

#include <chrono>
#include <optional>

namespace vc::webview {

class ReloadBackoff {
 public:
  using Clock = std::chrono::steady_clock;

  // Ends closer than this to the last reload count as one run of ends.
  static constexpr std::chrono::seconds kQuietTime{30};
  static constexpr std::chrono::milliseconds kFirstWait{500};
  static constexpr std::chrono::milliseconds kLongestWait{30'000};

  std::chrono::milliseconds delay_after_end(Clock::time_point now);

 private:
  // When the page was last loaded again, or will be.
  std::optional<Clock::time_point> last_reload_;
  int quick_ends_ = 0;
};

}  // namespace vc::webview
