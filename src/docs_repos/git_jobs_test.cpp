/*
 * Tests the blocking git jobs against real remotes. Served builds a source repository under a
 * temporary root and picks a URL maker for the transport. Parameterised tests run clone then
 * update, a failed clone and remote validation over file, git daemon and smart HTTP. Further tests
 * cover password-protected HTTP, an empty remote, targets that cannot be updated, targets that
 * appear before a clone, and unusable URLs. Log lines are checked through LogCapture by level and
 * exact text.
 */
#include "git_jobs.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "log.h"
#include "testing/git_servers.h"

namespace vc::docs_repos {
namespace {

using namespace testing;

enum class Transport { File, GitDaemon, SmartHttp };

// One served source repository "docs.git" and a place for clones.
class Served {
 public:
  // root_ is declared before source_, so the temporary root already exists when source_ is built
  // from its path.
  explicit Served(Transport transport) : source_(root_.path() / "served" / "docs.git") {
    make_source_repo(source_);
    switch (transport) {
      case Transport::File:
        url_ = [this](const std::string& repo) {
          return "file://" + (root_.path() / "served" / repo).string();
        };
        break;
      case Transport::GitDaemon: {
        // The shared_ptr inside url_ keeps the server running as long as Served. Since url_ is
        // declared last, it is destroyed first, so the server stops before the temporary root
        // goes.
        auto daemon = std::make_shared<GitDaemon>(root_.path() / "served");
        url_ = [daemon](const std::string& repo) { return daemon->url(repo); };
        break;
      }
      case Transport::SmartHttp: {
        auto server = std::make_shared<HttpGitServer>(root_.path() / "served", root_.path());
        url_ = [server](const std::string& repo) { return server->url(repo); };
        break;
      }
    }
  }
  std::string url(const std::string& repo = "docs.git") const { return url_(repo); }
  const fs::path& source() const { return source_; }
  // Only a path: the clone job creates this directory itself.
  fs::path clone_dir() const { return root_.path() / "clones" / "repo-1"; }
  const fs::path& root() const { return root_.path(); }

 private:
  TempDir root_;
  fs::path source_;
  std::function<std::string(const std::string&)> url_;
};

class OverTransport : public ::testing::TestWithParam<Transport> {};

TEST_P(OverTransport, ClonesThenUpdatesDiscardingLocalChanges) {
  Served served(GetParam());
  const fs::path clone = served.clone_dir();
  LogCapture log;

  // exists=false selects the clone path.
  auto cloned = clone_or_update_repo_blocking("repo-1", served.url(), clone, false);
  ASSERT_TRUE(cloned) << cloned.error();
  EXPECT_EQ(read_file(clone / "docs" / "guide.md"), "# Guide\n\nHow to start.\n");
  // The expected line holds the served URL as is; it carries no credentials for redaction to hide.
  EXPECT_TRUE(log.contains("info Cloning repository repo-1 from " + served.url()));
  EXPECT_TRUE(log.contains("info Successfully cloned repo repo-1"));

  // A new upstream commit plus local edits to two tracked files: the update must bring the one and
  // discard the others.
  commit_file(served.source(), "docs/new.md", "# New\n");
  write_file(clone / "README.md", "local edit\n");
  write_file(clone / "docs" / "guide.md", "another local edit\n");

  // The URL is deliberately unusable, since an update fetches from the clone's own origin.
  auto updated = clone_or_update_repo_blocking("repo-1", "ignored://on-update", clone, true);
  ASSERT_TRUE(updated) << updated.error();
  EXPECT_EQ(read_file(clone / "docs" / "new.md"), "# New\n");
  EXPECT_EQ(read_file(clone / "README.md"), "# Read me\n\nFirst words.\n");
  EXPECT_EQ(read_file(clone / "docs" / "guide.md"), "# Guide\n\nHow to start.\n");
  EXPECT_TRUE(log.contains("info Fetching updates for existing repository repo-1"));
  EXPECT_TRUE(log.contains("debug Fetching from origin for repo repo-1"));
  EXPECT_TRUE(log.contains("debug Fetch successful for repo repo-1"));
  EXPECT_TRUE(log.contains("info Successfully updated repo repo-1"));
  // The commit hash differs from run to run, so only the line's prefix is looked for.
  EXPECT_NE(log.text().find("debug Resetting repo repo-1 to FETCH_HEAD commit "), std::string::npos);
}

TEST_P(OverTransport, FailedCloneLeavesNoDirectory) {
  Served served(GetParam());
  const fs::path clone = served.clone_dir();
  LogCapture log;

  // missing.git does not exist on the server, so the clone fails after creating its target.
  auto cloned = clone_or_update_repo_blocking("repo-1", served.url("missing.git"), clone, false);
  ASSERT_FALSE(cloned);
  EXPECT_TRUE(cloned.error().starts_with("Failed to clone repo repo-1: ")) << cloned.error();
  // The clone created the directory, so the failure must remove it.
  EXPECT_FALSE(fs::exists(clone));
  // The error is logged with the same text it returns, as no credentials appear in it.
  EXPECT_TRUE(log.contains("error " + cloned.error()));
}

TEST_P(OverTransport, ValidatesAReachableRepository) {
  Served served(GetParam());
  LogCapture log;
  auto reached = connect_remote_blocking(served.url());
  ASSERT_TRUE(reached) << reached.error();
  EXPECT_TRUE(log.contains("debug Attempting to connect to remote: " + served.url()));
  EXPECT_TRUE(log.contains("info Successfully connected to remote: " + served.url()));
  // Nobody asked for a password, so the callback never ran.
  EXPECT_EQ(log.text().find("Credentials callback invoked"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Git, OverTransport,
                         ::testing::Values(Transport::File, Transport::GitDaemon,
                                           Transport::SmartHttp),
                         [](const auto& info) {
                           // The names become suffixes of each test's name.
                           switch (info.param) {
                             case Transport::File: return std::string("File");
                             case Transport::GitDaemon: return std::string("GitDaemon");
                             default: return std::string("SmartHttp");
                           }
                         });

// A password-protected HTTP remote: the callback hands libgit2 its default
// credential, which cannot answer Basic authentication, and the clone ends
// at once with libgit2's reason.
TEST(CloneJob, PasswordProtectedHttpEndsAtTheFirstRequest) {
  TempDir root;
  make_source_repo(root.path() / "served" / "docs.git");
  // A server that demands Basic authentication on every request.
  HttpGitServer server(root.path() / "served", root.path(), /*basic_auth=*/true);
  const fs::path clone = root.path() / "clone";
  LogCapture log;
  auto cloned = clone_or_update_repo_blocking("repo-1", server.url("docs.git"), clone, false);
  ASSERT_FALSE(cloned);
  // No code part follows the class, so the return code here is one code_name leaves unnamed.
  EXPECT_EQ(cloned.error(),
            "Failed to clone repo repo-1: could not find appropriate mechanism for credentials; "
            "class=Http (34)");
  EXPECT_FALSE(fs::exists(clone));
  // The callback ran exactly for the protected URL and saw plain username and password as the only
  // allowed type.
  EXPECT_TRUE(log.contains("debug Credentials callback invoked for URL: " + server.url("docs.git") +
                           ", Username: None, Allowed Types: CredentialType(USER_PASS_PLAINTEXT)"))
      << log.text();
}

// An empty bare remote makes the fetch succeed without FETCH_HEAD; the update must warn and
// succeed without resetting.
TEST(UpdateJob, NothingFetchedIsAWarningAndLeavesTheTreeAlone) {
  TempDir root;
  const fs::path empty = root.path() / "empty.git";
  sh("/usr/bin/git init -q --bare " + quote(empty));
  const fs::path clone = root.path() / "clone";
  sh("/usr/bin/git init -q " + quote(clone) + " && /usr/bin/git -C " + quote(clone) + " remote add origin " +
     quote("file://" + empty.string()));
  // An untracked file the skipped reset would otherwise have put at risk.
  write_file(clone / "kept.md", "kept\n");
  LogCapture log;

  auto updated = clone_or_update_repo_blocking("repo-1", "unused", clone, true);
  ASSERT_TRUE(updated) << updated.error();
  EXPECT_EQ(read_file(clone / "kept.md"), "kept\n");
  bool warned = false;
  // Checked by prefix and suffix because the middle holds libgit2's own text.
  for (const auto& line : log.lines())
    warned |= line.starts_with("warning Failed to find FETCH_HEAD ref after fetch in repo repo-1: ") &&
              line.ends_with(". Remote might be empty or fetch incomplete.");
  EXPECT_TRUE(warned) << log.text();
}

// prepare builds each bad target; expected_prefix takes the path because the first case's text
// quotes it.
struct BadTarget {
  const char* name;
  std::function<void(const fs::path&)> prepare;
  std::function<std::string(const fs::path&)> expected_prefix;
};

TEST(UpdateJob, RefusesTargetsItCannotUpdateAndLeavesThemUntouched) {
  // Each case fails at a later stage of the update: opening the repository, finding origin, then
  // fetching.
  const BadTarget cases[] = {
      {"not a repository", [](const fs::path& dir) { write_file(dir / "notes.md", "mine\n"); },
       [](const fs::path& dir) { return "Failed to open existing repository at '" + dir.string() + "': "; }},
      {"no origin",
       [](const fs::path& dir) {
         sh("/usr/bin/git init -q " + quote(dir));
         write_file(dir / "notes.md", "mine\n");
       },
       [](const fs::path&) { return std::string("Failed to find remote 'origin' in repo repo-1: "); }},
      {"origin pointing nowhere",
       [](const fs::path& dir) {
         sh("/usr/bin/git init -q " + quote(dir) + " && /usr/bin/git -C " + quote(dir) +
            " remote add origin file:///nonexistent/nowhere.git");
         write_file(dir / "notes.md", "mine\n");
       },
       [](const fs::path&) { return std::string("Failed to fetch updates for repo repo-1: "); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir root;
    const fs::path target = root.path() / "repo-1";
    // Created first so that each prepare step writes into an existing directory.
    fs::create_directories(target);
    c.prepare(target);
    LogCapture log;
    auto updated = clone_or_update_repo_blocking("repo-1", "unused", target, true);
    ASSERT_FALSE(updated);
    EXPECT_TRUE(updated.error().starts_with(c.expected_prefix(target))) << updated.error();
    EXPECT_TRUE(log.contains("error " + updated.error())) << log.text();
    // The file is unchanged, so no case wrote to the target before failing.
    EXPECT_EQ(read_file(target / "notes.md"), "mine\n");
  }
}

// Something can appear at the target between the look that chose the clone
// and the clone itself, such as another run's clone of the same repository.
// A clone that fails because of it removes nothing it did not create.
TEST(CloneJob, FailsOverATargetThatAppearedAndLeavesItAlone) {
  TempDir root;
  make_source_repo(root.path() / "served" / "docs.git");
  GitDaemon daemon(root.path() / "served");
  // Three things that can be at the target when the clone starts: a folder with a file, a plain
  // file, and a finished clone with a local file.
  const std::pair<const char*, std::function<void(const fs::path&)>> cases[] = {
      {"directory with a file", [](const fs::path& target) { write_file(target / "notes.md", "mine\n"); }},
      {"plain file", [](const fs::path& target) { write_file(target, "mine\n"); }},
      {"another clone",
       [&](const fs::path& target) {
         ASSERT_TRUE(clone_or_update_repo_blocking("repo-1", daemon.url("docs.git"), target, false));
         write_file(target / "notes.md", "mine\n");
       }},
  };
  for (const auto& [name, prepare] : cases) {
    SCOPED_TRACE(name);
    TempDir work;
    const fs::path target = work.path() / "repo-1";
    prepare(target);
    // In the plain-file case the target itself is the file to check.
    const fs::path notes = fs::is_directory(target) ? target / "notes.md" : target;
    // The target already exists, so the clone job did not create it and must leave it alone when
    // git_clone fails.
    auto cloned = clone_or_update_repo_blocking("repo-1", daemon.url("docs.git"), target, false);
    ASSERT_FALSE(cloned);
    EXPECT_TRUE(cloned.error().starts_with("Failed to clone repo repo-1: ")) << cloned.error();
    // An assertion, because reading a missing file would hide the real failure.
    ASSERT_TRUE(fs::exists(notes));
    EXPECT_EQ(read_file(notes), "mine\n");
  }
}

TEST(ValidateJob, ExplainsUrlsItCannotUse) {
  TempDir root;
  const std::string closed = "git://127.0.0.1:" + std::to_string(free_port()) + "/docs.git";
  struct Case {
    std::string url;
    std::string expected_prefix;
    bool warns;
  };
  // The empty URL fails when the remote is created, before any log line. The others fail at
  // connect and log a warning.
  const Case cases[] = {
      {"", "Invalid Git URL format or initial setup failed: ", false},
      {"not a git url", "Failed to validate repository 'not a git url'. Reason: ", true},
      {closed, "Failed to validate repository '" + closed + "'. Reason: ", true},
      {"file://" + (root.path() / "nothing-here").string(),
       "Failed to validate repository 'file://" + (root.path() / "nothing-here").string() +
           "'. Reason: ",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    LogCapture log;
    auto reached = connect_remote_blocking(c.url);
    ASSERT_FALSE(reached);
    EXPECT_TRUE(reached.error().starts_with(c.expected_prefix)) << reached.error();
    if (c.warns) {
      // The reason is whatever follows the prefix, and the warning must carry the same reason.
      const std::string reason = reached.error().substr(c.expected_prefix.size());
      EXPECT_TRUE(log.contains("warning Failed to connect to repository '" + c.url + "': " + reason))
          << log.text();
    } else {
      // The empty URL returns before the debug line, so nothing at all is logged.
      EXPECT_TRUE(log.lines().empty()) << log.text();
    }
  }
}

}  // namespace
}  // namespace vc::docs_repos
