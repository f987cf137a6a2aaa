#include "mcp_client.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <random>
#include <set>

#include "error_tail.h"
#include "platform/testing/run_to_end.h"
#include "platform/testing/temp_dir.h"
#include "test_support.h"

namespace vc::mcp_client {
namespace {

using namespace std::chrono_literals;
using testing::python;
using vc::testing::run_to_end;
using testing::scripted_server;

const Json kInitialize = {{"capabilities", Json::object()},
                          {"clientInfo", {{"name", "test-client"}, {"version", "0.1.0"}}},
                          {"protocolVersion", "2024-11-05"}};

// The default handling, and the first process error it was told of.
class RecordingHandler : public ClientHandler {
 public:
  void on_process_error(std::string_view text) override {
    ClientHandler::on_process_error(text);
    std::call_once(once_, [&] { error_.set_value(std::string(text)); });
  }
  std::future<std::string> first_error() { return error_.get_future(); }

 private:
  std::once_flag once_;
  std::promise<std::string> error_;
};

Result<CallToolResult, McpError> call(McpClient& client, const std::string& name,
                                      std::optional<Json> arguments = std::nullopt) {
  return run_to_end(client.call_tool(name, std::move(arguments)));
}

std::string first_text(const Result<CallToolResult, McpError>& result) {
  if (!result) return "error: " + result.error().text();
  if (result->content.empty()) return "no content";
  return result->content.front().text;
}

struct Timeouts {
  std::chrono::milliseconds request = 60000ms;
  std::chrono::milliseconds handshake = testing::kServerStart;
};

class ScriptedServer : public ::testing::Test {
 protected:
  vc::testing::TempDir dir;
  std::string pidfile() const { return (dir.path() / "pids").string(); }
  // Starts the server and, once it is up, performs the handshake: neither
  // time-out is spent on the interpreter's start, and a request's is not
  // spent on the handshake.
  Result<std::shared_ptr<McpClient>, McpError> start(
      std::vector<std::string> flags, Timeouts timeouts = {},
      std::shared_ptr<ClientHandler> handler = std::make_shared<ClientHandler>()) {
    const auto up = dir.path() / ("up-" + std::to_string(started_++));
    flags.insert(flags.begin(), {scripted_server(), "--pidfile", up.string()});
    auto transport = run_to_end(StdioTransport::spawn({python(), flags, timeouts.request, timeouts.handshake}));
    if (!transport) return fail(transport.error());
    EXPECT_TRUE(testing::pids_within(up, 1, testing::kServerStart)) << "the server did not come up";
    return run_to_end(McpClient::start(std::move(*transport), kInitialize, std::move(handler)));
  }
  int only_pid() const {
    auto pids = testing::read_pids(dir.path() / "pids");
    EXPECT_EQ(pids.size(), 1u);
    return pids.empty() ? -1 : pids.front();
  }

 private:
  int started_ = 0;
};

TEST_F(ScriptedServer, ListsCallsAndShutsDownWithoutLeavingAZombie) {
  auto client = start({"--pidfile", pidfile()});
  ASSERT_TRUE(client) << client.error().text();
  auto tools = run_to_end((*client)->list_tools());
  ASSERT_TRUE(tools) << tools.error().text();
  ASSERT_EQ(tools->size(), 2u);
  EXPECT_EQ((*tools)[0].name, "echo");
  EXPECT_EQ((*tools)[0].description, "Echoes its arguments");
  EXPECT_FALSE((*tools)[1].description);
  EXPECT_EQ(first_text(call(**client, "echo", Json{{"message", "hi"}})), R"({"message": "hi"})");
  EXPECT_EQ(first_text(call(**client, "echo")), "absent");

  const int pid = only_pid();
  EXPECT_FALSE(testing::reaped(pid));
  auto stopped = run_to_end((*client)->shutdown());
  EXPECT_TRUE(stopped) << stopped.error().text();
  EXPECT_TRUE(testing::reaped(pid));
  auto after = call(**client, "echo");
  ASSERT_FALSE(after);
  EXPECT_EQ(after.error().kind, McpError::Kind::Closed);
}

TEST_F(ScriptedServer, ContentKinds) {
  auto client = start({});
  ASSERT_TRUE(client) << client.error().text();
  struct Case {
    const char* tool;
    std::vector<Content::Kind> kinds;
  };
  const Case cases[] = {
      {"two_texts", {Content::Kind::Text, Content::Kind::Text}},
      {"image_first", {Content::Kind::Image, Content::Kind::Text}},
      {"resource_first", {Content::Kind::Resource}},
      {"malformed_first", {Content::Kind::Malformed, Content::Kind::Text}},
      {"malformed_second", {Content::Kind::Text, Content::Kind::Malformed}},
      {"audio_first", {Content::Kind::Audio, Content::Kind::Text}},
      {"link_first", {Content::Kind::ResourceLink, Content::Kind::Text}},
      {"link_without_uri", {Content::Kind::Malformed}},
      {"unknown_first", {Content::Kind::Other}},
      {"empty", {}},
      {"flagged_error", {Content::Kind::Text}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tool);
    auto result = call(**client, c.tool);
    ASSERT_TRUE(result) << result.error().text();
    std::vector<Content::Kind> kinds;
    for (const auto& item : result->content) kinds.push_back(item.kind);
    EXPECT_EQ(kinds, c.kinds);
  }
  auto unknown = call(**client, "no_such_tool");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().text(), "Server error -32602: Unknown tool: no_such_tool");
  EXPECT_TRUE(run_to_end((*client)->shutdown()));
}

// The bytes that are not UTF-8 are replaced, one U+FFFD for each maximal
// ill-formed part; the response is not dropped and left to its time-out.
TEST_F(ScriptedServer, ATextThatIsNotUtf8IsAnsweredWithReplacementCharacters) {
  auto client = start({});
  ASSERT_TRUE(client) << client.error().text();
  EXPECT_EQ(first_text(call(**client, "invalid_utf8")), "caf\xEF\xBF\xBD \xEF\xBF\xBD end");
  EXPECT_EQ(first_text(call(**client, "two_texts")), "first");
  EXPECT_TRUE(run_to_end((*client)->shutdown()));
}

TEST_F(ScriptedServer, UnansweredRequestTimesOutAndTheSessionGoesOn) {
  auto client = start({}, {.request = 1000ms});
  ASSERT_TRUE(client) << client.error().text();
  const auto began = std::chrono::steady_clock::now();
  auto hung = call(**client, "hang");
  const auto waited = std::chrono::steady_clock::now() - began;
  ASSERT_FALSE(hung);
  EXPECT_EQ(hung.error().kind, McpError::Kind::Timeout);
  EXPECT_EQ(hung.error().text(), "Request timed out: no response to 'tools/call' within 1000 ms");
  EXPECT_GE(waited, 1000ms);
  EXPECT_EQ(first_text(call(**client, "two_texts")), "first");
  EXPECT_TRUE(run_to_end((*client)->shutdown()));
}

TEST_F(ScriptedServer, EachRequestTimesOutOnItsOwnDeadline) {
  auto client = start({}, {.request = 1000ms});
  ASSERT_TRUE(client) << client.error().text();
  const auto timed_hang = [&] {
    const auto began = std::chrono::steady_clock::now();
    auto hung = call(**client, "hang");
    EXPECT_TRUE(!hung && hung.error().kind == McpError::Kind::Timeout);
    return std::chrono::steady_clock::now() - began;
  };
  auto first = std::async(std::launch::async, timed_hang);
  std::this_thread::sleep_for(500ms);
  auto second = std::async(std::launch::async, timed_hang);
  // Neither waits for the other's deadline, nor for a whole time-out more.
  for (auto* waited : {&first, &second}) {
    const auto took = waited->get();
    EXPECT_GE(took, 1000ms);
    EXPECT_LT(took, 1400ms);
  }
  EXPECT_TRUE(run_to_end((*client)->shutdown()));
}

TEST_F(ScriptedServer, TheHandshakeIsHeldToItsOwnTimeOut) {
  // The server answers "initialize" only after 1.5 s.
  auto slow_to_answer = start({"--start-delay", "1.5"}, {.request = 1000ms});
  ASSERT_TRUE(slow_to_answer) << slow_to_answer.error().text();
  EXPECT_EQ(first_text(call(**slow_to_answer, "two_texts")), "first");
  EXPECT_TRUE(run_to_end((*slow_to_answer)->shutdown()));

  auto too_slow = start({"--start-delay", "1.5"}, {.request = 60000ms, .handshake = 1000ms});
  ASSERT_FALSE(too_slow);
  EXPECT_EQ(too_slow.error().text(), "Request timed out: no response to 'initialize' within 1000 ms");
}

TEST_F(ScriptedServer, ServerThatNeverAnswersFailsTheStartAndIsReaped) {
  auto client = start({"--mute", "--pidfile", pidfile()}, {.handshake = 300ms});
  ASSERT_FALSE(client);
  EXPECT_EQ(client.error().kind, McpError::Kind::Timeout);
  EXPECT_TRUE(testing::reaped(only_pid()));
}

TEST_F(ScriptedServer, ServerThatQuitsDuringTheHandshakeFailsTheStart) {
  auto client = start({"--stop-on-init", "--pidfile", pidfile()});
  ASSERT_FALSE(client);
  EXPECT_EQ(client.error().kind, McpError::Kind::Closed);
  EXPECT_TRUE(testing::reaped(only_pid()));
}

// A server that ends of itself before the handshake is complete says why:
// how it ended, and the end of what it wrote to its standard error, within
// a bound and with the credentials in URLs masked.
TEST_F(ScriptedServer, AServerThatEndsDuringItsStartTellsHowAndWhatItWroteLast) {
  const std::string failed = "Connection closed: the server process ";
  const std::string ended_with = " before the handshake was complete; its standard error ended with:\n";
  struct Case {
    const char* what;
    StdioServer server;
    std::vector<std::string> parts;  // in this order, with nothing else between `failed` and the end
  };
  const Case cases[] = {
      {"a script the interpreter cannot find",
       {"/usr/bin/node", {"/nonexistent/server.js"}},
       {failed + "exited with status 1" + ended_with, "Error: Cannot find module '/nonexistent/server.js'",
        "Node.js v"}},
      {"a long line, then a URL with credentials",
       {python(),
        {"-c", "import sys; sys.stderr.write('x' * 3000 + '\\nusing https://me:hunter2@example.com/r\\n"
               "fatal: no config\\n'); sys.exit(5)"}},
       {failed + "exited with status 5" + ended_with + "using https://me:***@example.com/r\nfatal: no config"}},
      {"a signal", {"/bin/sh", {"-c", "echo going down >&2; kill -KILL $$"}},
       {failed + "was ended by signal 9" + ended_with + "going down"}},
      {"nothing written", {"/bin/sh", {"-c", "exit 7"}},
       {failed + "exited with status 7 before the handshake was complete, writing nothing to its standard error"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto transport = run_to_end(StdioTransport::spawn(c.server));
    ASSERT_TRUE(transport) << transport.error().text();
    auto client = run_to_end(McpClient::start(std::move(*transport), kInitialize, std::make_shared<ClientHandler>()));
    ASSERT_FALSE(client);
    EXPECT_EQ(client.error().kind, McpError::Kind::Closed);
    const std::string text = client.error().text();
    EXPECT_EQ(text.find("hunter2"), std::string::npos) << text;
    EXPECT_LE(text.size(), failed.size() + ended_with.size() + 40 + ErrorTail::kShownBytes) << text;
    std::size_t at = 0;
    for (const auto& part : c.parts) {
      const std::size_t found = text.find(part, at);
      ASSERT_NE(found, std::string::npos) << "no " << part << " after " << at << " in " << text;
      at = found + part.size();
    }
    if (c.parts.size() == 1) {
      EXPECT_EQ(text, c.parts.front());
    }
  }
  EXPECT_EQ(testing::descendants(), std::vector<int>{});
}

TEST_F(ScriptedServer, ExitMidCallFailsEveryPendingRequestAtOnce) {
  ::testing::internal::CaptureStderr();
  auto handler = std::make_shared<RecordingHandler>();
  auto reported = handler->first_error();
  auto client = start({"--pidfile", pidfile()}, {}, handler);
  ASSERT_TRUE(client) << client.error().text();
  // Two requests wait for answers that never come when the server dies.
  auto hung = std::async(std::launch::async, [&] { return call(**client, "hang"); });
  auto delayed = std::async(std::launch::async, [&] { return call(**client, "delay", Json{{"ms", 5000}}); });
  std::this_thread::sleep_for(200ms);
  const auto began = std::chrono::steady_clock::now();
  auto exited = call(**client, "exit");
  ASSERT_FALSE(exited);
  EXPECT_EQ(exited.error().kind, McpError::Kind::Closed);
  for (auto* pending : {&hung, &delayed}) {
    auto outcome = pending->get();
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().kind, McpError::Kind::Closed);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - began, 2s);
  auto later = call(**client, "echo");
  ASSERT_FALSE(later);
  EXPECT_EQ(later.error().kind, McpError::Kind::Closed);
  EXPECT_TRUE(testing::reaped_within(only_pid(), 2s));
  ASSERT_EQ(reported.wait_for(2s), std::future_status::ready);
  EXPECT_EQ(reported.get(), "the server process exited with status 3");
  EXPECT_TRUE(run_to_end((*client)->shutdown()));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Process error: the server process exited with status 3\n");
}

TEST_F(ScriptedServer, NoiseAndServerRequestsBetweenResponses) {
  auto client = start({"--noisy"});
  ASSERT_TRUE(client) << client.error().text();
  auto tools = run_to_end((*client)->list_tools());
  ASSERT_TRUE(tools) << tools.error().text();
  EXPECT_EQ(tools->size(), 2u);
  EXPECT_EQ(first_text(call(**client, "echo", Json{{"message", "x"}})), R"({"message": "x"})");
  auto replies = call(**client, "replies");
  ASSERT_TRUE(replies) << replies.error().text();
  // The server's pings reuse the ids of our pending requests; each must be
  // answered, not taken for the response.
  const Json seen = Json::parse(replies->content.at(0).text);
  EXPECT_GE(seen.size(), 12u);  // four each for initialize, tools/list and the echo
  std::map<std::string, std::set<std::string>> answers;
  for (Json entry : seen) {
    entry["reply"].erase("id");
    answers[entry["asked"]].insert(entry["reply"].dump());
  }
  using Set = std::set<std::string>;
  EXPECT_EQ(answers["ping"], Set{R"({"jsonrpc":"2.0","result":{}})"});
  EXPECT_EQ(answers["sampling/createMessage"],
            Set{R"({"error":{"code":-32601,"message":"No handler is implemented for 'sampling/createMessage'."},"jsonrpc":"2.0"})"});
  EXPECT_EQ(answers["roots/list"],
            Set{R"({"error":{"code":-32601,"message":"No handler is implemented for 'roots/list'."},"jsonrpc":"2.0"})"});
  EXPECT_EQ(answers["custom/thing"],
            Set{R"({"error":{"code":-32601,"message":"No handler is implemented for custom requests."},"jsonrpc":"2.0"})"});
  EXPECT_TRUE(run_to_end((*client)->shutdown()));
}

TEST_F(ScriptedServer, ConcurrentCallsEachGetTheirOwnAnswer) {
  auto client = start({});
  ASSERT_TRUE(client) << client.error().text();
  constexpr int kCalls = 100;
  std::mt19937 random(7);
  std::vector<std::future<std::string>> answers;
  for (int i = 0; i < kCalls; ++i) {
    const Json arguments = {{"ms", static_cast<int>(random() % 50)}, {"n", i}};
    auto done = std::make_shared<std::promise<std::string>>();
    answers.push_back(done->get_future());
    runtime::spawn([](std::shared_ptr<McpClient> c, Json args,
                      std::shared_ptr<std::promise<std::string>> p) -> boost::asio::awaitable<void> {
      p->set_value(first_text(co_await c->call_tool("delay", args)));
    }(*client, arguments, done));
  }
  for (int i = 0; i < kCalls; ++i) {
    EXPECT_EQ(Json::parse(answers[i].get())["n"], i);
  }
  EXPECT_TRUE(run_to_end((*client)->shutdown()));
}

TEST_F(ScriptedServer, LinesLargerThanThePipeArriveWholeAndInOrder) {
  const auto calls = dir.path() / "calls";
  auto client = start({"--calls", calls.string()});
  ASSERT_TRUE(client) << client.error().text();
  const auto issue = [&](const std::string& tool, const Json& arguments) {
    auto done = std::make_shared<std::promise<std::string>>();
    runtime::spawn([](std::shared_ptr<McpClient> c, std::string name, Json args,
                      std::shared_ptr<std::promise<std::string>> p) -> boost::asio::awaitable<void> {
      p->set_value(first_text(co_await c->call_tool(name, args)));
    }(*client, tool, arguments, done));
    return done->get_future();
  };
  // While the server reads nothing, the pipe fills: a request is written in
  // parts, the ones after it wait their turn, and the answers come back over
  // several reads each.
  auto stalled = issue("stall", {{"ms", 300}});
  ASSERT_TRUE(testing::line_within(calls, "stall", 5s));
  const std::size_t sizes[] = {10, 70000, 10, 1 << 20, 300000, 10};
  std::vector<std::string> messages;
  std::vector<std::future<std::string>> answers;
  for (std::size_t i = 0; i < std::size(sizes); ++i) {
    messages.emplace_back(sizes[i], static_cast<char>('a' + i));
    answers.push_back(issue("echo", {{"message", messages.back()}}));
  }
  EXPECT_EQ(stalled.get(), "stalled");
  for (std::size_t i = 0; i < std::size(sizes); ++i) {
    SCOPED_TRACE(sizes[i]);
    const std::string answer = answers[i].get();
    const std::string expected = R"({"message": ")" + messages[i] + R"("})";
    EXPECT_EQ(answer.size(), expected.size());
    EXPECT_TRUE(answer == expected) << answer.substr(0, 80);
  }
  EXPECT_TRUE(run_to_end((*client)->shutdown()));
}

TEST_F(ScriptedServer, AServerStartedRightAfterACallOutlivesTheServerCalled) {
  auto first = start({});
  ASSERT_TRUE(first) << first.error().text();
  const StdioServer next{python(), {scripted_server(), "--pidfile", pidfile()}};
  // The task that has just had the first server's answer starts the second.
  auto second = run_to_end([](std::shared_ptr<McpClient> called, StdioServer server, std::string tool)
                        -> boost::asio::awaitable<Result<std::shared_ptr<McpClient>, McpError>> {
    auto answer = co_await called->call_tool(tool, std::nullopt);
    if (!answer) co_return fail(std::move(answer).error());
    auto spawn = StdioTransport::spawn(std::move(server));
    auto transport = co_await std::move(spawn);
    if (!transport) co_return fail(std::move(transport).error());
    auto started = McpClient::start(std::move(*transport), kInitialize, std::make_shared<ClientHandler>());
    co_return co_await std::move(started);
  }(*first, next, "two_texts"));
  ASSERT_TRUE(second) << second.error().text();
  EXPECT_TRUE(run_to_end((*first)->shutdown()));
  first = std::shared_ptr<McpClient>();  // the first client goes, and its reader thread with it
  EXPECT_FALSE(testing::reaped_within(only_pid(), 300ms));
  EXPECT_EQ(first_text(call(**second, "two_texts")), "first");
  EXPECT_TRUE(run_to_end((*second)->shutdown()));
}

// A program that is no server at all may write without ever ending a line:
// what it writes must not be gathered without bound.
TEST_F(ScriptedServer, OutputThatNeverEndsALineFailsTheStart) {
  auto transport = run_to_end(StdioTransport::spawn({"/usr/bin/cat", {"/dev/zero"}, 60000ms, testing::kServerStart}));
  ASSERT_TRUE(transport) << transport.error().text();
  auto client = run_to_end(McpClient::start(std::move(*transport), kInitialize, std::make_shared<ClientHandler>()));
  ASSERT_FALSE(client);
  EXPECT_EQ(client.error().kind, McpError::Kind::Protocol);
  EXPECT_EQ(client.error().text(), "Protocol error: the server wrote a line longer than 268435456 bytes");
  EXPECT_EQ(testing::descendants(), std::vector<int>{});
}

TEST_F(ScriptedServer, FloodedStandardErrorDoesNotStallTheServer) {
  auto client = start({}, {.request = 10000ms});
  ASSERT_TRUE(client) << client.error().text();
  EXPECT_EQ(first_text(call(**client, "flood_stderr")), "flooded");
  EXPECT_TRUE(run_to_end((*client)->shutdown()));
}

TEST_F(ScriptedServer, ServerIgnoringClosedInputIsKilledOnShutdown) {
  auto client = start({"--linger", "--pidfile", pidfile()});
  ASSERT_TRUE(client) << client.error().text();
  EXPECT_TRUE(run_to_end((*client)->shutdown()));
  EXPECT_TRUE(testing::reaped(only_pid()));
}

// Servers are often started through a wrapper (a shell, npx): the wrapper is
// then the child, and the server the wrapper's own child.
TEST_F(ScriptedServer, AServerRunThroughAWrapperEndsWithItsClient) {
  struct Case {
    const char* name;
    bool shut_down;  // or only let go of
  };
  const Case cases[] = {{"shut down", true}, {"let go of", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vc::testing::TempDir scratch;
    const auto pids = scratch.path() / "pids";
    const std::string script = python() + " " + scripted_server() + " --linger --pidfile " + pids.string() + "; true";
    auto transport = run_to_end(StdioTransport::spawn({"/bin/sh", {"-c", script}, 60000ms, testing::kServerStart}));
    ASSERT_TRUE(transport) << transport.error().text();
    ASSERT_TRUE(testing::pids_within(pids, 1, testing::kServerStart)) << "the server did not come up";
    const int server = testing::read_pids(pids).front();
    auto client = run_to_end(McpClient::start(std::move(*transport), kInitialize, std::make_shared<ClientHandler>()));
    ASSERT_TRUE(client) << client.error().text();
    if (c.shut_down) {
      EXPECT_TRUE(run_to_end((*client)->shutdown()));
    }
    client->reset();
    const bool ended = testing::reaped_within(server, 10s);
    EXPECT_TRUE(ended);
    if (!ended) ::kill(server, SIGKILL);
  }
}

// The host ends without shutting its client down: at once, as a crash ends
// it, or by quitting, which runs its destructors.
TEST_F(ScriptedServer, NoServerOutlivesAnApplicationThatEnds) {
  struct Case {
    const char* how;
    bool wrapped;  // started through a shell, whose child the server is
  };
  const Case cases[] = {{"crash", false}, {"exit", false}, {"exit", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.how) + (c.wrapped ? ", wrapped" : ""));
    vc::testing::TempDir scratch;
    const auto pids = scratch.path() / "pids";
    const std::string server = python() + " " + scripted_server() + " --linger --pidfile " + pids.string();
    const std::string command = std::string(VC_EXIT_PROBE) + " " + c.how + " " +
                                (c.wrapped ? "/bin/sh -c '" + server + "; true'" : server);
    ASSERT_EQ(std::system(command.c_str()), 0);
    const int pid = testing::read_pids(pids).front();
    const bool ended = testing::reaped_within(pid, 10s);
    EXPECT_TRUE(ended);
    if (!ended) ::kill(pid, SIGKILL);
  }
}

TEST_F(ScriptedServer, FailedStartsTellTheirCauseAndLeaveNoProcessBehind) {
  const auto no_run_bit = dir.path() / "no-run-bit";
  std::ofstream(no_run_bit) << "#!/bin/sh\n";
  const auto bad_format = dir.path() / "bad-format";
  std::ofstream(bad_format) << "not a program\n";
  std::filesystem::permissions(bad_format, std::filesystem::perms::owner_all);
  struct Case {
    std::string command;
    std::string text;
  };
  const Case cases[] = {
      {"vc-no-such-program", "'vc-no-such-program': executable not found"},
      {"/nonexistent/dir/server", "'/nonexistent/dir/server': No such file or directory"},
      {no_run_bit.string(), "'" + no_run_bit.string() + "': Permission denied"},
      {bad_format.string(), "'" + bad_format.string() + "': Exec format error"},
  };
  for (int round = 0; round < 10; ++round) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.command);
      auto transport = run_to_end(StdioTransport::spawn({c.command, {}}));
      ASSERT_FALSE(transport);
      EXPECT_EQ(transport.error().kind, McpError::Kind::Spawn);
      EXPECT_EQ(transport.error().text(), "Failed to start the server process " + c.text);
    }
  }
  // Every child of a failed start has been reaped before its failure was
  // told: nothing of them is left, not even a zombie.
  EXPECT_EQ(testing::descendants(), std::vector<int>{});
  auto client = start({"--pidfile", pidfile()});
  ASSERT_TRUE(client) << client.error().text();
  EXPECT_EQ(first_text(call(**client, "two_texts")), "first");
  EXPECT_EQ(testing::descendants(), std::vector<int>{only_pid()});
  EXPECT_TRUE(run_to_end((*client)->shutdown()));
}

}  // namespace
}  // namespace vc::mcp_client
