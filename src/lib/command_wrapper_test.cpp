/*
 * Tests run_command, which reads a command's arguments from the payload by key, runs a coroutine
 * body with them and settles the message with an ok flag and JSON text. The helper call builds an
 * InvokeMessage whose reply callback fulfils a promise, spawns the wrapper on the runtime and
 * blocks the test thread on the future, so each case reads as a plain function call. echo builds
 * bodies that hand their arguments back as a JSON array, so one table can check every command's
 * argument kinds, key order and refusal text. Further tests pin how Unit, Serialised, failures,
 * thrown exceptions and invalid UTF-8 are encoded, and that index_files is reachable through
 * invoke_handler.
 */
#include "command_wrapper.h"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>

#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "invoke_handler.h"
#include "platform/runtime/runtime.h"

namespace vc::lib {
namespace {

// Runs one wrapper to its answer.
template <class Outcome, class... Args>
ipc::Answer call(const char* command, const char* payload,
                 std::array<std::string_view, sizeof...(Args)> keys,
                 std::function<asio::awaitable<Outcome>(Args...)> body) {
  // The promise is held by shared_ptr because the reply callback captures it by value and travels
  // with the message into the spawned task, so it must outlive this frame's ownership.
  auto answered = std::make_shared<std::promise<ipc::Answer>>();
  auto future = answered->get_future();
  // The payload text is parsed here, so a malformed payload in a test throws before any wrapper is
  // spawned.
  ipc::InvokeMessage message(command, Json::parse(payload), "main", ipc::AppHandle{},
                             [answered](ipc::Answer a) { answered->set_value(std::move(a)); });
  // The message is moved into the task; keys are matched to Args by position, so keys[i] feeds the
  // i-th parameter of body.
  runtime::spawn(run_command<Outcome, Args...>(std::move(message), keys, std::move(body)));
  // Blocks until the reply callback has run; the answer is the only result that leaves the
  // wrapper.
  return future.get();
}

using S = std::string;
using O = std::optional<std::string>;
using L = std::vector<std::string>;

// Every argument list of the program's commands, with a body that echoes what
// it received, so a wrong kind or order shows up in the answer.
struct Signature {
  // The command name, which run_command puts into its argument error texts.
  const char* command;
  const char* payload;
  // Built by echo with that command's argument kinds and keys; takes the command name and payload
  // and returns the settled answer.
  std::function<ipc::Answer(const char*, const char*)> run;
  const char* expected;  // JSON text of the answer
  // Expected ok flag: false when an argument fails to read, and then expected holds the error as a
  // JSON string.
  bool ok;
};

// Fixes the argument kinds and keys at compile time but leaves the command name and payload to
// each row.
template <class... Args>
std::function<ipc::Answer(const char*, const char*)> echo(std::array<std::string_view, sizeof...(Args)> keys) {
  // keys is captured by value; its string_views point into string literals, which live for the
  // whole program.
  return [keys](const char* command, const char* payload) {
    // Wrapped in std::function so it matches the body parameter of call exactly; a fresh body is
    // built for each run.
    std::function<asio::awaitable<Value>(Args...)> body = [](Args... args) -> asio::awaitable<Value> {
      Json out = Json::array();
      // Maps each argument to one array element: an AppHandle becomes the text "app", an empty
      // optional becomes null, and strings, string lists and raw Json are converted by the JSON
      // library.
      auto add = [&out](const auto& a) {
        using A = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<A, ipc::AppHandle>) out.push_back("app");
        else if constexpr (std::is_same_v<A, O>) out.push_back(a ? Json(*a) : Json(nullptr));
        else out.push_back(a);
      };
      (add(args), ...);
      // The Json array is returned as the body's Value outcome, which is answered with ok true.
      co_return out;
    };
    // Outcome is Value for every echo body, so only the argument kinds differ between rows.
    return call<Value, Args...>(command, payload, keys, body);
  };
}

// Failure texts take the form invalid args `key` for command `name`: reason, where reason is
// either the missing-key message or the JSON library's type error. appHandle is listed among the
// keys but never appears in a payload: the AppHandle argument is filled from the message. An
// absent dir and an explicit null both give null, while a number for dir is refused; a null args
// list is refused because a string list needs an array; a Json argument takes null but not
// absence, as the two mcp_client_call_tool rows show.
const Signature kSignatures[] = {
    {"index_files", R"({"id":"d1","pathStr":"/p"})",
     echo<ipc::AppHandle, S, S>({"appHandle", "id", "pathStr"}), R"(["app","d1","/p"])", true},
    {"index_files", R"({"id":"d1"})", echo<ipc::AppHandle, S, S>({"appHandle", "id", "pathStr"}),
     R"("invalid args `pathStr` for command `index_files`: command index_files missing required key pathStr")",
     false},
    {"validate_git_repo_url", R"({"url":"u"})", echo<S>({"url"}), R"(["u"])", true},
    {"clone_and_index_repository", R"({"repoId":"r","url":"u"})",
     echo<ipc::AppHandle, S, S, O>({"appHandle", "repoId", "url", "dir"}), R"(["app","r","u",null])", true},
    {"clone_and_index_repository", R"({"repoId":"r","url":"u","dir":null})",
     echo<ipc::AppHandle, S, S, O>({"appHandle", "repoId", "url", "dir"}), R"(["app","r","u",null])", true},
    {"clone_and_index_repository", R"({"repoId":"r","url":"u","dir":3})",
     echo<ipc::AppHandle, S, S, O>({"appHandle", "repoId", "url", "dir"}),
     R"("invalid args `dir` for command `clone_and_index_repository`: [json.exception.type_error.302] type must be string, but is number")",
     false},
    {"delete_docs_repo", R"({"id":"r"})", echo<ipc::AppHandle, S>({"appHandle", "id"}), R"(["app","r"])", true},
    {"search_repository_content", R"({"repoId":"r","query":"q"})",
     echo<ipc::AppHandle, S, S>({"appHandle", "repoId", "query"}), R"(["app","r","q"])", true},
    {"search_repository", R"({"query":"q"})", echo<ipc::AppHandle, S, S>({"appHandle", "repoId", "query"}),
     R"("invalid args `repoId` for command `search_repository`: command search_repository missing required key repoId")",
     false},
    {"mcp_client_launch", R"({"clientId":"c","command":"node","args":[]})",
     echo<ipc::AppHandle, S, S, L>({"appHandle", "clientId", "command", "args"}), R"(["app","c","node",[]])",
     true},
    {"mcp_client_launch", R"({"clientId":"c","command":"node","args":null})",
     echo<ipc::AppHandle, S, S, L>({"appHandle", "clientId", "command", "args"}),
     R"("invalid args `args` for command `mcp_client_launch`: [json.exception.type_error.302] type must be array, but is null")",
     false},
    {"mcp_client_list_tools", R"({"clientId":"c"})", echo<S>({"clientId"}), R"(["c"])", true},
    {"mcp_client_call_tool", R"({"serverId":"c","toolName":"t","arguments":null})",
     echo<S, S, ipc::Json>({"serverId", "toolName", "arguments"}), R"(["c","t",null])", true},
    {"mcp_client_call_tool", R"({"clientId":"c","toolName":"t","arguments":{}})",
     echo<S, S, ipc::Json>({"serverId", "toolName", "arguments"}),
     R"("invalid args `serverId` for command `mcp_client_call_tool`: command mcp_client_call_tool missing required key serverId")",
     false},
    {"mcp_client_call_tool", R"({"serverId":"c","toolName":"t"})",
     echo<S, S, ipc::Json>({"serverId", "toolName", "arguments"}),
     R"("invalid args `arguments` for command `mcp_client_call_tool`: command mcp_client_call_tool missing required key arguments")",
     false},
    {"mcp_client_remove", R"({"clientId":"c"})", echo<S>({"clientId"}), R"(["c"])", true},
};

// SCOPED_TRACE names the command and payload of the row in any failure message.
TEST(CommandWrapper, ArgumentListsOfAllCommands) {
  for (const auto& s : kSignatures) {
    SCOPED_TRACE(std::string(s.command) + " " + s.payload);
    ipc::Answer answer = s.run(s.command, s.payload);
    EXPECT_EQ(answer.ok, s.ok);
    // The whole answer text is compared, so wording, quoting and element order must match exactly.
    EXPECT_EQ(answer.json, s.expected);
  }
}

// A Unit outcome is answered as the JSON text null; a failure's message becomes a JSON string with
// its inner quotes escaped.
TEST(CommandWrapper, EncodesUnitAsNullAndFailureAsString) {
  std::function<asio::awaitable<Unit>()> ok = []() -> asio::awaitable<Unit> { co_return Unit{}; };
  std::function<asio::awaitable<Unit>()> bad = []() -> asio::awaitable<Unit> {
    // fail wraps the text as the failing outcome; the body returns it rather than throwing.
    co_return fail(std::string("IO Error: \"quoted\""));
  };
  // No keys and an empty object payload, since this body takes no arguments.
  auto a = call<Unit>("x", "{}", {}, ok);
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(a.json, "null");
  auto b = call<Unit>("x", "{}", {}, bad);
  EXPECT_FALSE(b.ok);
  // The inner quotes come back escaped as backslash-quote, so the answer stays one valid JSON
  // string.
  EXPECT_EQ(b.json, R"("IO Error: \"quoted\"")");
}

// A Serialised outcome carries JSON text that goes into the answer as it stands; its failures are
// still quoted strings.
TEST(CommandWrapper, PassesSerialisedTextThroughUnchanged) {
  std::function<asio::awaitable<Serialised>()> ok = []() -> asio::awaitable<Serialised> {
    co_return JsonText{R"([{"path":"a","score":0.1}])"};
  };
  std::function<asio::awaitable<Serialised>()> bad = []() -> asio::awaitable<Serialised> {
    co_return fail(std::string("Query Parse Error: x"));
  };
  auto a = call<Serialised>("x", "{}", {}, ok);
  EXPECT_TRUE(a.ok);
  // Equality down to the score's spelling 0.1 shows the text was not parsed and rewritten.
  EXPECT_EQ(a.json, R"([{"path":"a","score":0.1}])");
  auto b = call<Serialised>("x", "{}", {}, bad);
  EXPECT_FALSE(b.ok);
  EXPECT_EQ(b.json, R"("Query Parse Error: x")");
}

// Whatever a body finishes with, the call settles with JSON the page can
// read: bytes that are not UTF-8 become U+FFFD, an escaped exception becomes
// the failure's text.
TEST(CommandWrapper, EveryBodyOutcomeSettlesWithValidJson) {
  // The UTF-8 encoding of U+FFFD; the first case shows one copy per invalid byte, two bad bytes
  // giving two copies.
  const std::string replaced = "\xEF\xBF\xBD";
  // Each case builds and runs its own body; an empty json field means the exact text is not fixed
  // and only its shape is checked.
  const struct {
    const char* what;
    std::function<ipc::Answer()> run;
    bool ok;
    std::string json;
  } cases[] = {
      {"a failure text holding invalid UTF-8",
       [] {
         std::function<asio::awaitable<Unit>()> body = []() -> asio::awaitable<Unit> {
           co_return fail(std::string("remote error: ERR bad \xff\xfe bytes"));
         };
         return call<Unit>("x", "{}", {}, body);
       },
       false, "\"remote error: ERR bad " + replaced + replaced + " bytes\""},
      {"a value holding invalid UTF-8",
       [] {
         std::function<asio::awaitable<Value>()> body = []() -> asio::awaitable<Value> {
           co_return Json{{"name", "caf\xe9"}};
         };
         return call<Value>("x", "{}", {}, body);
       },
       true, "{\"name\":\"caf" + replaced + "\"}"},
      {"a body that throws",
       [] {
         // The throw happens before the first suspension, so it escapes during the body's first
         // step; the co_return after it only makes the lambda a coroutine.
         std::function<asio::awaitable<Unit>()> body = []() -> asio::awaitable<Unit> {
           throw std::runtime_error("disk on fire");
           co_return Unit{};
         };
         return call<Unit>("x", "{}", {}, body);
       },
       false, R"("disk on fire")"},
      {"a body that throws after waiting",
       [] {
         // The post suspends the body and resumes it later on its executor, so the throw below
         // comes from a resumed coroutine rather than from the first step.
         std::function<asio::awaitable<Value>(S)> body = [](S path) -> asio::awaitable<Value> {
           co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
           // The text "/p" is not JSON, so Json::parse throws; its wording belongs to the JSON
           // library, which is why this case checks only the shape of the answer.
           co_return Json::parse(path);  // not JSON: throws
         };
         return call<Value, S>("x", R"({"path":"/p"})", {"path"}, body);
       },
       false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ipc::Answer answer = c.run();
    EXPECT_EQ(answer.ok, c.ok);
    // An empty expected text selects the looser check: the answer must be a JSON string that
    // contains "parse error".
    if (c.json.empty()) {
      EXPECT_TRUE(Json::parse(answer.json).is_string()) << answer.json;
      EXPECT_NE(answer.json.find("parse error"), std::string::npos) << answer.json;
    } else {
      EXPECT_EQ(answer.json, c.json);
    }
  }
}

// Arguments are read in key order and the first one that fails ends the command before the body
// runs; here a is missing, so b holding a number where a string is wanted is never reported.
TEST(CommandWrapper, FirstFailingArgumentStopsTheBody) {
  bool ran = false;
  std::function<asio::awaitable<Unit>(S, S)> body = [&](S, S) -> asio::awaitable<Unit> {
    ran = true;
    co_return Unit{};
  };
  auto a = call<Unit, S, S>("cmd", R"({"b":1})", {"a", "b"}, body);
  EXPECT_FALSE(ran);
  EXPECT_EQ(a.json, R"("invalid args `a` for command `cmd`: command cmd missing required key a")");
}

// Goes through invoke_handler and the real registry, so this checks that index_files is listed
// with its keys and body; the directory does not exist, so the body's own refusal comes back.
TEST(CommandWrapper, IndexFilesIsRegisteredWithItsKeys) {
  auto answered = std::make_shared<std::promise<ipc::Answer>>();
  auto future = answered->get_future();
  ipc::InvokeMessage message("index_files", Json::parse(R"({"id":"d1","pathStr":"/no/such/dir"})"), "main",
                             ipc::AppHandle{}, [answered](ipc::Answer a) { answered->set_value(std::move(a)); });
  // On a matching name the message is moved into the spawned wrapper, so only the future is used
  // after this.
  ASSERT_TRUE(invoke_handler(message));
  auto answer = future.get();
  EXPECT_FALSE(answer.ok);
  // The refusal is the body's text, so appHandle, id and pathStr were all read before it.
  EXPECT_EQ(answer.json, R"("Provided path is not a valid directory: /no/such/dir")");
}

}  // namespace
}  // namespace vc::lib
