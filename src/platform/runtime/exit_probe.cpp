// Starts one job on the blocking pool, waits until it runs, then returns from
// main, so the process ends the usual way, through its static destructors.
//
//   runtime_exit_probe stuck           the job waits for a read that never comes
//   runtime_exit_probe finishes FILE   the job writes FILE after a moment
//   runtime_exit_probe late-result     besides a job that finishes, a thread of
//                                      its own hands a task its result while
//                                      the process ends
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "own_thread.h"
#include "runtime.h"

namespace {

// The blocking pool is set up first, so it is taken down last: the end waits
// for its job while the thread below finishes, after the task pool's own end.
int hand_a_result_over_late() {
  using namespace std::chrono_literals;
  boost::asio::post(vc::runtime::blocking_pool(), [] { std::this_thread::sleep_for(600ms); });
  std::promise<void> started;
  vc::runtime::spawn([](std::promise<void>& started) -> boost::asio::awaitable<void> {
    auto late = vc::runtime::run_on_own_thread([&started] {
      started.set_value();
      std::this_thread::sleep_for(300ms);
      return 0;
    });
    (void)co_await std::move(late);
  }(started));
  started.get_future().wait();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "late-result") return hand_a_result_over_late();
  if (mode != "stuck" && !(mode == "finishes" && argc > 2)) return 2;
  int never_written[2];
  if (::pipe(never_written) == -1) return 3;
  std::promise<void> started;
  // The job keeps copies: main's locals are gone once it has started.
  boost::asio::post(vc::runtime::blocking_pool(),
                    [&started, stuck = mode == "stuck", file = std::string(argc > 2 ? argv[2] : ""),
                     fd = never_written[0]] {
                      started.set_value();
                      if (stuck) {
                        char byte;
                        (void)::read(fd, &byte, 1);
                      } else {
                        std::this_thread::sleep_for(std::chrono::milliseconds(300));
                        std::ofstream(file) << "done\n";
                      }
                    });
  started.get_future().wait();
  return 0;
}
