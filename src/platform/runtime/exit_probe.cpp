// Starts one job on the blocking pool, waits until it runs, then returns from
// main, so the process ends the usual way, through its static destructors.
//
//   runtime_exit_probe stuck           the job waits for a read that never comes
//   runtime_exit_probe finishes FILE   the job writes FILE after a moment
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "runtime.h"

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode != "stuck" && !(mode == "finishes" && argc > 2)) return 2;
  int never_written[2];
  if (::pipe(never_written) == -1) return 3;
  std::promise<void> started;
  boost::asio::post(vc::runtime::blocking_pool(), [&started, &mode, argv, fd = never_written[0]] {
    started.set_value();
    if (mode == "stuck") {
      char byte;
      (void)::read(fd, &byte, 1);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      std::ofstream(argv[2]) << "done\n";
    }
  });
  started.get_future().wait();
  return 0;
}
