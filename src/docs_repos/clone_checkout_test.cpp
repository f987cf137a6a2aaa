// A clone's working tree must match, byte for byte, what /usr/bin/git checks
// out from the same git:// URL under the same configuration: with attributes
// in the tree, in the global attributes file, with core.autocrlf, and with
// none of them.
#include <git2.h>
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "git_jobs.h"
#include "testing/git_servers.h"

namespace vc::docs_repos {
namespace {

using namespace testing;
using namespace std::literals;

// Line endings of every kind, binary bytes and an ident keyword.
const std::pair<const char*, std::string_view> kFiles[] = {
    {"lf.md", "a\nb\n"sv},
    {"crlf.md", "a\r\nb\r\n"sv},
    {"notes.txt", "one\r\ntwo\nthree\r\n"sv},
    {"image.bin", "\x00\x01\r\n\x02\n"sv},
    {"src/main.c", "/* $Id$ */\nint x;\n"sv},
    {"docs/deep/page.md", "x\r\ny\n"sv},
};

struct Case {
  const char* name;
  // An attributes file committed before the other files, if any.
  const char* attributes_path;
  const char* attributes;
  // ~/.gitconfig of both clients, and an attributes file below the case's
  // root (holding "home", and "xdg" as XDG_CONFIG_HOME).
  const char* global_config;
  const char* global_attributes_path;
  const char* global_attributes;
  // One file as git checks it out, so that each case shows its conversion.
  const char* probe;
  const char* probe_text;
};

const Case kCases[] = {
    {"nothing converts", nullptr, nullptr, nullptr, nullptr, nullptr, "crlf.md", "a\r\nb\r\n"},
    {"attributes at the root", ".gitattributes",
     "*.md text eol=crlf\n*.txt text=auto\n*.bin binary\n*.c ident\n", nullptr, nullptr, nullptr,
     "lf.md", "a\r\nb\r\n"},
    {"attributes in a subdirectory only", "docs/.gitattributes", "*.md text eol=crlf\n", nullptr,
     nullptr, nullptr, "docs/deep/page.md", "x\r\ny\r\n"},
    {"core.autocrlf", nullptr, nullptr, "[core]\n\tautocrlf = true\n", nullptr, nullptr, "lf.md",
     "a\r\nb\r\n"},
    {"XDG attributes file", nullptr, nullptr, nullptr, "xdg/git/attributes",
     "*.md text eol=crlf\n", "lf.md", "a\r\nb\r\n"},
    {"core.attributesFile", nullptr, nullptr, "[core]\n\tattributesFile = ~/attrs\n", "home/attrs",
     "*.md text eol=crlf\n", "lf.md", "a\r\nb\r\n"},
};

std::map<std::string, std::string> working_tree(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    if (it->path().filename() == ".git") {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file()) files[fs::relative(it->path(), root).string()] = read_file(it->path());
  }
  return files;
}

// libgit2 finds the global and XDG configuration where git does for the
// case's HOME and XDG_CONFIG_HOME; restored to its defaults afterwards.
class SearchPaths {
 public:
  SearchPaths(const fs::path& home, const fs::path& xdg) {
    git_libgit2_init();
    git_libgit2_opts(GIT_OPT_SET_SEARCH_PATH, GIT_CONFIG_LEVEL_GLOBAL, home.c_str());
    git_libgit2_opts(GIT_OPT_SET_SEARCH_PATH, GIT_CONFIG_LEVEL_XDG, (xdg / "git").c_str());
  }
  ~SearchPaths() {
    git_libgit2_opts(GIT_OPT_SET_SEARCH_PATH, GIT_CONFIG_LEVEL_GLOBAL, nullptr);
    git_libgit2_opts(GIT_OPT_SET_SEARCH_PATH, GIT_CONFIG_LEVEL_XDG, nullptr);
    git_libgit2_shutdown();
  }
  SearchPaths(const SearchPaths&) = delete;
  SearchPaths& operator=(const SearchPaths&) = delete;
};

TEST(CloneCheckout, MatchesGitByteForByte) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir root;
    const fs::path source = root.path() / "served" / "docs.git";
    make_source_repo(source);
    if (c.attributes_path) commit_file(source, c.attributes_path, c.attributes);
    for (const auto& [name, text] : kFiles) commit_file(source, name, std::string(text));

    const fs::path home = root.path() / "home";
    const fs::path xdg = root.path() / "xdg";
    fs::create_directories(home);
    fs::create_directories(xdg / "git");
    if (c.global_config) write_file(home / ".gitconfig", c.global_config);
    if (c.global_attributes)
      write_file(root.path() / c.global_attributes_path, c.global_attributes);

    GitDaemon daemon(root.path() / "served");
    const fs::path by_git = root.path() / "git-clone";
    sh("HOME=" + quote(home) + " XDG_CONFIG_HOME=" + quote(xdg) + " /usr/bin/git clone -q " +
       daemon.url("docs.git") + " " + quote(by_git));
    const fs::path ours = root.path() / "clone";
    {
      SearchPaths paths(home, xdg);
      auto cloned = clone_or_update_repo_blocking("repo-1", daemon.url("docs.git"), ours, false);
      ASSERT_TRUE(cloned) << cloned.error();
    }

    const auto expected = working_tree(by_git);
    EXPECT_EQ(expected.at(c.probe), c.probe_text);
    EXPECT_EQ(working_tree(ours), expected);
  }
}

// Nothing to check out: the clone succeeds with HEAD still unborn.
TEST(CloneCheckout, EmptyRemoteGivesAnEmptyWorkingTree) {
  TempDir root;
  sh("/usr/bin/git init -q --bare " + quote(root.path() / "served" / "empty.git"));
  GitDaemon daemon(root.path() / "served");
  const fs::path ours = root.path() / "clone";
  auto cloned = clone_or_update_repo_blocking("repo-1", daemon.url("empty.git"), ours, false);
  ASSERT_TRUE(cloned) << cloned.error();
  EXPECT_TRUE(fs::is_directory(ours / ".git"));
  EXPECT_TRUE(working_tree(ours).empty());
}

}  // namespace
}  // namespace vc::docs_repos
