// Tool-call round trip through the mcp_client_call_tool body against a minimal
// echo tool server, beside the floor: the same newline-delimited JSON written
// to a trivial line echo over a pipe and read back, with blocking calls. A
// second peer drives the echo tool server itself with blocking calls, which
// shows how much of our figure is the server's.
//
// Each side runs five times, alternating: 1,000 sequential calls (latency of
// each), then 100 concurrent callers of 10 calls each (time per call). The
// floor's concurrent form keeps 100 lines in flight.
#include <boost/asio/io_context.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/readable_pipe.hpp>
#include <boost/asio/writable_pipe.hpp>
#include <boost/asio/write.hpp>
#include <boost/process/v2/process.hpp>
#include <boost/process/v2/stdio.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <vector>

#include "mcp/registry.h"
#include "mcp/tools.h"

namespace {

namespace asio = boost::asio;
namespace bp = boost::process::v2;
using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;

// There are five alternating rounds of 1,000 sequential calls each. The concurrent form's 100
// callers times 10 calls also total 1,000 per run.
constexpr int kRounds = 5;
constexpr int kSequential = 1000;
constexpr int kCallers = 100;
constexpr int kCallsPerCaller = 10;

// The request the floor peers get is a tools/call carrying "hello". It is one line ending in a
// newline, because both peers read line by line.
const std::string kLine =
    R"({"id":1,"jsonrpc":"2.0","method":"tools/call","params":{"arguments":{"text":"hello"},"name":"echo"}})"
    "\n";

double micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// Uses index p*(size-1), truncated. With 5,000 latencies, p = 0.5 reads sorted index 2,499 and p =
// 0.99 reads index 4,949. With five per-call figures, the median is index 2.
double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(p * (values.size() - 1))];
}

// Runs a coroutine on the runtime and blocks the caller until its value arrives. done may be
// passed by reference because this frame waits on future.
template <class T>
T run(asio::awaitable<T> task) {
  std::promise<T> done;
  auto future = done.get_future();
  vc::runtime::spawn([](asio::awaitable<T> t, std::promise<T>& p) -> asio::awaitable<void> {
    p.set_value(co_await std::move(t));
  }(std::move(task), done));
  return future.get();
}

// A child program wired to two pipes and driven with blocking writes and reads on the calling
// thread.
class Floor {
 public:
  // Members initialise in declaration order, so context_ and both pipes exist before echo_ starts
  // the child with input_ as its stdin and output_ as its stdout.
  explicit Floor(const char* program)
      : input_(context_), output_(context_), echo_(context_, program, {}, bp::process_stdio{input_, output_, {}}) {}
  // Closing input_ gives the child end-of-file, which ends its read loop. Waiting before closing
  // would block on a child still reading.
  ~Floor() {
    input_.close();
    echo_.wait();
  }

  void sequential(std::vector<double>& latencies) {
    for (int i = 0; i < kSequential; ++i) {
      const auto began = Clock::now();
      round_trip(1);
      latencies.push_back(micros(Clock::now() - began));
    }
  }

  // Ten batches of 100 lines keep 100 requests in flight. The total is divided by 1,000 lines,
  // e.g. 30,000 us gives 30 us per call.
  double concurrent() {
    const auto began = Clock::now();
    for (int i = 0; i < kCallsPerCaller; ++i) round_trip(kCallers);
    return micros(Clock::now() - began) / (kCallers * kCallsPerCaller);
  }

 private:
  // Writes the whole batch at once, then reads exactly one reply line per request.
  void round_trip(int lines) {
    std::string batch;
    for (int i = 0; i < lines; ++i) batch += kLine;
    asio::write(input_, asio::buffer(batch));
    for (int i = 0; i < lines; ++i) {
      // read_until may pull bytes past the newline into buffer_. Only the consumed line is erased,
      // so the rest begins the next read.
      const std::size_t length = asio::read_until(output_, asio::dynamic_buffer(buffer_), '\n');
      buffer_.erase(0, length);
    }
  }

  asio::io_context context_;
  asio::writable_pipe input_;
  asio::readable_pipe output_;
  bp::process echo_;
  std::string buffer_;
};

asio::awaitable<bool> call_once() {
  // Built outside the coroutine: g++ 12 rejects string literals in
  // brace-initialisers inside one ("array used as initializer").
  static const std::string id = "bench", tool = "echo";
  // These are static, so they are built once and shared by every call, concurrent ones included.
  static const Json arguments = {{"text", "hello"}};
  auto answer = co_await vc::mcp::mcp_client_call_tool(id, tool, arguments);
  // A call counts only if the result is ok and equals the "hello" the echo server sends back.
  co_return answer.ok() && *answer == "hello";
}

// Stops at the first failed call and reports false, which main turns into exit status 1.
asio::awaitable<bool> ours_sequential(std::vector<double>* latencies) {
  for (int i = 0; i < kSequential; ++i) {
    const auto began = Clock::now();
    if (!co_await call_once()) co_return false;
    latencies->push_back(micros(Clock::now() - began));
  }
  co_return true;
}

double ours_concurrent() {
  std::atomic<int> failures{0};
  std::vector<std::future<void>> callers;
  const auto began = Clock::now();
  // Failures are counted instead of stopping a caller, so all 1,000 calls run before the clock
  // stops.
  for (int c = 0; c < kCallers; ++c) {
    // Each promise is held by a shared_ptr so it lives as long as its coroutine. failures is
    // passed by reference and stays valid because this function waits on every future.
    auto done = std::make_shared<std::promise<void>>();
    callers.push_back(done->get_future());
    vc::runtime::spawn([](std::atomic<int>& failed, std::shared_ptr<std::promise<void>> p) -> asio::awaitable<void> {
      for (int i = 0; i < kCallsPerCaller; ++i) {
        if (!co_await call_once()) ++failed;
      }
      p->set_value();
    }(failures, done));
  }
  for (auto& caller : callers) caller.get();
  if (failures > 0) {
    std::fprintf(stderr, "mcp_roundtrip: %d concurrent calls failed\n", failures.load());
    std::exit(1);
  }
  return micros(Clock::now() - began) / (kCallers * kCallsPerCaller);
}

void result_line(const char* name, double ours, double floor, const char* goal) {
  std::printf("RESULT name=%s ours=%.1f floor=%.1f ratio=%.2f goal=%s\n", name, ours, floor, ours / floor, goal);
}

}  // namespace

int main() {
  const std::string id = "bench";
  // The client under test is launched once for all rounds and removed after them; the removal's
  // result is ignored.
  auto launched = run(vc::mcp::mcp_client_launch({}, id, ECHO_TOOL_SERVER, {}));
  if (!launched) {
    std::fprintf(stderr, "mcp_roundtrip: %s\n", launched.error().c_str());
    return 1;
  }
  // floor uses the plain line echo, while server drives the echo tool server directly, so the
  // second figure is the server's own cost.
  Floor floor(LINE_ECHO), server(ECHO_TOOL_SERVER);
  std::vector<double> ours_latency, floor_latency, server_latency, ours_per_call, floor_per_call;
  // Every round runs the sides one after another in the same order, so drift over time reaches all
  // of them.
  for (int round = 0; round < kRounds; ++round) {
    floor.sequential(floor_latency);
    server.sequential(server_latency);
    if (!run(ours_sequential(&ours_latency))) {
      std::fprintf(stderr, "mcp_roundtrip: a sequential call failed\n");
      return 1;
    }
    floor_per_call.push_back(floor.concurrent());
    ours_per_call.push_back(ours_concurrent());
  }
  (void)run(vc::mcp::mcp_client_remove(id));

  // Latencies pool all five rounds, giving 5,000 samples per side. The per-call figures have one
  // sample per round.
  const double ours_median = percentile(ours_latency, 0.5), floor_median = percentile(floor_latency, 0.5);
  const double ours_p99 = percentile(ours_latency, 0.99), floor_p99 = percentile(floor_latency, 0.99);
  const double server_median = percentile(server_latency, 0.5);
  const double ours_each = percentile(ours_per_call, 0.5), floor_each = percentile(floor_per_call, 0.5);
  std::printf("mcp_roundtrip: %d sequential calls per side, microseconds: ours median %.1f p99 %.1f, floor median %.1f p99 %.1f\n",
              kRounds * kSequential, ours_median, ours_p99, floor_median, floor_p99);
  // Calls per second is 1e6 divided by microseconds per call, e.g. 20 us gives 50,000.
  std::printf("mcp_roundtrip: %d concurrent callers, microseconds per call (median of %d runs): ours %.2f, floor %.2f"
              " (%.0f vs %.0f calls/s)\n",
              kCallers, kRounds, ours_each, floor_each, 1e6 / ours_each, 1e6 / floor_each);
  std::printf("mcp_roundtrip: the echo tool server alone, blocking calls: median %.1f us\n", server_median);
  // Only the first comparison carries a goal; the others print goal=none.
  result_line("mcp_roundtrip_median_us", ours_median, floor_median, "1.5");
  result_line("mcp_roundtrip_median_vs_server_alone_us", ours_median, server_median, "none");
  result_line("mcp_roundtrip_p99_us", ours_p99, floor_p99, "none");
  result_line("mcp_roundtrip_concurrent_us_per_call", ours_each, floor_each, "none");
}
