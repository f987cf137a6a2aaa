/*
 * Checks the walker against git itself and against fixed expectations. Each oracle case builds a
 * temporary repository, asks git through a shell for the files it does not ignore, drops the
 * hidden ones (the walker skips them), and compares that with the non-directory entries the walker
 * yields below the same root. WalkerTest points HOME and XDG_CONFIG_HOME at a directory of the
 * test's own and turns off git's system configuration, so git and the walker read the same global
 * excludes file. The other tests cover ranking among ignore files, extra lines, order and depth,
 * unfollowed links, and failures that do not end the walk.
 */
#include "walker.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <utility>
#include <vector>

#include "platform/testing/temp_dir.h"

namespace vc::walker {
namespace {

namespace fs = std::filesystem;

using vc::testing::TempDir;
using vc::testing::write;

// Runs a shell command (paths in it are our own temporary ones) and returns
// its standard output.
std::string run(const std::string& command) {
  std::string output;
  // The command runs through the shell. Output is read until fread returns 0, and pclose gives the
  // exit status, so a git command that fails fails the test rather than yielding an empty listing
  // unnoticed.
  FILE* pipe = popen(command.c_str(), "r");
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  EXPECT_EQ(pclose(pipe), 0) << command;
  return output;
}

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// True when the first component or any later one starts with ".", e.g. "sub/.x" but not "a.b/c".
bool has_hidden_component(const std::string& path) {
  return path.front() == '.' || path.find("/.") != std::string::npos;
}

// What git itself lists as not ignored, below `dir`, hidden paths left out.
std::set<std::string> git_listing(const fs::path& dir) {
  // -c and -o list tracked and untracked files, --exclude-standard applies .gitignore files,
  // info/exclude and the global excludes file, and -z ends each path with NUL, so names with
  // spaces or newlines split correctly. Because of -C, paths are relative to `dir`.
  std::string output = run("/usr/bin/git -C " + quoted(dir) + " ls-files -co --exclude-standard -z");
  std::set<std::string> files;
  // Each record ends at a NUL. The loop stops when no further NUL is found after `start`.
  for (std::size_t start = 0, end; (end = output.find('\0', start)) != std::string::npos; start = end + 1) {
    std::string path = output.substr(start, end - start);
    if (!has_hidden_component(path)) files.insert(path);
  }
  return files;
}

struct Walked {
  std::vector<Entry> entries;
  std::vector<Error> errors;
};

// Keeps successes and failures apart, each in the order the walker gave them, and goes on until
// next() returns nothing.
Walked walk(const std::string& root, std::vector<std::string> extra = {}) {
  Walked walked;
  Walker walker({root, std::move(extra)});
  while (auto result = walker.next()) {
    if (*result) walked.entries.push_back(std::move(**result));
    else walked.errors.push_back(std::move(*result).error());
  }
  return walked;
}

// Paths below the root of every entry that is not a directory.
std::set<std::string> walked_files(const fs::path& root) {
  std::set<std::string> files;
  auto walked = walk(root.string());
  // gtest evaluates the streamed message only when the expectation fails, so front() is reached
  // only when there is an error.
  EXPECT_TRUE(walked.errors.empty()) << walked.errors.front().text();
  for (const auto& entry : walked.entries)
    if (entry.depth > 0 && !entry.is_dir()) files.insert(entry.path.substr(root.string().size() + 1));
  return files;
}

// Git's configuration comes from a home of the test's own.
class WalkerTest : public ::testing::Test {
 protected:
  // setenv overwrites any value already set. Without GIT_CONFIG_NOSYSTEM a system-wide
  // excludesFile could make git and the walker disagree.
  void SetUp() override {
    setenv("HOME", home_.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home_.path() / ".config").c_str(), 1);
    setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
  }
  fs::path git_repo() {
    fs::path repo = dir_.path() / "repo";
    run("/usr/bin/git init -q " + quoted(repo));
    return repo;
  }
  TempDir home_;
  TempDir dir_;
};

// An empty walk_from walks from the repository's top; otherwise the walk starts from that
// subdirectory, and the rules above it must still apply.
struct OracleCase {
  const char* name;
  std::vector<std::pair<const char*, const char*>> files;  // contents "x" unless given
  const char* walk_from = "";
};

const OracleCase kOracleCases[] = {
    {"anchoring",
     {{".gitignore", "/top.txt\nsub/mid.txt\nname.txt\ndoc/*.txt\n"},
      {"top.txt", ""}, {"a/top.txt", ""}, {"sub/mid.txt", ""}, {"a/sub/mid.txt", ""},
      {"name.txt", ""}, {"a/b/name.txt", ""}, {"keep.txt", ""}, {"doc/a.txt", ""},
      {"doc/sub/b.txt", ""}, {"x/doc/a.txt", ""}}},
    {"negation and order",
     {{".gitignore", "*.log\n!important.log\ntrace*.log\n"},
      {"a.log", ""}, {"important.log", ""}, {"sub/important.log", ""}, {"trace1.log", ""},
      {"traceimportant.log", ""}, {"notes.txt", ""}}},
    {"excluded directory cannot be re-included",
     {{".gitignore", "out/\n!out/keep.txt\nlogs/*\n!logs/keep/\n"},
      {"out/keep.txt", ""}, {"out/x.txt", ""}, {"keep.txt", ""}, {"logs/keep/a", ""},
      {"logs/b", ""}, {"logs/drop/keep.txt", ""}}},
    {"nested files, deeper wins",
     {{".gitignore", "*.tmp\n*.md\n"},
      {"sub/.gitignore", "!special.tmp\n/local.txt\n!*.md\n"},
      {"sub/deeper/.gitignore", "*.md\n"},
      {"a.tmp", ""}, {"sub/special.tmp", ""}, {"sub/other.tmp", ""}, {"readme.md", ""},
      {"sub/readme.md", ""}, {"sub/deeper/readme.md", ""}, {"sub/local.txt", ""},
      {"sub/deeper/local.txt", ""}, {"local.txt", ""}}},
    {"double star in its three positions",
     {{".gitignore", "**/gen\nlogs/**\na/**/z.txt\nx**y\n"},
      {"gen/f", ""}, {"src/gen/f", ""}, {"logs/a", ""}, {"logs/b/c", ""}, {"a/z.txt", ""},
      {"a/b/z.txt", ""}, {"a/b/c/z.txt", ""}, {"b/a/z.txt", ""}, {"xay", ""}, {"xa/by", ""}}},
    {"directory-only rules",
     {{".gitignore", "tmp/\ncache/\n/rootdir/\n"},
      {"tmp/a", ""}, {"src/tmp/b", ""}, {"tmp2/c", ""}, {"src/cache", ""}, {"rootdir/x", ""},
      {"src/rootdir/y", ""}}},
    {"classes, wildcards and escapes",
     {{".gitignore", "file[0-2].c\n?.h\n\\#hash\n\\!bang\n[!a]x.txt\n[[:digit:]]*.d\nspace\\ \n"},
      {"file0.c", ""}, {"file3.c", ""}, {"a.h", ""}, {"ab.h", ""}, {"#hash", ""}, {"!bang", ""},
      {"bx.txt", ""}, {"ax.txt", ""}, {"1a.d", ""}, {"a1.d", ""}, {"space ", ""}, {"space", ""}}},
    {"comments, blank lines, trailing spaces, CRLF",
     {{".gitignore", "# comment.txt\nwith-trailing.txt   \n\n  lead.txt\ncrlf.txt\r\nlast.txt"},
      {"# comment.txt", ""}, {"with-trailing.txt", ""}, {"  lead.txt", ""}, {"lead.txt", ""},
      {"crlf.txt", ""}, {"last.txt", ""}}},
    {"info/exclude, outranked by .gitignore",
     {{".git/info/exclude", "*.secret\n/only-top\n"},
      {".gitignore", "!keep.secret\n"},
      {"keep.secret", ""}, {"other.secret", ""}, {"sub/other.secret", ""}, {"only-top", ""},
      {"sub/only-top", ""}}},
    {"walk below the top: rules above the root apply",
     {{".gitignore", "*.gen\n/sub/only-here.txt\nsub/deep/*.txt\n"},
      {"sub/a.gen", ""}, {"sub/only-here.txt", ""}, {"sub/x.txt", ""}, {"sub/deep/y.txt", ""},
      {"sub/deep/y.md", ""}, {"top.txt", ""}},
     "sub"},
};

TEST_F(WalkerTest, AgreesWithGitOnWhatIsIgnored) {
  for (const auto& c : kOracleCases) {
    SCOPED_TRACE(c.name);
    TempDir scratch;
    fs::path repo = scratch.path() / "repo";
    run("/usr/bin/git init -q " + quoted(repo));
    for (const auto& [path, content] : c.files) write(repo / path, *content ? content : "x");
    fs::path root = *c.walk_from ? repo / c.walk_from : repo;
    auto expected = git_listing(root);
    // Ensures no case passes just because both sides list nothing.
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(walked_files(root), expected);
  }
}

TEST_F(WalkerTest, ARootReachedThroughASymbolicLinkLiesInTheWorkTreeItLeadsTo) {
  fs::path repo = git_repo();
  write(repo / ".gitignore", "*.log\n/sub/anchored.txt\n");
  for (const char* file : {"sub/a.txt", "sub/b.log", "sub/anchored.txt", "sub/deeper/anchored.txt"})
    write(repo / file);
  fs::path link = dir_.path() / "outside" / "link";
  fs::create_directories(link.parent_path());
  fs::create_symlink(repo / "sub", link);

  // git -C follows the link into repo/sub. "*.log" drops b.log, and "/sub/anchored.txt", anchored
  // at the repository's top, drops only the shallow anchored.txt.
  auto expected = git_listing(link);
  EXPECT_EQ(expected, (std::set<std::string>{"a.txt", "deeper/anchored.txt"}));
  EXPECT_EQ(walked_files(link), expected);
}

TEST_F(WalkerTest, GlobalExcludesFileFromGitConfigOrTheXdgDefault) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> home_files;
  };
  // The first case quotes a value that holds a space and "~" and ends in a comment, so the config
  // value must be unquoted and expanded. The second relies on $XDG_CONFIG_HOME/git/ignore when no
  // excludesFile is set.
  const Case cases[] = {
      {"core.excludesFile", {{".gitconfig", "[user]\n\tname = x\n[core]\n\texcludesFile = \"~/global ignore\" ; note\n"},
                             {"global ignore", "*.glob\n"}}},
      {"XDG default", {{".config/git/ignore", "*.glob\n"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir home;
    // Replaces the home set in SetUp for this case only, so one case's config cannot leak into the
    // next.
    setenv("HOME", home.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home.path() / ".config").c_str(), 1);
    for (const auto& [path, content] : c.home_files) write(home.path() / path, content);
    TempDir scratch;
    fs::path repo = scratch.path() / "repo";
    run("/usr/bin/git init -q " + quoted(repo));
    for (const char* file : {"a.glob", "kept.glob", "b.txt", "sub/c.glob"}) write(repo / file);
    write(repo / ".gitignore", "!kept.glob\n");
    auto expected = git_listing(repo);
    EXPECT_EQ(expected, (std::set<std::string>{"b.txt", "kept.glob"}));
    EXPECT_EQ(walked_files(repo), expected);

    // Outside a working tree git's rules do not apply.
    fs::path plain = scratch.path() / "plain";
    write(plain / "a.glob");
    // Even "*" leaves a.glob listed, and the global "*.glob" is ignored too, since "plain" has no
    // .git.
    write(plain / ".gitignore", "*\n");
    EXPECT_EQ(walked_files(plain), (std::set<std::string>{"a.glob"}));
  }
}

TEST_F(WalkerTest, DotIgnoreAppliesEverywhereAndOutranksGit) {
  fs::path plain = dir_.path() / "plain";
  // The .ignore above the root drops d.above, and plain/.ignore drops a.txt and sub/e.txt. The
  // .gitignore is not in a working tree, so b.md stays.
  write(dir_.path() / ".ignore", "*.above\n");
  write(plain / ".ignore", "*.txt\n");
  write(plain / ".gitignore", "*.md\n");
  for (const char* file : {"a.txt", "b.md", "c.rs", "d.above", "sub/e.txt"}) write(plain / file);
  EXPECT_EQ(walked_files(plain), (std::set<std::string>{"b.md", "c.rs"}));

  // The repository's "*.md" alone would drop all three files. sub/.ignore's negation outranks it
  // for keep.md, while drop.md and a.md stay ignored by git.
  fs::path repo = git_repo();
  write(repo / ".gitignore", "*.md\n");
  write(repo / "sub/.ignore", "!keep.md\n");
  for (const char* file : {"a.md", "sub/keep.md", "sub/drop.md"}) write(repo / file);
  EXPECT_EQ(walked_files(repo), (std::set<std::string>{"sub/keep.md"}));
}

TEST_F(WalkerTest, ExtraLinesSkipWhatIgnoreFilesWouldBringBack) {
  fs::path root = dir_.path() / "build";  // the root's own name is never matched
  write(root / ".ignore", "!keep.lock\n");
  for (const char* file : {"keep.lock", "src/build/x", "src/main.c", "Report.PDF"}) write(root / file);
  // "build/" drops src/build but not the root. "*.lock" wins over the .ignore's "!keep.lock".
  // "*.pdf" leaves Report.PDF, as the expected set shows matching is case-sensitive.
  auto walked = walk(root.string(), {"build/", "*.lock", "*.pdf"});
  std::set<std::string> paths;
  // The leading separator is kept, so the root itself maps to "".
  for (const auto& entry : walked.entries) paths.insert(entry.path.substr(root.string().size()));
  EXPECT_EQ(paths, (std::set<std::string>{"", "/src", "/src/main.c", "/Report.PDF"}));
}

TEST_F(WalkerTest, ListsEachEntryOnceDirectoriesFirstLinksUnfollowed) {
  fs::path root = dir_.path() / ".project";  // a hidden root is walked all the same
  write(root / "a/b/c.txt", "12345");
  write(root / ".hidden/x");
  write(root / ".dotfile");
  write(root / "target/file");
  // dir-link leads to a directory. It must be listed as a link and not descended, so nothing under
  // "dir-link/" may appear in `seen`.
  fs::create_symlink(root / "target", root / "dir-link");
  fs::create_symlink("a/b/c.txt", root / "file-link");

  // The root is given with a trailing separator. Entries still have exactly one separator after
  // it, so cutting size + 1 bytes gives "" for the root and clean relative paths below it.
  auto walked = walk(root.string() + "/");
  ASSERT_TRUE(walked.errors.empty());
  std::vector<std::string> order;
  std::set<std::string> seen;
  for (const auto& entry : walked.entries) {
    std::string rel = entry.path.substr(root.string().size() + 1);
    // Each path must come once, and its parent must already have been seen, which checks that
    // every directory precedes its contents. Depth must equal the number of components.
    EXPECT_TRUE(seen.insert(rel).second) << rel;
    auto slash = rel.rfind('/');
    if (slash != std::string::npos) {
      EXPECT_TRUE(seen.count(rel.substr(0, slash))) << rel;
    }
    if (entry.depth > 0) {
      EXPECT_EQ(entry.depth, static_cast<std::size_t>(std::count(rel.begin(), rel.end(), '/') + 1));
    }
    ASSERT_TRUE(entry.metadata);
    if (rel == "a/b/c.txt") {
      EXPECT_EQ(entry.metadata->size, 5);
    }
    if (rel == "dir-link" || rel == "file-link") {
      EXPECT_EQ(entry.metadata->type, FileType::Symlink);
    }
  }
  EXPECT_EQ(walked.entries.front().depth, 0u);
  EXPECT_EQ(seen, (std::set<std::string>{"", "a", "a/b", "a/b/c.txt", "target", "target/file",
                                         "dir-link", "file-link"}));
}

TEST_F(WalkerTest, AFailureIsOneResultAndTheWalkGoesOn) {
  fs::path root = dir_.path() / "p";
  // A directory named .ignore makes reading it fail with "Is a directory". That failure is the
  // walk's only error, and bad/kept is still listed.
  write(root / "bad/.ignore/inner");  // an ignore file that cannot be read
  write(root / "bad/kept");
  // A lone 0xE9 byte is not valid UTF-8. The entry's path keeps the raw bytes, while only
  // Error::text converts them.
  write(root / std::string("caf\xE9"));  // not UTF-8: still listed, as bytes
  auto walked = walk(root.string());
  ASSERT_EQ(walked.errors.size(), 1u);
  EXPECT_EQ(walked.errors[0].text(), (root / "bad/.ignore").string() + ": Is a directory (os error 21)");
  std::set<std::string> paths;
  for (const auto& entry : walked.entries) paths.insert(entry.path);
  EXPECT_TRUE(paths.count((root / "bad/kept").string()));
  EXPECT_TRUE(paths.count((root / "caf\xE9").string()));

  // The root does not exist, so the first result is the stat failure. The expected message shows
  // the "text (os error N)" form.
  auto missing = walk((root / "missing").string());
  ASSERT_EQ(missing.errors.size(), 1u);
  EXPECT_EQ(missing.errors[0].text(), (root / "missing").string() + ": No such file or directory (os error 2)");
}

TEST_F(WalkerTest, AnUnreadableDirectoryLosesOnlyItsContents) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  fs::path root = dir_.path() / "p";
  write(root / "locked/secret");
  write(root / "open/file");
  // Mode 0 makes opening "locked" fail, while "locked" itself is still listed from its parent's
  // listing. Permissions are restored before any assertion can return early, so its contents can
  // be removed afterwards.
  chmod((root / "locked").c_str(), 0);
  auto walked = walk(root.string());
  chmod((root / "locked").c_str(), 0755);
  ASSERT_EQ(walked.errors.size(), 1u);
  EXPECT_EQ(walked.errors[0].text(), (root / "locked").string() + ": Permission denied (os error 13)");
  EXPECT_EQ(walked.entries.size(), 4u);  // root, locked, open, open/file
}

}  // namespace
}  // namespace vc::walker
