// The four tool-server commands, called the way the page calls them: through
// the invoke handler, against real server processes.
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <random>

#include <signal.h>

#include "lib/invoke_handler.h"
#include "platform/mcp_client/test_support.h"
#include "platform/testing/temp_dir.h"
#include "registry.h"

namespace vc::mcp {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using mcp_client::testing::python;
using mcp_client::testing::scripted_server;

// The answer as the page receives it: ok flag and JSON text.
struct Reply {
  // Whether the command succeeded; a tool result flagged as an error can still arrive with ok
  // true.
  bool ok;
  // The answer's JSON text exactly as sent, compared byte for byte.
  std::string json;
};

// Sends the command through the invoke handler and returns at once; the future is fulfilled by the
// reply callback, so several commands can be in flight together.
std::future<Reply> invoke_async(const std::string& command, Json payload) {
  auto answered = std::make_shared<std::promise<Reply>>();
  auto future = answered->get_future();
  ipc::InvokeMessage message(command, std::move(payload), "main", ipc::AppHandle{},
                             [answered](ipc::Answer a) { answered->set_value({a.ok, a.json}); });
  // A false return means the name is not registered; EXPECT is used because this helper returns a
  // value.
  EXPECT_TRUE(lib::invoke_handler(message)) << command;
  return future;
}

Reply invoke(const std::string& command, Json payload) {
  // Blocks on the future, for tests that need the answer before going on.
  return invoke_async(command, std::move(payload)).get();
}

// The args vector becomes a JSON array of strings, the form mcp_client_launch reads.
Json launch_args(const std::string& id, const std::string& command, std::vector<std::string> args) {
  return {{"clientId", id}, {"command", command}, {"args", args}};
}

// The script path goes before the flags, so the interpreter runs the scripted server with the
// test's options.
Reply launch_scripted(const std::string& id, std::vector<std::string> flags = {}) {
  flags.insert(flags.begin(), scripted_server());
  return invoke("mcp_client_launch", launch_args(id, python(), flags));
}

// arguments defaults to null, which calls the tool without any.
Reply call(const std::string& id, const std::string& tool, Json arguments = nullptr) {
  // The call command names the client by serverId, unlike the other client commands.
  return invoke("mcp_client_call_tool", {{"serverId", id}, {"toolName", tool}, {"arguments", arguments}});
}

Reply list(const std::string& id) { return invoke("mcp_client_list_tools", {{"clientId", id}}); }
Reply remove(const std::string& id) { return invoke("mcp_client_remove", {{"clientId", id}}); }

// The answer of a successful launch, of a remove, and of a call whose result has no content: ok
// with JSON null.
const Reply kNull{true, "null"};

// Encodes text as a JSON string, quoted and escaped the way answers carry failures and text
// results.
std::string quoted(const std::string& text) { return Json(text).dump(); }

void expect_reply(const Reply& got, const Reply& want) {
  EXPECT_EQ(got.ok, want.ok);
  EXPECT_EQ(got.json, want.json);
}

// Each test launches the reference server over stdio and removes it afterwards; the launch must
// answer null.
class EverythingServer : public ::testing::Test {
 protected:
  void SetUp() override {
    expect_reply(invoke("mcp_client_launch",
                        launch_args(id, "/usr/bin/node", {mcp_client::testing::everything_server(), "stdio"})),
                 kNull);
  }
  // The removal's reply is ignored, since a test may already have removed the client.
  void TearDown() override { (void)remove(id); }
  const std::string id = "everything";
};

// Listing prints two lines on standard output, and the count in the second must equal the number
// of tools answered.
TEST_F(EverythingServer, ListsToolsInThePagesForm) {
  ::testing::internal::CaptureStdout();
  Reply tools = list(id);
  const std::string printed = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(tools.ok) << tools.json;
  const Json parsed = Json::parse(tools.json);
  ASSERT_TRUE(parsed.is_array());
  EXPECT_EQ(printed, "Listing tools for MCP Client ID: 'everything'\nSuccessfully listed " +
                         std::to_string(parsed.size()) + " tools for client 'everything'\n");
  // dump of a parsed nlohmann::json writes keys sorted, so this checks the first tool's content
  // but not the answer's key order.
  EXPECT_EQ(parsed.at(0).dump(),
            R"({"description":"Echoes back the input string","inputSchema":{"properties":)"
            R"({"message":{"description":"Message to echo","type":"string"}},"required":["message"],)"
            R"("type":"object"},"name":"echo"})");
  // The page's answer text carries the keys in exactly this order.
  EXPECT_EQ(tools.json.rfind(R"([{"description":"Echoes back the input string","inputSchema":{"properties":)", 0), 0u);
}

// Only the first content item of a result decides the answer: text comes back as it is, a resource
// link as its URI with the name in parentheses, other kinds as a fixed not-supported text.
// Arguments that are neither an object nor null are refused before the call.
TEST_F(EverythingServer, CallsMapTheFirstContentItem) {
  struct Case {
    const char* tool;
    Json arguments;
    Reply expected;
  };
  const Case cases[] = {
      {"echo", {{"message", "hi"}}, {true, quoted("Echo: hi")}},
      // This server puts a line of text before its image.
      {"get-tiny-image", nullptr, {true, quoted("Here's the image you requested:")}},
      // An unknown tool is a result flagged as an error, answered like any other.
      {"no-such-tool", nullptr, {true, quoted("MCP error -32602: Tool no-such-tool not found")}},
      {"gzip-file-as-resource",
       {{"name", "hi.txt.gz"}, {"data", "data:text/plain;base64,aGk="}, {"outputType", "resourceLink"}},
       {true, quoted("demo://resource/session/hi.txt.gz (hi.txt.gz)")}},
      {"gzip-file-as-resource",
       {{"name", "hi.txt.gz"}, {"data", "data:text/plain;base64,aGk="}, {"outputType", "resource"}},
       {true, quoted("Embedded results not supported")}},
      {"echo", "text", {false, quoted("Arguments must be a JSON object or null.")}},
      {"echo", Json::array({"message"}), {false, quoted("Arguments must be a JSON object or null.")}},
      {"echo", 5, {false, quoted("Arguments must be a JSON object or null.")}},
      {"echo", true, {false, quoted("Arguments must be a JSON object or null.")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.tool) + " " + c.arguments.dump());
    expect_reply(call(id, c.tool, c.arguments), c.expected);
  }
  // Null arguments call the tool without any.
  Reply env = call(id, "get-env", nullptr);
  ASSERT_TRUE(env.ok) << env.json;
  // The environment's text varies, so only its kind is checked.
  EXPECT_TRUE(Json::parse(env.json).is_string());
}

TEST_F(EverythingServer, SecondLaunchOfARegisteredIdStartsNothing) {
  // Were anything started, this command would fail.
  ::testing::internal::CaptureStdout();
  expect_reply(invoke("mcp_client_launch", launch_args(id, "vc-no-such-program", {})), kNull);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  // The first server still answers, so the repeated launch neither replaced nor stopped it.
  expect_reply(call(id, "echo", {{"message", "still"}}), {true, quoted("Echo: still")});
}

TEST_F(EverythingServer, RemovePrintsItsThreeLinesAndForgetsTheId) {
  ::testing::internal::CaptureStdout();
  expect_reply(remove(id), kNull);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "Attempting to remove MCP Client ID: 'everything'\n"
            "Found client 'everything'. Attempting to stop...\n"
            "Successfully stopped and removed client 'everything'.\n");
  // After removal the id is unknown, so listing fails with the not-found text.
  expect_reply(list(id), {false, quoted("MCP Client with ID 'everything' not found.")});
}

// For an unknown id, listing and calling fail with the same text, while remove answers null and
// prints only its first line.
TEST(UnknownClient, EveryCommandReportsTheIdFirst) {
  ::testing::internal::CaptureStdout();
  const Reply missing{false, quoted("MCP Client with ID 'nobody' not found.")};
  expect_reply(list("nobody"), missing);
  expect_reply(call("nobody", "echo"), missing);
  // The id is looked at before the arguments.
  expect_reply(call("nobody", "echo", Json::array()), missing);
  // Removing an unknown id is not a failure.
  expect_reply(remove("nobody"), kNull);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Attempting to remove MCP Client ID: 'nobody'\n");
}

// Paths sent to the filesystem server are built from the folder's canonical path, the same one it
// was launched with.
TEST(FilesystemServer, ReadsFilesOfItsFolder) {
  vc::testing::TempDir dir;
  std::ofstream(dir.path() / "note.txt") << "hello from the folder\n";
  // The header of a WAV file without samples.
  std::ofstream(dir.path() / "tone.wav", std::ios::binary) << std::string("RIFF$\0\0\0WAVEfmt ", 16);
  const std::string folder = std::filesystem::canonical(dir.path()).string();
  expect_reply(invoke("mcp_client_launch",
                      launch_args("fs", "/usr/bin/node", {mcp_client::testing::filesystem_server(), folder})),
               kNull);
  expect_reply(call("fs", "read_text_file", {{"path", folder + "/note.txt"}}),
               {true, quoted("hello from the folder\n")});
  // The media read comes back as audio content, which is answered with the fixed not-supported
  // text.
  expect_reply(call("fs", "read_media_file", {{"path", folder + "/tone.wav"}}),
               {true, quoted("Audio content not supported")});
  expect_reply(remove("fs"), kNull);
}

class ScriptedServer : public ::testing::Test {
 protected:
  vc::testing::TempDir dir;
  // Servers launched with --pidfile record their process ids in this file, which pids and started
  // read.
  std::string pidfile() const { return (dir.path() / "pids").string(); }
  std::vector<int> pids() const { return mcp_client::testing::read_pids(dir.path() / "pids"); }
  // Waits, with a server start's allowance, until `count` servers are up.
  bool started(std::size_t count) const {
    return mcp_client::testing::pids_within(dir.path() / "pids", count, mcp_client::testing::kServerStart);
  }
};

// The scripted server's first_lines tool answers with the lines it has received, so this checks
// the initialize request and the initialized notification the client sends first.
TEST_F(ScriptedServer, HandshakeIntroducesTheClient) {
  expect_reply(launch_scripted("hello"), kNull);
  Reply lines = call("hello", "first_lines");
  ASSERT_TRUE(lines.ok) << lines.json;
  // The answer is a JSON string whose text is itself JSON, hence the double parse.
  EXPECT_EQ(Json::parse(Json::parse(lines.json).get<std::string>()),
            Json::array({R"({"id":0,"jsonrpc":"2.0","method":"initialize","params":{"capabilities":{},)"
                         R"("clientInfo":{"name":"vemora-chat-mcp-client","version":"0.1.0"},)"
                         R"("protocolVersion":"2024-11-05"}})",
                         R"({"jsonrpc":"2.0","method":"notifications/initialized"})"}));
  (void)remove("hello");
}

// The listing keeps name, description and inputSchema with its type, properties and required; a
// tool without a description is answered without one.
TEST_F(ScriptedServer, ToolRecordsKeepOnlyTheirListedMembers) {
  expect_reply(launch_scripted("records"), kNull);
  expect_reply(list("records"),
               {true, R"([{"description":"Echoes its arguments","inputSchema":{"properties":)"
                      R"({"message":{"type":"string"}},"required":["message"],"type":"object"},"name":"echo"},)"
                      R"({"inputSchema":{"type":"object"},"name":"bare"}])"});
  (void)remove("records");
}

// All cases run in order against one session launched with --noisy.
TEST_F(ScriptedServer, CallResults) {
  expect_reply(launch_scripted("results", {"--noisy"}), kNull);
  struct Case {
    const char* tool;
    Json arguments;
    Reply expected;
  };
  // Only the first item of a result is read; an error-flagged result is answered ok with its text;
  // echo without arguments answers absent, while an empty object comes back as {}; a malformed
  // first item, a link without uri or an unknown content type fails the call.
  const Case cases[] = {
      {"two_texts", nullptr, {true, quoted("first")}},
      {"image_first", nullptr, {true, quoted("Image content not supported")}},
      {"resource_first", nullptr, {true, quoted("Embedded results not supported")}},
      {"empty", nullptr, kNull},
      // Items after the first are dropped unread.
      {"malformed_second", nullptr, {true, quoted("first")}},
      {"malformed_first", nullptr,
       {false, quoted("Failed to call tool 'malformed_first' on client 'results': "
                      "Protocol error: malformed 'tools/call' result: a text item has no text")}},
      {"flagged_error", nullptr, {true, quoted("it went wrong")}},
      {"echo", nullptr, {true, quoted("absent")}},
      {"echo", Json::object(), {true, quoted("{}")}},
      {"echo", {{"message", "m"}, {"n", 1}}, {true, quoted(R"({"message": "m", "n": 1})")}},
      {"audio_first", nullptr, {true, quoted("Audio content not supported")}},
      {"link_first", nullptr, {true, quoted("file:///srv/notes.md (notes.md)")}},
      {"unnamed_link_first", nullptr, {true, quoted("file:///srv/notes.md")}},
      {"link_without_uri", nullptr,
       {false, quoted("Failed to call tool 'link_without_uri' on client 'results': "
                      "Protocol error: malformed 'tools/call' result: a resource link has no uri")}},
      {"unknown_first", nullptr,
       {false, quoted("Failed to call tool 'unknown_first' on client 'results': unsupported content type 'hologram'")}},
      {"no_such_tool", nullptr,
       {false, quoted("Failed to call tool 'no_such_tool' on client 'results': "
                      "Server error -32602: Unknown tool: no_such_tool")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.tool) + " " + c.arguments.dump());
    expect_reply(call("results", c.tool, c.arguments), c.expected);
  }
  (void)remove("results");
}

// A hanging call and a later call both end with the closed-connection text when the server exits;
// the id stays registered, so listing fails on the connection until remove, which reaps the one
// process.
TEST_F(ScriptedServer, ServerThatExitsMidCallStaysRegisteredUntilRemoved) {
  ::testing::internal::CaptureStderr();  // the library reports the exit there
  expect_reply(launch_scripted("crash", {"--pidfile", pidfile()}), kNull);
  auto pending = invoke_async("mcp_client_call_tool",
                              {{"serverId", "crash"}, {"toolName", "hang"}, {"arguments", nullptr}});
  // Gives the hang call time to reach the server before exit is called; the order rests on this
  // delay alone.
  std::this_thread::sleep_for(100ms);
  const std::string closed = "Connection closed: the server ";
  Reply exited = call("crash", "exit");
  EXPECT_FALSE(exited.ok);
  // Only the start of the text is fixed; what follows "the server " is not compared.
  EXPECT_EQ(exited.json.rfind(R"("Failed to call tool 'exit' on client 'crash': )" + closed, 0), 0u) << exited.json;
  Reply hung = pending.get();
  EXPECT_FALSE(hung.ok);
  EXPECT_EQ(hung.json.rfind(R"("Failed to call tool 'hang' on client 'crash': )" + closed, 0), 0u) << hung.json;
  // The id is still registered, so listing fails on the connection rather than with the not-found
  // text.
  Reply later = list("crash");
  EXPECT_FALSE(later.ok);
  EXPECT_EQ(later.json.rfind(R"("Failed to list tools for client 'crash': )" + closed, 0), 0u) << later.json;
  expect_reply(remove("crash"), kNull);
  ASSERT_EQ(pids().size(), 1u);
  EXPECT_TRUE(mcp_client::testing::reaped(pids()[0]));
  (void)::testing::internal::GetCapturedStderr();
}

// The server writes each called tool's name into the calls file, so the client is removed only
// once hang has arrived; the pending call then ends with the shut-down text.
TEST_F(ScriptedServer, RemovalEndsACallInFlight) {
  const auto calls = dir.path() / "calls";
  expect_reply(launch_scripted("busy", {"--calls", calls.string()}), kNull);
  auto pending = invoke_async("mcp_client_call_tool",
                              {{"serverId", "busy"}, {"toolName", "hang"}, {"arguments", nullptr}});
  // Waits up to five seconds for the line; without it, remove could run before the call reached
  // the server.
  ASSERT_TRUE(mcp_client::testing::line_within(calls, "hang", 5s));
  expect_reply(remove("busy"), kNull);
  expect_reply(pending.get(),
               {false, quoted("Failed to call tool 'hang' on client 'busy': "
                              "Connection closed: the client has been shut down")});
}

// A launch that fails, whether the program is absent or the server stops during initialization,
// leaves no entry, so the same id can later be launched successfully.
TEST_F(ScriptedServer, FailedLaunchLeavesNoEntryAndIsTriedAgain) {
  struct Case {
    std::string command;
    std::vector<std::string> args;
    std::string error;
  };
  const Case cases[] = {
      {"vc-no-such-program", {}, "Failed to start the server process 'vc-no-such-program': executable not found"},
      {python(), {scripted_server(), "--stop-on-init", "--pidfile", pidfile()},
       "Connection closed: the server "},
  };
  ::testing::internal::CaptureStderr();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    Reply failed = invoke("mcp_client_launch", launch_args("flaky", c.command, c.args));
    EXPECT_FALSE(failed.ok);
    // quoted adds a leading quote, so its first error.size()+1 characters are that quote and the
    // error text without the closing quote: a prefix check on the answer.
    EXPECT_EQ(failed.json.rfind(quoted(c.error).substr(0, c.error.size() + 1), 0), 0u) << failed.json;
    expect_reply(list("flaky"), {false, quoted("MCP Client with ID 'flaky' not found.")});
  }
  (void)::testing::internal::GetCapturedStderr();
  // Only the second case started a process, and it was reaped although its launch failed.
  ASSERT_EQ(pids().size(), 1u);
  EXPECT_TRUE(mcp_client::testing::reaped(pids()[0]));
  expect_reply(launch_scripted("flaky"), kNull);
  expect_reply(call("flaky", "two_texts"), {true, quoted("first")});
  (void)remove("flaky");
}

// Both launches are sent before either answers, while the first server waits 0.3 s to start; both
// answer null and only one process is started.
TEST_F(ScriptedServer, TwoLaunchesOfANewIdStartOneServer) {
  const std::vector<std::string> slow = {scripted_server(), "--start-delay", "0.3", "--pidfile", pidfile()};
  auto first = invoke_async("mcp_client_launch", launch_args("twice", python(), slow));
  auto second = invoke_async("mcp_client_launch", launch_args("twice", python(), slow));
  expect_reply(first.get(), kNull);
  expect_reply(second.get(), kNull);
  EXPECT_EQ(pids().size(), 1u);
  (void)remove("twice");
}

// The first start stops during initialization; the second launch, issued while that process is up,
// starts anew and succeeds, leaving two process ids.
TEST_F(ScriptedServer, SecondLaunchTriesAgainWhenTheFirstStartFails) {
  ::testing::internal::CaptureStderr();
  auto first = invoke_async("mcp_client_launch",
                            launch_args("retry", python(), {scripted_server(), "--stop-on-init", "--pidfile", pidfile()}));
  // Waits until the first server has recorded its pid, so the second launch is sent while the
  // first is still under way.
  ASSERT_TRUE(started(1));
  auto second = invoke_async("mcp_client_launch",
                             launch_args("retry", python(), {scripted_server(), "--pidfile", pidfile()}));
  EXPECT_FALSE(first.get().ok);
  expect_reply(second.get(), kNull);
  (void)::testing::internal::GetCapturedStderr();
  EXPECT_EQ(pids().size(), 2u);
  (void)remove("retry");
}

TEST_F(ScriptedServer, CommandsForAnIdBeingLaunchedWaitForTheLaunch) {
  const auto launch_slow = [&] {
    return invoke_async("mcp_client_launch",
                        launch_args("slow", python(), {scripted_server(), "--start-delay", "0.5",
                                                       "--pidfile", pidfile()}));
  };
  // Issued while "slow" is starting, each command finds what the launch left.
  auto first = launch_slow();
  // The list is sent only once the first process exists, so it falls within the launch.
  ASSERT_TRUE(started(1));
  auto listed = invoke_async("mcp_client_list_tools", {{"clientId", "slow"}});
  expect_reply(first.get(), kNull);
  // The list waited for the launch and found the client it registered.
  EXPECT_TRUE(listed.get().ok);
  expect_reply(remove("slow"), kNull);

  auto second = launch_slow();
  ASSERT_TRUE(started(2));
  // A remove sent during the second launch lets that launch answer null and then stops its server.
  auto removed = invoke_async("mcp_client_remove", {{"clientId", "slow"}});
  expect_reply(second.get(), kNull);
  expect_reply(removed.get(), kNull);
  // pids()[1] is the process of the second launch.
  EXPECT_TRUE(mcp_client::testing::reaped(pids()[1]));
  expect_reply(list("slow"), {false, quoted("MCP Client with ID 'slow' not found.")});
}

TEST_F(ScriptedServer, AStalledLaunchHoldsUpNoOtherServer) {
  expect_reply(launch_scripted("ready"), kNull);
  // The stalled launch is left pending while other ids are launched, called, listed and removed.
  auto stalled = invoke_async("mcp_client_launch",
                              launch_args("stalled", python(), {scripted_server(), "--mute", "--pidfile", pidfile()}));
  ASSERT_TRUE(started(1));
  // The stalled server never answers, so its launch ends only when the
  // server is killed below: everything before that ran beside it.
  expect_reply(call("ready", "two_texts"), {true, quoted("first")});
  EXPECT_TRUE(list("ready").ok);
  expect_reply(launch_scripted("other"), kNull);
  expect_reply(remove("other"), kNull);
  // wait_for(0s) only polls: the stalled launch must still be pending here.
  EXPECT_EQ(stalled.wait_for(0s), std::future_status::timeout);
  ::testing::internal::CaptureStderr();
  // Killing the process is what ends the stalled launch; it fails with a closed connection and
  // leaves no entry.
  ASSERT_EQ(::kill(pids()[0], SIGKILL), 0);
  Reply failed = stalled.get();
  (void)::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.json.rfind(R"("Connection closed: the server )", 0), 0u) << failed.json;
  expect_reply(list("stalled"), {false, quoted("MCP Client with ID 'stalled' not found.")});
  (void)remove("ready");
}

// Each case launches a server whose tool list holds one sound tool and one test tool; a bad member
// fails the whole listing with a protocol error naming it, while null members are dropped.
TEST_F(ScriptedServer, MalformedToolsFailTheListing) {
  struct Case {
    const char* name;
    Json tool;
    Reply expected;
  };
  const auto malformed = [](const std::string& what) {
    return Reply{false, quoted("Failed to list tools for client 'listing': "
                               "Protocol error: malformed 'tools/list' result: " + what)};
  };
  const Json schema = {{"type", "object"}};
  const Case cases[] = {
      {"null members are left out",
       {{"name", "t"}, {"description", nullptr},
        {"inputSchema", {{"type", "object"}, {"properties", nullptr}, {"required", nullptr}}}},
       {true, R"([{"inputSchema":{"type":"object"},"name":"t"}])"}},
      {"no name", {{"inputSchema", schema}}, malformed("a tool has no name")},
      {"name not text", {{"name", 7}, {"inputSchema", schema}}, malformed("a tool has no name")},
      {"description not text", {{"name", "t"}, {"description", 7}, {"inputSchema", schema}},
       malformed("tool 't' has a description that is not text")},
      {"no input schema", {{"name", "t"}}, malformed("tool 't' has no input schema")},
      {"input schema not an object", {{"name", "t"}, {"inputSchema", "object"}},
       malformed("tool 't' has no input schema")},
      {"schema without a type", {{"name", "t"}, {"inputSchema", Json::object()}},
       malformed("tool 't' has an input schema without a type")},
      {"properties not an object", {{"name", "t"}, {"inputSchema", {{"type", "object"}, {"properties", Json::array()}}}},
       malformed("tool 't' has input schema properties that are not an object")},
      {"required not names", {{"name", "t"}, {"inputSchema", {{"type", "object"}, {"required", {"a", 1}}}}},
       malformed("tool 't' has a required list that is not a list of names")},
  };
  ::testing::internal::CaptureStdout();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A sound tool first: one bad tool fails the whole listing.
    const Json tools = {{{"name", "sound"}, {"inputSchema", schema}}, c.tool};
    expect_reply(launch_scripted("listing", {"--tools", tools.dump()}), kNull);
    Reply expected = c.expected;
    // For the passing case the sound tool's record is put before the expected entry by replacing
    // the array's opening bracket.
    if (expected.ok) expected.json = R"([{"inputSchema":{"type":"object"},"name":"sound"},)" + expected.json.substr(1);
    expect_reply(list("listing"), expected);
    expect_reply(remove("listing"), kNull);
  }
  (void)::testing::internal::GetCapturedStdout();
}

// A schema nested 100 levels is listed; one nested 100000 levels is refused at the 512-level
// limit, and the session still answers calls.
TEST_F(ScriptedServer, AResultNestedTooDeepFailsTheListingAndSparesTheHost) {
  struct Case {
    int depth;
    bool listed;
  };
  const Case cases[] = {{100, true}, {100000, false}};
  ::testing::internal::CaptureStdout();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.depth);
    expect_reply(launch_scripted("nested", {"--nested-schema", std::to_string(c.depth)}), kNull);
    Reply listed = list("nested");
    // Only the first 200 characters are printed on failure, since a deeply nested answer is long.
    EXPECT_EQ(listed.ok, c.listed) << listed.json.substr(0, 200);
    if (!c.listed) {
      EXPECT_EQ(listed.json, quoted("Failed to list tools for client 'nested': "
                                    "Protocol error: the result is nested more than 512 levels deep"));
    }
    // The session goes on.
    expect_reply(call("nested", "two_texts"), {true, quoted("first")});
    expect_reply(remove("nested"), kNull);
  }
  (void)::testing::internal::GetCapturedStdout();
}

// The fixed seed gives the same delays each run; each call carries its index n and its answer must
// return that n, so answers are matched to calls even when they finish out of order.
TEST_F(ScriptedServer, HundredConcurrentCallsEachGetTheirOwnAnswer) {
  expect_reply(launch_scripted("many"), kNull);
  std::mt19937 random(11);
  std::vector<std::future<Reply>> replies;
  for (int i = 0; i < 100; ++i) {
    replies.push_back(invoke_async(
        "mcp_client_call_tool",
        {{"serverId", "many"}, {"toolName", "delay"}, {"arguments", {{"ms", random() % 40}, {"n", i}}}}));
  }
  for (int i = 0; i < 100; ++i) {
    Reply reply = replies[i].get();
    ASSERT_TRUE(reply.ok) << reply.json;
    // The answer is a JSON string holding the echoed JSON, hence the double parse.
    EXPECT_EQ(Json::parse(Json::parse(reply.json).get<std::string>())["n"], i);
  }
  (void)remove("many");
}

// reaped is false while the server runs and true once remove has answered, so remove returns only
// after the process is collected.
TEST_F(ScriptedServer, RemoveReapsTheServer) {
  expect_reply(launch_scripted("reap", {"--pidfile", pidfile()}), kNull);
  ASSERT_EQ(pids().size(), 1u);
  EXPECT_FALSE(mcp_client::testing::reaped(pids()[0]));
  expect_reply(remove("reap"), kNull);
  EXPECT_TRUE(mcp_client::testing::reaped(pids()[0]));
}

}  // namespace
}  // namespace vc::mcp
