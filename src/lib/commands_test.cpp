/*
 * Runs the search and repository commands end to end through invoke_handler and checks the exact
 * JSON text of their answers. invoke builds a message whose reply callback fulfils a promise and
 * blocks until the answer arrives. The search test first points the data directory at a fresh
 * temporary folder, writes one Markdown file into a repository's clone path and builds its index,
 * so the searches have exactly one hit to find.
 */
#include "commands.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>

#include "docs_repos/clone_path.h"
#include "platform/runtime/runtime.h"
#include "search_idx/search_idx.h"

namespace vc::lib {
namespace {

namespace fs = std::filesystem;

ipc::Answer invoke(const ipc::AppHandle& app, const std::string& command, const char* payload) {
  auto answered = std::make_shared<std::promise<ipc::Answer>>();
  auto future = answered->get_future();
  ipc::InvokeMessage message(command, ipc::Json::parse(payload), "main", app,
                             [answered](ipc::Answer a) { answered->set_value(std::move(a)); });
  // EXPECT rather than ASSERT, since a helper that returns a value cannot use ASSERT.
  EXPECT_TRUE(invoke_handler(message));
  return future.get();
}

// The search commands answer through the bridge in their exact JSON form.
TEST(SearchCommands, AnswerHitsInFieldOrderWithShortestScores) {
  std::random_device seed;
  // A random suffix keeps repeated or parallel runs in separate folders.
  const fs::path data = fs::temp_directory_path() / ("commands_test_" + std::to_string(seed()));
  // Overwrites the variable for the whole process before AppDirs is made, so data paths resolved
  // afterwards can fall under the temporary folder.
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  ipc::AppHandle app{std::make_shared<paths::AppDirs>("com.vemora.chat")};
  // The clone's place is decided by the repositories' side; the result is dereferenced as if it
  // always resolves.
  const fs::path clone = *docs_repos::get_repo_path(app, "r1");
  fs::create_directories(clone);
  std::ofstream(clone / "guide.md") << "# Guide\n\ninstall the tool\n";

  std::promise<bool> indexed;
  // The lambda is called at once and its coroutine spawned; done refers to indexed, which stays
  // alive because the test waits on its future below.
  runtime::spawn([](ipc::AppHandle app, std::string clone, std::promise<bool>& done) -> boost::asio::awaitable<void> {
    auto build = search_idx::index_repository(app, "r1", clone, std::nullopt);
    auto count = co_await std::move(build);
    // Only success matters here, not the count the index build returns.
    done.set_value(count.ok());
  }(app, clone.string(), indexed));
  // The searches below need the finished index, so the test waits for the build first.
  ASSERT_TRUE(indexed.get_future().get());

  auto hits = invoke(app, "search_repository", R"({"repoId":"r1","query":"install"})");
  ASSERT_TRUE(hits.ok) << hits.json;
  // ordered_json keeps keys in the order they were written, so the key check below sees the
  // answer's own order.
  auto parsed = nlohmann::ordered_json::parse(hits.json);
  ASSERT_EQ(parsed.size(), 1u);
  std::vector<std::string> keys;
  for (const auto& item : parsed[0].items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"path", "title", "score"}));
  // The score is written as the shortest text that reads back as the float.
  const std::string score_text = parsed[0]["score"].dump();
  const float score = parsed[0]["score"].get<float>();
  char shortest[32];
  // to_chars with no precision writes the shortest text that reads back as the same float; the
  // answer must hold exactly that text followed by the closing brace of the hit.
  auto end = std::to_chars(shortest, shortest + sizeof shortest, score).ptr;
  EXPECT_NE(hits.json.find("\"score\":" + std::string(shortest, end) + "}"), std::string::npos) << hits.json;

  auto content = invoke(app, "search_repository_content", R"({"repoId":"r1","query":"install"})");
  ASSERT_TRUE(content.ok);
  // The content search answers the same fields and then adds content, the file's whole text with
  // its newlines JSON-escaped.
  EXPECT_NE(content.json.find(R"("title":"Guide","score":)"), std::string::npos);
  EXPECT_NE(content.json.find(R"(,"content":"# Guide\n\ninstall the tool\n"}])"), std::string::npos) << content.json;

  // Without repoId the command is refused while reading arguments, before any search runs.
  auto missing = invoke(app, "search_repository", R"({"query":"install"})");
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.json,
            R"("invalid args `repoId` for command `search_repository`: command search_repository missing required key repoId")");
  // An unclosed quote in the query is a parse failure of the search, answered with the query and
  // the quote's position.
  auto bad = invoke(app, "search_repository_content", R"({"repoId":"r1","query":"\"open"})");
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.json,
            R"("Query Parse Error: Query: '\"open', Error: the phrase opened by the quote at position 0 is never closed")");
  // Only reached when every ASSERT above passed, since a failed ASSERT returns from the test.
  fs::remove_all(data);
}

// The repository commands are reached through the bridge with their argument
// keys; their refusals come back as JSON strings.
TEST(DocsRepoCommands, AnswerThroughTheBridge) {
  // No temporary data folder here: each case is refused on its arguments or its path.
  ipc::AppHandle app{std::make_shared<paths::AppDirs>("com.vemora.chat")};
  struct Case {
    const char* command;
    const char* payload;
    const char* answer;
  };
  // repoId ".." and "a/b" are refused as paths with or without dir; a number for dir fails while
  // reading arguments; delete_docs_repo refuses "c:" and needs the key id, not repoId; an empty
  // URL is refused with the git library's own message appended.
  const Case cases[] = {
      {"clone_and_index_repository", R"({"repoId":"..","url":"u"})", R"("Invalid Path: ..")"},
      {"clone_and_index_repository", R"({"repoId":"a/b","url":"u","dir":null})", R"("Invalid Path: a/b")"},
      {"clone_and_index_repository", R"({"repoId":"r","url":"u","dir":3})",
       R"("invalid args `dir` for command `clone_and_index_repository`: [json.exception.type_error.302] type must be string, but is number")"},
      {"delete_docs_repo", R"({"id":"c:"})", R"("Invalid Path: c:")"},
      {"delete_docs_repo", R"({"repoId":"r"})",
       R"("invalid args `id` for command `delete_docs_repo`: command delete_docs_repo missing required key id")"},
      {"validate_git_repo_url", R"({"url":""})",
       R"x("Invalid Git URL format or initial setup failed: cannot set empty URL; class=Invalid (3); code=InvalidSpec (-12)")x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.payload);
    auto answer = invoke(app, c.command, c.payload);
    // Every case in this table is a refusal.
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.json, c.answer);
  }
}

}  // namespace
}  // namespace vc::lib
