/*
 * Checks four things: the compiled grant table's answers for single command keys, the refusals for
 * other windows and remote content, the scopes the check collects, and path and URL scope
 * matching. The path tests build a real home folder in a fresh temporary directory so that
 * normalise_path can resolve its symbolic link. Each raw string goes through check, normalise_path
 * and path_allowed in that order, as a plugin call would.
 */
#include "acl.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace vc::acl {
namespace {

namespace fs = std::filesystem;

struct KeyCase {
  const char* key;
  // Compared exactly, so a key that differs only in case, like plugin:SQL|load, must give the full
  // refusal text.
  const char* refusal;  // null when granted
};

TEST(AccessCheck, AnswersEveryKeyAsTheTableSays) {
  const KeyCase cases[] = {
      {"plugin:sql|load", nullptr},
      {"plugin:fs|read_text_file", nullptr},
      {"plugin:fs|mkdir", nullptr},
      {"plugin:opener|open_url", nullptr},
      {"plugin:window|theme", nullptr},
      {"plugin:credentials|get", nullptr},
      {"plugin:credentials|set", nullptr},
      {"plugin:fs|write_file", "Command plugin:fs|write_file not allowed by ACL"},
      {"plugin:sql|drop", "Command plugin:sql|drop not allowed by ACL"},
      {"plugin:SQL|load", "Command plugin:SQL|load not allowed by ACL"},
      {"index_files", "Command index_files not allowed by ACL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    auto access = check(app_grants(), "main", true, c.key);
    if (c.refusal) {
      ASSERT_FALSE(access);
      EXPECT_EQ(access.error(), c.refusal);
    } else {
      EXPECT_TRUE(access);
    }
  }
}

TEST(AccessCheck, HoldsTheWholeTable) {
  // 112 commands, two of them granted twice, plus the credential store's two.
  EXPECT_EQ(app_grants().grants.size(), 114u + 2u);
}

// Only the window label or the origin flag differs from a granted call, and each gives the same
// text as an unknown key.
TEST(AccessCheck, RefusesOtherWindowsAndRemoteContent) {
  EXPECT_EQ(check(app_grants(), "other", true, "plugin:sql|load").error(),
            "Command plugin:sql|load not allowed by ACL");
  EXPECT_EQ(check(app_grants(), "main", false, "plugin:sql|load").error(),
            "Command plugin:sql|load not allowed by ACL");
}

// read_file gets two command allow entries and no global one, while open_url gets none from its
// grant and eight from the opener group's global scope, so Access keeps the two lists apart.
TEST(AccessCheck, CollectsScopesOfEveryMatchingGrantAndTheGlobalScope) {
  auto read_file = check(app_grants(), "main", true, "plugin:fs|read_file");
  ASSERT_TRUE(read_file);
  EXPECT_EQ(read_file->command.allow.size(), 2u);
  EXPECT_TRUE(read_file->global.allow.empty());
  auto open_url = check(app_grants(), "main", true, "plugin:opener|open_url");
  ASSERT_TRUE(open_url);
  EXPECT_TRUE(open_url->command.allow.empty());
  EXPECT_EQ(open_url->global.allow.size(), 8u);
}

// A home folder with a file deep below it, a folder beside it and a symbolic
// link inside it that leads to that folder.
class HomeScope : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "vc_acl_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    // Resolved because normalise_path resolves links, so home_ must be in the same resolved form
    // for the prefix comparison to match.
    root_ = fs::canonical(pattern);
    home_ = root_ / "home" / "user";
    fs::create_directories(home_ / "a" / "b" / "c");
    std::ofstream(home_ / "a" / "b" / "c" / "deep.txt") << "x";
    fs::create_directories(root_ / "outside");
    std::ofstream(root_ / "outside" / "secret.txt") << "s";
    // The link leads outside home, so any path through it must be refused once links are resolved.
    fs::create_directory_symlink(root_ / "outside", home_ / "escape");
  }
  void TearDown() override { fs::remove_all(root_); }

  // False when the key is refused, the raw string cannot be normalised, or no scope allows the
  // path.
  bool allowed(const std::string& raw, const char* key = "plugin:fs|read_text_file") {
    auto access = check(app_grants(), "main", true, key);
    auto path = normalise_path(raw);
    return access && path && path_allowed(*access, *path, home_);
  }

  fs::path root_, home_;
};

// home + "er/x" shares home's text as a prefix but names a sibling folder; "$HOME/..." has no
// leading slash, so it counts as relative; the last entry is built with length 13 so the NUL byte
// and what follows stay in the string.
TEST_F(HomeScope, AllowsOnlyTheNormalisedPathUnderHome) {
  const std::string home = home_.string();
  const struct {
    std::string path;
    bool allowed;
  } cases[] = {
      {home, true},
      {home + "/", true},
      {home + "/a/b/c/deep.txt", true},
      {home + "/a/./b/../b/c/deep.txt", true},
      {home + "/not/yet/there.txt", true},
      {home + "/../etc/passwd", false},
      {home + "/../../../../etc", false},
      {"/home/user/../../etc", false},
      {"/etc/passwd", false},
      {home + "/escape/secret.txt", false},
      {home + "/escape", false},
      {home + "/missing/../escape/secret.txt", false},
      {home + "er/x", false},
      {"$HOME/../etc/passwd", false},
      {"a/b/c/deep.txt", false},
      {"", false},
      {home + std::string("/a\0/../../etc", 13), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(allowed(c.path), c.allowed);
  }
}

// mkdir is granted, but its grant carries no path scope, so even a path under home is refused.
TEST_F(HomeScope, GrantWithoutScopeAllowsNoPath) {
  EXPECT_FALSE(allowed(home_.string() + "/new", "plugin:fs|mkdir"));
  EXPECT_TRUE(allowed(home_.string() + "/a", "plugin:opener|open_path"));
  EXPECT_FALSE(allowed("/etc", "plugin:opener|open_path"));
  EXPECT_TRUE(allowed(home_.string() + "/a", "plugin:opener|reveal_item_in_dir"));
  EXPECT_FALSE(allowed("/etc", "plugin:opener|reveal_item_in_dir"));
}

TEST_F(HomeScope, DenyWinsOverAllow) {
  Access access;
  // Built by hand, apart from the table: the * stands for b, and *.txt matches deep.txt but not
  // deep.md.
  access.command.allow.push_back({.path = "$HOME/**", .url = {}});
  access.command.deny.push_back({.path = "$HOME/a/*/c/*.txt", .url = {}});
  EXPECT_FALSE(path_allowed(access, home_ / "a/b/c/deep.txt", home_));
  EXPECT_TRUE(path_allowed(access, home_ / "a/b/c/deep.md", home_));
}

TEST(UrlScope, OpensOnlyTheFourSchemes) {
  auto access = check(app_grants(), "main", true, "plugin:opener|open_url");
  ASSERT_TRUE(access);
  const struct {
    const char* url;
    bool allowed;
  } cases[] = {
      {"https://example.com/a?b=c", true},
      {"http://localhost:8080/", true},
      {"mailto:someone@example.com", true},
      {"tel:+123", true},
      {"ftp://example.com/file", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"HTTPS://example.com", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(url_allowed(*access, c.url), c.allowed);
  }
}

}  // namespace
}  // namespace vc::acl
