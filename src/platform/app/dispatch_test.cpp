/*
 * Tests how the dispatcher routes page commands, using one plugin named echo that answers only
 * ping, a grant table for the main window, and a handler for the program's own commands that keeps
 * only index_files. Each case dispatches a message whose reply callback stores the answer. The
 * test then checks that answer and what the plugin and handler recorded in the fixture's fields.
 */
#include "dispatch.h"

#include <gtest/gtest.h>

#include <optional>

namespace vc::app {
namespace {

// Records what reached which side of the dispatcher and what the page got.
class DispatchTest : public ::testing::Test {
 protected:
  DispatchTest() {
    plugins::Plugin echo;
    echo.name = "echo";
    // The plugin gets the bare command name ("ping", not the full key) and returns false for any
    // other name. It records the first allowed scope path, so the test can check that the grant's
    // scope reached it.
    echo.call = [this](std::string_view command, ipc::InvokeMessage message, const acl::Access& access) {
      if (command != "ping") return false;
      plugin_calls.push_back(std::string(command));
      seen_scope = access.command.allow.empty() ? "" : access.command.allow.front().path;
      message.answer(ipc::Answer::success("pong"));
      return true;
    };
    acl::GrantTable grants;
    // Every grant is for the main window only. The ghost grant names a plugin that is never
    // loaded, so its refusal must come from the lookup and not from the ACL.
    for (const char* key : {"plugin:echo|ping", "plugin:echo|shout", "plugin:ghost|boo"}) {
      acl::Grant grant;
      grant.key = key;
      grant.window = "main";
      grants.grants.push_back(grant);
    }
    // Only the ping grant, the first one pushed, gets a scope, so a scope seen by the plugin can
    // only have come from that grant.
    grants.grants.front().scopes.allow.push_back({"$HOME/**", ""});
    // The handler keeps index_files by moving the message into the fixture and answers nothing.
    // The exact comparison means Index_files falls through to "not found".
    InvokeHandler handler = [this](ipc::InvokeMessage& message) {
      if (message.command() != "index_files") return false;
      handled.emplace(std::move(message));
      return true;
    };
    dispatcher.emplace(std::vector<plugins::Plugin>{echo}, handler, grants);
  }

  // The reply captures a local by reference, so this helper only suits commands answered before
  // dispatch returns; a missing answer comes back as nullopt.
  std::optional<ipc::Answer> call(const std::string& command, const std::string& window = "main") {
    std::optional<ipc::Answer> answer;
    dispatcher->dispatch(ipc::InvokeMessage(command, ipc::Json::object(), window, ipc::AppHandle{},
                                            [&answer](ipc::Answer a) { answer = std::move(a); }));
    return answer;
  }

  // Optional so the dispatcher can be built at the end of the constructor, once the plugin and
  // grants exist.
  std::optional<Dispatcher> dispatcher;
  std::vector<std::string> plugin_calls;
  std::string seen_scope;
  std::optional<ipc::InvokeMessage> handled;
};

struct RouteCase {
  const char* command;
  const char* window;
  bool ok;
  const char* answer;  // JSON text
};

TEST_F(DispatchTest, RoutesEveryKindOfName) {
  const RouteCase cases[] = {
      {"plugin:echo|ping", "main", true, R"("pong")"},
      // No grant: refused before the plugin runs.
      {"plugin:echo|write", "main", false, R"("Command plugin:echo|write not allowed by ACL")"},
      {"plugin:echo|ping", "other", false, R"("Command plugin:echo|ping not allowed by ACL")"},
      {"plugin:echo", "main", false, R"("Command plugin:echo not allowed by ACL")"},
      // Granted, but the plugin lacks the command or does not exist.
      {"plugin:echo|shout", "main", false, R"("Command plugin:echo|shout not found")"},
      {"plugin:ghost|boo", "main", false, R"("Command plugin:ghost|boo not found")"},
      // The program's own commands: the handler decides.
      {"nope", "main", false, R"("Command nope not found")"},
      {"Index_files", "main", false, R"("Command Index_files not found")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    auto answer = call(c.command, c.window);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->ok, c.ok);
    EXPECT_EQ(answer->json, c.answer);
  }
  // Only the first case may reach the plugin's recording line: refused commands never call it, and
  // shout returns false before recording.
  EXPECT_EQ(plugin_calls, std::vector<std::string>{"ping"});
  EXPECT_EQ(seen_scope, "$HOME/**");
}

TEST_F(DispatchTest, TakenMessageIsAnsweredOnlyByItsTaker) {
  // Shared storage lets the reply write the answer later, when the test answers through the kept
  // message rather than during dispatch.
  auto answer = std::make_shared<std::optional<ipc::Answer>>();
  dispatcher->dispatch(ipc::InvokeMessage("index_files", ipc::Json::object(), "main", ipc::AppHandle{},
                                          [answer](ipc::Answer a) { *answer = std::move(a); }));
  EXPECT_FALSE(*answer);  // no "not found" for a name the handler took
  ASSERT_TRUE(handled);
  // The moved message still holds the original reply, so this answer reaches the callback above,
  // and success(nullptr) is dumped as null.
  handled->answer(ipc::Answer::success(nullptr));
  ASSERT_TRUE(*answer);
  EXPECT_EQ((*answer)->json, "null");
}

}  // namespace
}  // namespace vc::app
