#include "reload_backoff.h"

#include <gtest/gtest.h>

namespace vc::webview {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

struct EndCase {
  const char* what;
  milliseconds after_previous_reload;  // how long the page stayed up
  milliseconds wait;
};

// One run of ends, each case measured from the reload before it.
TEST(ReloadBackoff, WaitsLongerForEachQuickEndAndStartsAfreshAfterAQuietTime) {
  const EndCase cases[] = {
      {"a first end", seconds(0), milliseconds(0)},
      {"a second end soon after", seconds(1), milliseconds(500)},
      {"a third", seconds(1), milliseconds(1000)},
      {"a fourth", milliseconds(10), milliseconds(2000)},
      {"a fifth", seconds(29), milliseconds(4000)},
      {"an end after a quiet time", seconds(30), milliseconds(0)},
      {"a quick end again", seconds(2), milliseconds(500)},
  };
  ReloadBackoff backoff;
  auto reloaded = ReloadBackoff::Clock::time_point() + seconds(1000);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto now = reloaded + c.after_previous_reload;
    const auto wait = backoff.delay_after_end(now);
    EXPECT_EQ(wait, c.wait);
    reloaded = now + wait;
  }
}

// However many ends come, the page is loaded again within the longest wait.
TEST(ReloadBackoff, NeverWaitsLongerThanTheLongestWait) {
  ReloadBackoff backoff;
  auto now = ReloadBackoff::Clock::time_point() + seconds(1000);
  milliseconds wait{0};
  for (int end = 0; end < 1000; ++end) {
    wait = backoff.delay_after_end(now);
    ASSERT_LE(wait, ReloadBackoff::kLongestWait);
    now += wait + milliseconds(1);
  }
  EXPECT_EQ(wait, ReloadBackoff::kLongestWait);
}

}  // namespace
}  // namespace vc::webview
