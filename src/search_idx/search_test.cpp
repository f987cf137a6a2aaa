/*
 * Runs the search commands end to end. Each fixture test writes Markdown into a temporary clone,
 * builds a real index and drives the coroutines to completion with run_to_end. It then checks the
 * hits, the error texts and the captured log records. XDG_DATA_HOME points into the temporary
 * directory, so indexes are created there and removed with it. The last test checks the JSON
 * rendering on its own, without an index.
 */
#include "search.h"

#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <limits>

#include "build.h"
#include "paths.h"
#include "platform/runtime/runtime.h"
#include "platform/testing/run_to_end.h"
#include "platform/testing/temp_dir.h"
#include "test_support.h"

namespace vc::search_idx {
namespace {

using testing::LogCapture;
using vc::testing::run_to_end;
using vc::testing::TempDir;
using testing::write_file;
namespace fs = std::filesystem;
using spdlog::level::debug;
using spdlog::level::err;
using spdlog::level::info;
using spdlog::level::warn;

// Each test gets its own temporary directory, log capture and app handle. SetUp sets the
// environment before building AppDirs, so every index path resolves under tmp/data.
class Search : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_DATA_HOME", (tmp.path() / "data").c_str(), 1);
    app.dirs = std::make_shared<paths::AppDirs>("com.vemora.chat");
  }

  fs::path clone() { return tmp.path() / "clone"; }
  // Dereferenced unchecked; kRepo uses only letters, digits and '-', so it is always usable.
  fs::path index_dir() { return *get_index_path(app, kRepo); }
  void file(const std::string& relative, const std::string& text) { write_file(clone() / relative, text); }
  void build() {
    // Indexes the whole clone; a failed build stops the test with the error's display text.
    auto built = run_to_end(index_repository(app, kRepo, clone().string(), std::nullopt));
    ASSERT_TRUE(built.ok()) << built.error().display();
  }
  Result<std::vector<SearchResult>, std::string> search(const std::string& query) {
    return run_to_end(search_repository(app, kRepo, query));
  }
  Result<std::vector<SearchResultWithContent>, std::string> search_content(const std::string& query) {
    // Passes the clone folder as an already resolved, successful clone_root.
    return run_to_end(search_repository_content(app, kRepo, query, clone()));
  }

  // A fixed id shared by the build and every search in a test.
  static constexpr const char* kRepo = "0190c4a2-7b3e-7000-8000-000000000001";
  TempDir tmp;
  LogCapture logs;
  ipc::AppHandle app;
};

// Blank queries log nothing at all from the plain form. The content form adds exactly its own two
// lines. The data directory never appears, which shows that no path was resolved and no index was
// opened.
TEST_F(Search, BlankQueryAnswersNothingAndTouchesNothing) {
  for (const char* query : {"", "   ", "\t\n\xE3\x80\x80"}) {
    SCOPED_TRACE(query);
    auto hits = search(query);
    ASSERT_TRUE(hits.ok());
    EXPECT_TRUE(hits->empty());
    EXPECT_TRUE(logs.records().empty());
  }
  auto content = search_content("  ");
  ASSERT_TRUE(content.ok());
  EXPECT_TRUE(content->empty());
  EXPECT_TRUE(logs.has(info, std::string("search_repository_content called for repo_id: ") + kRepo + ", query: '  '"));
  EXPECT_TRUE(logs.has(debug, std::string("Initial search yielded no results for query '  ' in repo '") + kRepo + "'."));
  EXPECT_EQ(logs.records().size(), 2u);
  EXPECT_FALSE(fs::exists(tmp.path() / "data"));
}

// The first search only warns and creates nothing. Once the directory exists, the second search
// opens it and leaves an index file behind.
TEST_F(Search, NeverIndexedRepositoryIsEmptyAndStaysUncreated) {
  auto hits = search("anything");
  ASSERT_TRUE(hits.ok());
  EXPECT_TRUE(hits->empty());
  EXPECT_TRUE(logs.has(warn, std::string("Search attempted on non-existent index for repo_id: ") + kRepo +
                                 ". Path: " + index_dir().string()));
  EXPECT_FALSE(fs::exists(index_dir()));

  // A directory without an index gets an empty one.
  fs::create_directories(index_dir());
  // Still no hits, but the index file now exists.
  hits = search("anything");
  ASSERT_TRUE(hits.ok());
  EXPECT_TRUE(hits->empty());
  EXPECT_TRUE(fs::exists(index_dir() / kIndexFileName));
}

// gamma appears only in a file name, so it shows that paths are not searched. "GUIDE" finding
// "Alpha guide" shows case is ignored. A reversed phrase finds nothing, and an empty phrase is
// accepted with no hits.
TEST_F(Search, PlainTermsAreAlternativesOverTitleAndContent) {
  file("alpha.md", "# Alpha guide\n\nnothing else\n");
  file("beta.md", "# Other\n\nthe beta release\n");
  file("both.md", "# Both\n\nalpha and beta together, alpha again\n");
  file("phrase.md", "# Phrase\n\nthe quick brown fox\n");
  file("only-path-gamma.md", "# Plain\n\nno match here\n");
  build();
  struct Case {
    const char* query;
    std::vector<std::string> paths;  // best first where the order is certain
    bool ordered;
  };
  // Unordered cases are compared as sorted sets because ties between scores can fall either way.
  // Every case also checks that scores never rise down the list.
  const Case cases[] = {
      {"alpha beta", {"both.md", "alpha.md", "beta.md"}, false},
      {"alpha AND beta", {"both.md"}, true},
      {"beta OR guide", {"alpha.md", "beta.md", "both.md"}, false},
      {"\"brown fox\"", {"phrase.md"}, true},
      {"\"fox brown\"", {}, true},
      {"GUIDE", {"alpha.md"}, true},
      {"gamma", {}, true},
      {"\"\"", {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    auto hits = search(c.query);
    ASSERT_TRUE(hits.ok()) << hits.error();
    std::vector<std::string> paths;
    for (const auto& h : *hits) paths.push_back(h.path);
    if (!c.ordered) {
      std::sort(paths.begin(), paths.end());
      auto expected = c.paths;
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(paths, expected);
    } else {
      EXPECT_EQ(paths, c.paths);
    }
    for (std::size_t i = 1; i < hits->size(); ++i) EXPECT_GE((*hits)[i - 1].score, (*hits)[i].score);
  }
  // both.md, which holds both terms and alpha twice, comes first. Its positive score shows the
  // negated bm25.
  auto hits = search("alpha beta");
  ASSERT_EQ(hits->size(), 3u);
  EXPECT_EQ((*hits)[0].path, "both.md");
  EXPECT_EQ((*hits)[0].title, "Both");
  EXPECT_GT((*hits)[0].score, 0.0f);
}

// A NUL separates words, as the tokenizer's other separators do; it can
// never end the query early.
TEST_F(Search, NulCharactersSeparateWords) {
  file("alpha.md", "# Alpha guide\n\nnothing else\n");
  file("beta.md", "# Other\n\nthe beta release\n");
  build();
  using namespace std::literals;
  // A NUL turns into a space inside the quoted FTS5 string. "alpha\0guide" is therefore searched
  // as the phrase "alpha guide" and matches alpha.md's title, while a lone NUL is an empty phrase
  // that finds nothing.
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"alpha\0guide"s, {"alpha.md"}},
      {"beta \0"s, {"beta.md"}},
      {"\"beta\0release\""s, {"beta.md"}},
      {"\0"s, {}},
  };
  for (const auto& [query, paths] : cases) {
    // PrintToString shows the NULs in the trace; a C string label would end at the first one.
    SCOPED_TRACE(::testing::PrintToString(query));
    auto hits = search(query);
    ASSERT_TRUE(hits.ok()) << hits.error();
    std::vector<std::string> found;
    for (const auto& h : *hits) found.push_back(h.path);
    EXPECT_EQ(found, paths);
  }
}

// Positions count characters from 0: the quote in "alpha \"beta" is at 6 and OR in " OR alpha" is
// at 1. In "alpha AND OR beta", AND is reported first because the token after it is not a term.
// Both forms answer with the same text, and the content form also logs it.
TEST_F(Search, ParserRejectionsNameTheQuery) {
  file("a.md", "alpha\n");
  build();
  const std::pair<const char*, const char*> cases[] = {
      {"\"unclosed phrase", "the phrase opened by the quote at position 0 is never closed"},
      {"alpha \"beta", "the phrase opened by the quote at position 6 is never closed"},
      {"AND", "operator AND at position 0 needs a term or phrase on its left side"},
      {"alpha AND", "operator AND at position 6 needs a term or phrase on its right side"},
      {" OR alpha", "operator OR at position 1 needs a term or phrase on its left side"},
      {"alpha AND OR beta", "operator AND at position 6 needs a term or phrase on its right side"},
  };
  for (const auto& [query, reason] : cases) {
    SCOPED_TRACE(query);
    const std::string expected = std::string("Query Parse Error: Query: '") + query + "', Error: " + reason;
    auto hits = search(query);
    ASSERT_FALSE(hits.ok());
    EXPECT_EQ(hits.error(), expected);
    auto content = search_content(query);
    ASSERT_FALSE(content.ok());
    EXPECT_EQ(content.error(), expected);
    EXPECT_TRUE(logs.has(err, "Initial search failed in search_repository_content: " + expected));
  }
}

// doc100 holds 40 needles and doc119 holds 21, so the file number sets the rank. The plain search
// stops at 15 hits with doc100 first.
TEST_F(Search, HitLimitsAndContentReadAtSearchTime) {
  // Scores fall with the file number: fewer repetitions of the term.
  for (int i = 0; i < 20; ++i) {
    std::string body;
    for (int n = 0; n < 40 - i; ++n) body += "needle ";
    file("doc" + std::to_string(100 + i) + ".md", "# Doc " + std::to_string(i) + "\n\n" + body + "\n");
  }
  build();
  auto hits = search("needle");
  ASSERT_TRUE(hits.ok());
  ASSERT_EQ(hits->size(), 15u);
  EXPECT_EQ((*hits)[0].path, "doc100.md");

  // The index is not rebuilt, so the content form still tries doc100, doc101 and doc102. The
  // removed doc100 is skipped with a warning, which leaves two results. doc101 keeps its indexed
  // title "Doc 1" but returns the new text.
  file("doc101.md", "changed since indexing\n");
  fs::remove(clone() / "doc100.md");
  auto content = search_content("needle");
  ASSERT_TRUE(content.ok());
  ASSERT_EQ(content->size(), 2u);
  EXPECT_EQ((*content)[0].path, "doc101.md");
  EXPECT_EQ((*content)[0].title, "Doc 1");
  EXPECT_EQ((*content)[0].content, "changed since indexing\n");
  EXPECT_EQ((*content)[1].path, "doc102.md");
  // doc102 is the third plain hit, and its score passes through unchanged.
  EXPECT_EQ((*content)[1].score, (*hits)[2].score);
  EXPECT_TRUE(logs.has(warn, "Failed to read file content for result 'Doc 0' at path '" +
                                 (clone() / "doc100.md").string() +
                                 "': No such file or directory. Skipping this result."));
  EXPECT_TRUE(logs.has(info, std::string("Returning 2 results with content for query 'needle' in repo '") + kRepo + "'."));
}

// With the clone gone after the build, the content form fails with RepoRootNotFound and an error
// log. Hits alone are not enough for it to succeed.
TEST_F(Search, MissingCloneIsReportedByTheContentForm) {
  file("a.md", "alpha\n");
  build();
  fs::remove_all(clone());
  auto content = search_content("alpha");
  ASSERT_FALSE(content.ok());
  EXPECT_EQ(content.error(), "Repository Root Path Not Found: " + clone().string());
  EXPECT_TRUE(logs.has(err, "Repository root directory not found or is not a directory: " + clone().string()));
}

// alias.md links inside the clone, leak.md links to a file outside it, and docs links to a
// directory outside it. Only alias.md and inside.md are indexed, so neither secret file is found
// through a link. The outside file is logged as leading outside the repository.
TEST_F(Search, LinksOutOfTheCloneAreNeitherIndexedNorRead) {
  write_file(tmp.path() / "private/secret.md", "# Secret\n\ntoken alpha\n");
  file("inside.md", "# Inside\n\nalpha\n");
  fs::create_symlink(clone() / "inside.md", clone() / "alias.md");
  fs::create_symlink(tmp.path() / "private/secret.md", clone() / "leak.md");
  fs::create_symlink(tmp.path() / "private", clone() / "docs");
  build();
  auto hits = search("alpha");
  ASSERT_TRUE(hits.ok());
  std::vector<std::string> paths;
  for (const auto& h : *hits) paths.push_back(h.path);
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{"alias.md", "inside.md"}));
  EXPECT_TRUE(logs.has(warn, "Failed to read file " + (clone() / "leak.md").string() +
                                 ": the path leads outside the repository"));

  // A link that replaces an indexed file after the build is not followed either.
  fs::remove(clone() / "inside.md");
  // After the build, inside.md is replaced by a link to the outside file. The content read must
  // not follow it, so no returned content may contain the secret's "token".
  fs::create_symlink(tmp.path() / "private/secret.md", clone() / "inside.md");
  auto content = search_content("alpha");
  ASSERT_TRUE(content.ok());
  for (const auto& c : *content) EXPECT_EQ(c.content.find("token"), std::string::npos) << c.path;
}

// Bad ids fail with "Invalid Path: <id>" from the plain search before any index is looked up.
TEST_F(Search, InvalidRepositoryIdIsRefused) {
  for (const char* id : {"..", "a/b", ""}) {
    SCOPED_TRACE(id);
    auto hits = run_to_end(search_repository(app, id, "alpha"));
    ASSERT_FALSE(hits.ok());
    EXPECT_EQ(hits.error(), std::string("Invalid Path: ") + id);
  }
}

// Covers an empty list, escaped quotes, the shortest float forms "0.1" and "3.4028235e+38", NaN
// written as null, and content appended as the last key with its newline escaped.
TEST(SearchJson, KeyOrderAndShortestFloats) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(to_json_text(std::vector<SearchResult>{}), "[]");
  EXPECT_EQ(to_json_text(std::vector<SearchResult>{{"docs/a.md", "A \"quoted\" title", 0.1f},
                                                   {"b.md", "B", 3.4028235e38f},
                                                   {"c.md", "C", nan}}),
            R"([{"path":"docs/a.md","title":"A \"quoted\" title","score":0.1},)"
            R"({"path":"b.md","title":"B","score":3.4028235e+38},)"
            R"({"path":"c.md","title":"C","score":null}])");
  EXPECT_EQ(to_json_text(std::vector<SearchResultWithContent>{{"a.md", "A", 1.5f, "line\nnext"}}),
            R"([{"path":"a.md","title":"A","score":1.5,"content":"line\nnext"}])");
}

}  // namespace
}  // namespace vc::search_idx
