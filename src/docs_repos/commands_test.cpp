/*
 * Runs the three documentation-repository commands end to end against a real SQLite file, local
 * git servers and a temporary XDG tree. It checks what each command leaves behind: the row's
 * sequence of statuses (copied by a trigger into status_log), the clone and index directories, the
 * returned text and the log records. Each command body is spawned on the runtime's task pool and
 * its outcome comes back through a promise. Two small servers stand in for remotes that stall or
 * that answer with invalid UTF-8. Every test gets a fresh TempDir, schema and served source
 * repository from SetUp.
 */
#include "commands.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

#include <fmt/format.h>

#include <cstdlib>
#include <future>
#include <thread>
#include <vector>

#include "clone_path.h"
#include "interrupted_runs.h"
#include "log.h"
#include "platform/file_lock/file_lock.h"
#include "platform/runtime/runtime.h"
#include "platform/sqlite/sqlite.h"
#include "search_idx/log.h"
#include "testing/git_servers.h"

namespace vc::docs_repos {
namespace {

using namespace testing;
namespace asio = boost::asio;
using Outcome = Result<void, std::string>;

// Awaits the command to its end and hands the outcome to the promise, which outlives start's frame
// because it is shared.
asio::awaitable<void> deliver(asio::awaitable<Outcome> command,
                              std::shared_ptr<std::promise<Outcome>> done) {
  auto outcome = co_await std::move(command);
  done->set_value(std::move(outcome));
}

// Starts a command body on the task pool, as the bridge does.
std::future<Outcome> start(asio::awaitable<Outcome> command) {
  // Shared ownership is needed because start returns before the command finishes, so a promise on
  // its stack would be gone when deliver sets it.
  auto done = std::make_shared<std::promise<Outcome>>();
  auto answer = done->get_future();
  runtime::spawn(deliver(std::move(command), done));
  return answer;
}

// Blocks the calling thread on the future until the spawned command has delivered its outcome.
Outcome run(asio::awaitable<Outcome> command) { return start(std::move(command)).get(); }

// One row as the tests compare it. The fixture's rows() reads three columns by position, so a
// query may put any text first: the credentials test reads `url` into status.
struct Row {
  std::string status;
  std::optional<std::string> error_message;
  std::optional<std::string> last_indexed_at;
  bool operator==(const Row&) const = default;
};

// Lets gtest print a Row in failure messages, showing NULL for an absent column.
std::ostream& operator<<(std::ostream& out, const Row& row) {
  return out << "{" << row.status << ", " << row.error_message.value_or("NULL") << ", "
             << row.last_indexed_at.value_or("NULL") << "}";
}

// A server that accepts one connection and says nothing until released, so a
// test can look at the database while the git job waits on it.
class SilentServer {
 public:
  // Binding port 0 on loopback picks a free port before the thread starts, so url() is valid at
  // once. The thread accepts one peer, signals accepted_, then keeps the socket open without
  // writing until it is released.
  SilentServer() : acceptor_(io_, {asio::ip::make_address("127.0.0.1"), 0}) {
    thread_ = std::thread([this] {
      asio::ip::tcp::socket peer(io_);
      boost::system::error_code error;
      acceptor_.accept(peer, error);
      accepted_.set_value();
      released_.get_future().wait();
    });
  }
  // Releases first, so that the thread can leave its wait. If no client ever connected, the accept
  // is still blocking, so a throwaway connection to the server's own endpoint completes it before
  // join.
  ~SilentServer() {
    release();
    // A zero-length wait_for only checks whether the accept has already happened.
    if (accepted_future_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
      asio::ip::tcp::socket unblock(io_);
      boost::system::error_code ignored;
      unblock.connect(acceptor_.local_endpoint(), ignored);
    }
    thread_.join();
  }
  // The path is never read, since this server sends nothing.
  std::string url() const {
    return "git://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()) + "/docs.git";
  }
  // Returns once the client has connected, that is, once the git job is waiting on this server;
  // the test reads the row at that moment.
  void wait_for_client() { accepted_future_.wait(); }
  // The atomic exchange lets a test release early and the destructor release again, without a
  // second set_value, which would throw future_error.
  void release() {
    if (!released_once_.exchange(true)) released_.set_value();
  }

 private:
  // Declared before acceptor_, so it is built first; the acceptor's initializer uses it.
  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_;
  std::promise<void> accepted_;
  // Taken once at construction, because a promise hands out its future only once.
  std::future<void> accepted_future_ = accepted_.get_future();
  std::promise<void> released_;
  std::atomic<bool> released_once_{false};
  std::thread thread_;
};

// A git:// server that answers every request with one error packet whose
// text is not valid UTF-8, as a remote may send.
class InvalidUtf8ErrorServer {
 public:
  // Queues the first accept before io_.run starts on the thread, so run has pending work and does
  // not return at once.
  InvalidUtf8ErrorServer() : acceptor_(io_, {asio::ip::make_address("127.0.0.1"), 0}) {
    accept();
    thread_ = std::thread([this] { io_.run(); });
  }
  // stop makes run return even while an accept is pending, so join does not hang.
  ~InvalidUtf8ErrorServer() {
    io_.stop();
    thread_.join();
  }
  std::string url() const {
    return "git://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()) + "/docs.git";
  }

 private:
  // Every accepted connection gets the same packet, and accept then re-arms itself, so validation
  // and clone, which each connect, both get the error.
  void accept() {
    acceptor_.async_accept([this](boost::system::error_code error, asio::ip::tcp::socket peer) {
      if (error) return;
      // The request packet is not looked at: whatever was asked, this is the answer.
      static const std::string body = "ERR bad \xff\xfe bytes";
      // pkt-line framing: four hex digits giving the length including those four. The 16-byte body
      // gives 20, written "0014".
      static const std::string packet = fmt::format("{:04x}", body.size() + 4) + body;
      boost::system::error_code ignored;
      asio::write(peer, asio::buffer(packet), ignored);
      // Closing the sending side tells the client that the answer is complete, rather than leaving
      // it waiting for more bytes.
      peer.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
      accept();
    });
  }

  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_;
  std::thread thread_;
};

class DocsRepoCommands : public ::testing::Test {
 public:
  // The environment is set before the app's directories are made, so that config and data land
  // under the TempDir, where database_file and data_dir look for them.
  void SetUp() override {
    setenv("XDG_CONFIG_HOME", (root_.path() / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root_.path() / "data").c_str(), 1);
    app_.dirs = std::make_shared<paths::AppDirs>("com.vemora.chat");
    // The test creates the database and schema itself, because the command refuses to create a
    // missing file.
    fs::create_directories(database_file().parent_path());
    auto db = sqlite::Connection::open(database_file());
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->exec(read_file(fs::path(VC_SOURCE_DIR) / "schema" / "0001_initialize_db_structure.sql")));
    // Every write to a row, in order, as another connection will read it.
    ASSERT_TRUE(db->exec(
        "CREATE TABLE status_log (seq INTEGER PRIMARY KEY, status, error_message, last_indexed_at);"
        "CREATE TRIGGER log_status AFTER UPDATE ON docs_repos BEGIN "
        "INSERT INTO status_log (status, error_message, last_indexed_at) "
        "VALUES (NEW.status, NEW.error_message, NEW.last_indexed_at); END;"));
    // The tests below expect this repository to hold README.md and docs/guide.md, and expect two
    // documents to be indexed from it.
    make_source_repo(root_.path() / "served" / "docs.git");
    daemon_ = std::make_unique<GitDaemon>(root_.path() / "served");
  }

  // These paths restate where the commands put things under the XDG roots set in SetUp; the tests
  // assert against them directly.
  fs::path database_file() const { return root_.path() / "config" / "com.vemora.chat" / "vemora_chat.db"; }
  fs::path data_dir() const { return root_.path() / "data" / "com.vemora.chat"; }
  fs::path clone_dir(const std::string& id) const { return data_dir() / "docs_repos" / id; }
  fs::path index_dir(const std::string& id) const { return data_dir() / "docs_indices" / id; }
  std::string url() const { return daemon_->url("docs.git"); }

  // A fresh connection on each call, separate from the command's own pool, so it reads only what
  // another reader of the file would see.
  sqlite::Connection other_connection() const { return std::move(*sqlite::Connection::open(database_file())); }

  // Inserts a 'pending' row with a NULL dir. An ASSERT inside a void helper returns only from the
  // helper, so a failure here is recorded but does not stop the calling test.
  void insert_row(const std::string& id, const std::string& url) {
    auto db = other_connection();
    auto insert = db.prepare(
        "INSERT INTO docs_repos (id, url, dir, status, created_at) "
        "VALUES (?, ?, NULL, 'pending', datetime('now'))");
    ASSERT_TRUE(insert);
    ASSERT_TRUE(insert->bind(1, id));
    ASSERT_TRUE(insert->bind(2, url));
    ASSERT_TRUE(insert->step());
  }

  // Binds `id` to the first parameter when one is given. The loop runs while step yields a row.
  // Column 0 is read as required text; columns 1 and 2 are read as optional, so a NULL comes back
  // as nullopt.
  std::vector<Row> rows(const std::string& sql, const std::optional<std::string>& id = {}) const {
    auto db = other_connection();
    auto select = db.prepare(sql);
    EXPECT_TRUE(select);
    if (id) {
      EXPECT_TRUE(select->bind(1, *id));
    }
    std::vector<Row> out;
    while (*select->step())
      out.push_back({*select->column_text(0), select->column_text(1), select->column_text(2)});
    return out;
  }
  // Every UPDATE in seq order. The trigger fires only on UPDATE, so insert_row's 'pending' never
  // appears here.
  std::vector<Row> status_log() const {
    return rows("SELECT status, error_message, last_indexed_at FROM status_log ORDER BY seq");
  }
  // nullopt when the row is gone, which the deletion test relies on.
  std::optional<Row> current(const std::string& id) const {
    auto found = rows("SELECT status, error_message, last_indexed_at FROM docs_repos WHERE id = ?", id);
    return found.empty() ? std::nullopt : std::optional(found.front());
  }

  Outcome clone_and_index(const std::string& id, const std::string& url,
                          std::optional<std::string> dir = std::nullopt) {
    return run(clone_and_index_repository(app_, id, url, std::move(dir)));
  }

  // root_ comes first, so it is destroyed last: after the daemon that serves from inside it.
  TempDir root_;
  ipc::AppHandle app_;
  std::unique_ptr<GitDaemon> daemon_;
};

// Short name for NULL columns in the Row literals below.
const std::nullopt_t null = std::nullopt;

// A new row goes Cloning, Indexing, ready. The final status is written in lower case, and only
// that last write sets last_indexed_at.
TEST_F(DocsRepoCommands, NewRepositoryGoesThroughCloningIndexingReady) {
  insert_row("repo-1", url());
  LogCapture log;
  ASSERT_TRUE(clone_and_index("repo-1", url())) << log.text();

  auto log_rows = status_log();
  ASSERT_EQ(log_rows.size(), 3u);
  EXPECT_EQ(log_rows[0], (Row{"Cloning", null, null}));
  EXPECT_EQ(log_rows[1], (Row{"Indexing", null, null}));
  EXPECT_EQ(log_rows[2].status, "ready");
  EXPECT_EQ(log_rows[2].error_message, null);
  ASSERT_TRUE(log_rows[2].last_indexed_at);
  EXPECT_EQ(log_rows[2].last_indexed_at->size(), 19u);  // YYYY-MM-DD HH:MM:SS
  EXPECT_EQ(current("repo-1"), log_rows[2]);

  EXPECT_TRUE(fs::exists(clone_dir("repo-1") / "docs" / "guide.md"));
  EXPECT_TRUE(fs::is_directory(index_dir("repo-1")));
  const auto lines = log.lines();
  // The URL is logged as given because it carries no credentials; "None" is how the absent dir
  // prints.
  const std::vector<std::string> expected = {
      "info Clone/Index requested for Repo ID: repo-1, URL: " + url() + ", Subdir: None",
      "debug Target directory for repo repo-1: " + clone_dir("repo-1").string(),
      "info Created base docs repos directory: " + (data_dir() / "docs_repos").string(),
      "info Git operation successful for repo repo-1",
      "info Starting indexing for repo repo-1",
      "info Successfully indexed 2 documents for repo repo-1",
  };
  // Each expected line is searched for from where the previous one was found. The check fails if a
  // line is missing or comes before its predecessor, while other records may sit between them.
  auto at = lines.begin();
  for (const auto& line : expected) {
    at = std::find(at, lines.end(), line);
    EXPECT_NE(at, lines.end()) << "missing or out of order: " << line << "\n" << log.text();
  }
}

// The start directory "missing" does not exist, so the first run fails after cloning and keeps the
// clone. The rerun finds the clone, writes Fetching, and brings in the new commit.
TEST_F(DocsRepoCommands, RerunAfterAnErrorFetchesAndClearsTheMessage) {
  insert_row("repo-1", url());
  auto failed = clone_and_index("repo-1", url(), "missing");
  ASSERT_FALSE(failed);
  // error_message stores exactly the text the command returned.
  EXPECT_EQ(current("repo-1"), (Row{"Error", failed.error(), null}));
  EXPECT_TRUE(fs::exists(clone_dir("repo-1") / "README.md"));  // the clone stays

  commit_file(root_.path() / "served" / "docs.git", "later.md", "# Later\n");
  ASSERT_TRUE(clone_and_index("repo-1", url(), "docs"));
  auto log_rows = status_log();
  // Six writes: Cloning, Indexing and Error from the first run, then Fetching, Indexing and ready.
  // The Fetching row shows that the old error message is cleared.
  ASSERT_EQ(log_rows.size(), 6u);
  EXPECT_EQ(log_rows[0], (Row{"Cloning", null, null}));
  EXPECT_EQ(log_rows[1], (Row{"Indexing", null, null}));
  EXPECT_EQ(log_rows[2], (Row{"Error", failed.error(), null}));
  EXPECT_EQ(log_rows[3], (Row{"Fetching", null, null}));
  EXPECT_EQ(log_rows[4], (Row{"Indexing", null, null}));
  EXPECT_EQ(log_rows[5].status, "ready");
  EXPECT_TRUE(fs::exists(clone_dir("repo-1") / "later.md"));
}

// The status must be committed and visible to another connection while git is still running.
// SilentServer holds the git job at its connection while the test reads the row.
TEST_F(DocsRepoCommands, AnotherConnectionSeesTheStatusWhileGitRuns) {
  struct Case {
    const char* name;
    bool existing_clone;
    const char* status;
    const char* error_prefix;
  };
  const Case cases[] = {
      {"clone", false, "Cloning", "Failed to clone repo repo-1: "},
      {"update", true, "Fetching", "Failed to fetch updates for repo repo-1: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts without clones. The update case then makes an empty repository whose origin
    // is the silent server, so the command fetches instead of cloning.
    fs::remove_all(data_dir() / "docs_repos");
    SilentServer server;
    insert_row("repo-1", server.url());
    if (c.existing_clone)
      sh("/usr/bin/git init -q " + quote(clone_dir("repo-1")) + " && /usr/bin/git -C " + quote(clone_dir("repo-1")) +
         " remote add origin " + server.url());

    // Runs on another thread because run blocks. The reference capture holds because done.get()
    // below waits before this iteration's locals go.
    auto done = std::async(std::launch::async, [&] { return clone_and_index("repo-1", server.url()); });
    server.wait_for_client();
    EXPECT_EQ(current("repo-1"), (Row{c.status, null, null}));
    // Once released, the server closes without answering, so git fails with the case's prefix.
    server.release();

    auto outcome = done.get();
    ASSERT_FALSE(outcome);
    EXPECT_TRUE(outcome.error().starts_with(c.error_prefix)) << outcome.error();
    EXPECT_EQ(current("repo-1"), (Row{"Error", outcome.error(), null}));
    // A failed clone leaves no directory, a failed fetch keeps the existing one, and neither run
    // makes an index.
    EXPECT_EQ(fs::exists(clone_dir("repo-1")), c.existing_clone);
    EXPECT_FALSE(fs::exists(index_dir("repo-1")));
    auto db = other_connection();
    // Clears the rows and the log, so the next case counts only its own writes.
    ASSERT_TRUE(db.exec("DELETE FROM docs_repos; DELETE FROM status_log;"));
  }
}

// Each case fails at a different step. The returned text must equal the stored error_message, and
// the status log shows how far the run got.
TEST_F(DocsRepoCommands, FailuresAreStoredAndAnsweredWithTheSameText) {
  struct Case {
    const char* name;
    std::function<std::string(DocsRepoCommands&)> url;
    std::optional<std::string> dir;
    std::function<void(const fs::path&)> prepare_target;
    std::vector<std::string> statuses;
    std::function<std::string(const fs::path&)> expected_prefix;
    bool clone_remains;
  };
  const auto nothing = [](const fs::path&) {};
  const Case cases[] = {
      {"not a repository", [](auto& t) { return t.url(); }, std::nullopt,
       [](const fs::path& target) { write_file(target / "mine.txt", "mine\n"); },
       {"Fetching", "Error"},
       [](const fs::path& target) { return "Failed to open existing repository at '" + target.string() + "': "; },
       true},
      {"repository missing on the server", [](auto& t) { return t.daemon_->url("missing.git"); },
       std::nullopt, nothing, {"Cloning", "Error"},
       [](const fs::path&) { return std::string("Failed to clone repo repo-1: "); }, false},
      {"not a git URL", [](auto&) { return std::string("not a git url"); }, std::nullopt, nothing,
       {"Cloning", "Error"},
       [](const fs::path&) { return std::string("Failed to clone repo repo-1: unsupported URL protocol; class=Net (12)"); },
       false},
      {"nobody listening", [](auto&) { return "git://127.0.0.1:" + std::to_string(free_port()) + "/docs.git"; },
       std::nullopt, nothing, {"Cloning", "Error"},
       [](const fs::path&) { return std::string("Failed to clone repo repo-1: failed to connect to 127.0.0.1: "); },
       false},
      {"start directory missing", [](auto& t) { return t.url(); }, "no/such/dir", nothing,
       {"Cloning", "Indexing", "Error"},
       [](const fs::path& target) { return "Specified relative start directory not found: " + (target / "no/such/dir").string(); },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Removing the whole data directory makes each case start with no clone and no index.
    fs::remove_all(data_dir());
    const fs::path target = clone_dir("repo-1");
    // Only a case expected to start with Fetching gets a ready-made target: a plain folder with a
    // user's file, which is not a repository.
    if (c.prepare_target != nullptr && c.statuses.front() == "Fetching") {
      fs::create_directories(target);
      c.prepare_target(target);
    }
    const std::string url = c.url(*this);
    insert_row("repo-1", url);
    LogCapture log;
    auto outcome = clone_and_index("repo-1", url, c.dir);
    ASSERT_FALSE(outcome);
    EXPECT_TRUE(outcome.error().starts_with(c.expected_prefix(target))) << outcome.error();
    std::vector<std::string> statuses;
    for (const auto& row : status_log()) statuses.push_back(row.status);
    EXPECT_EQ(statuses, c.statuses);
    EXPECT_EQ(current("repo-1"), (Row{"Error", outcome.error(), null}));
    EXPECT_EQ(fs::exists(target), c.clone_remains);
    // The user's file in the existing folder must survive the failed open.
    if (c.statuses.front() == "Fetching") {
      EXPECT_EQ(read_file(target / "mine.txt"), "mine\n");
    }
    auto db = other_connection();
    ASSERT_TRUE(db.exec("DELETE FROM docs_repos; DELETE FROM status_log;"));
  }
}

// A run that ended with the app left its row running and its folders half
// written: the next start ends the row as an error, clears the folders, and
// the next run succeeds. A run another instance still holds is left alone.
TEST_F(DocsRepoCommands, RunsEndedWithTheAppBecomeErrorsAndRunAgainFromNothing) {
  // A completed run comes first, so that a 'ready' row with a real clone exists to show that
  // marking leaves it alone.
  ASSERT_TRUE(clone_and_index("ready-before", url()));
  const struct {
    const char* id;
    const char* status;
  } rows_before[] = {{"indexing", "Indexing"}, {"cloning", "Cloning"}, {"elsewhere", "Fetching"},
                     {"ready-before", "ready"}, {"failed-before", "Error"}};
  auto db = other_connection();
  for (const auto& row : rows_before) {
    // Suffixing the id keeps each inserted row's URL distinct; ready-before already has its row
    // from the run above.
    if (std::string(row.id) != "ready-before") insert_row(row.id, url() + "?" + row.id);
    auto set = db.prepare("UPDATE docs_repos SET status = ?1 WHERE id = ?2");
    ASSERT_TRUE(set && set->bind(1, std::string(row.status)) && set->bind(2, std::string(row.id)) && set->step());
  }
  // What a killed clone leaves: a repository without its objects, and an
  // index file that is no database.
  for (const std::string id : {"indexing", "cloning", "elsewhere"}) {
    write_file(clone_dir(id) / ".git" / "HEAD", "ref: refs/heads/main\n");
    write_file(index_dir(id) / "index.sqlite3", "half written");
  }
  // Holding the run lock, as another live instance would, makes 'elsewhere' a run still in
  // progress, so marking must skip it despite its running status.
  auto other_instance = file_lock::FileLock::acquire(run_lock_file(clone_dir("elsewhere")),
                                                     file_lock::FileLock::Wait::No);
  ASSERT_TRUE(other_instance && *other_instance);
  const auto ready_before = current("ready-before");
  const Row failed_before{"Error", null, null};

  // Expected to end as Error only the rows whose status shows a run and whose lock is free. It
  // returns their leftover folders for removal: two here, one for each interrupted row.
  auto leftovers = mark_interrupted_runs(app_);
  const Row interrupted{"Error", std::string(kInterruptedRunText), null};
  EXPECT_EQ(current("indexing"), interrupted);
  EXPECT_EQ(current("cloning"), interrupted);
  EXPECT_EQ(current("elsewhere"), (Row{"Fetching", null, null}));
  // Rows that ended are untouched: ready keeps its timestamp, and Error keeps its NULL message.
  EXPECT_EQ(current("ready-before"), ready_before);
  EXPECT_EQ(current("failed-before"), failed_before);
  EXPECT_EQ(leftovers.size(), 2u);

  // Removal is a separate blocking step after marking. 'elsewhere' is not in the list, so its
  // half-written files stay.
  remove_leftovers_blocking(std::move(leftovers));
  for (const std::string id : {"indexing", "cloning"}) {
    EXPECT_FALSE(fs::exists(clone_dir(id))) << id;
    EXPECT_FALSE(fs::exists(index_dir(id))) << id;
  }
  EXPECT_TRUE(fs::exists(clone_dir("elsewhere") / ".git" / "HEAD"));
  EXPECT_TRUE(fs::exists(index_dir("elsewhere") / "index.sqlite3"));
  EXPECT_TRUE(fs::exists(clone_dir("ready-before") / "README.md"));

  // With clone and index removed, each rerun starts from nothing and reaches ready.
  for (const std::string id : {"indexing", "cloning"}) {
    auto again = clone_and_index(id, url());
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(current(id)->status, "ready");
    EXPECT_TRUE(fs::exists(clone_dir(id) / "docs" / "guide.md"));
  }
  // A second start finds nothing more to do.
  EXPECT_TRUE(mark_interrupted_runs(app_).empty());
}

// A start without the database file finds nothing and must not create the file.
TEST_F(DocsRepoCommands, NoDatabaseMeansNoInterruptedRunsAndNoNewFile) {
  fs::remove(database_file());
  EXPECT_TRUE(mark_interrupted_runs(app_).empty());
  EXPECT_FALSE(fs::exists(database_file()));
}

// The trigger deletes the row as soon as Indexing is written, so the later ready write updates no
// row. The command still succeeds and leaves both the clone and the index.
TEST_F(DocsRepoCommands, ARowDeletedDuringTheRunChangesNothing) {
  insert_row("repo-1", url());
  auto db = other_connection();
  ASSERT_TRUE(db.exec(
      "CREATE TRIGGER delete_while_indexing AFTER UPDATE OF status ON docs_repos "
      "WHEN NEW.status = 'Indexing' BEGIN DELETE FROM docs_repos WHERE id = NEW.id; END;"));
  ASSERT_TRUE(clone_and_index("repo-1", url()));
  EXPECT_EQ(current("repo-1"), std::nullopt);
  EXPECT_TRUE(fs::exists(clone_dir("repo-1") / "README.md"));
  EXPECT_TRUE(fs::is_directory(index_dir("repo-1")));

  // Without any row at all the run is the same.
  ASSERT_TRUE(clone_and_index("repo-2", url()));
  EXPECT_TRUE(fs::is_directory(index_dir("repo-2")));
}

// Each id is refused before the database is opened or any path is built. The only log record is
// the request line, the 'keep' directories survive, and no status is written.
TEST_F(DocsRepoCommands, UnusableIdsAreRefusedBeforeAnyPathIsBuilt) {
  fs::create_directories(data_dir() / "docs_repos" / "keep");
  fs::create_directories(data_dir() / "docs_indices" / "keep");
  // Covers dot names, separators of either kind, a drive-like prefix, an escape into 'keep', the
  // empty id, a space and a non-ASCII letter.
  for (const std::string id : {"..", ".", "", "a/b", "a\\b", "c:", "../keep", "a b", "é"}) {
    SCOPED_TRACE(id);
    // Both loggers are captured, so a record from the index side would show up as well.
    LogCapture log({kLoggerName, search_idx::kLoggerName});
    auto cloned = clone_and_index(id, url());
    ASSERT_FALSE(cloned);
    EXPECT_EQ(cloned.error(), "Invalid Path: " + id);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"info Clone/Index requested for Repo ID: " + id +
                                                     ", URL: " + url() + ", Subdir: None"}));
    // Deletion checks the id the same way and answers with the same text.
    auto deleted = run(delete_docs_repo(app_, id));
    ASSERT_FALSE(deleted);
    EXPECT_EQ(deleted.error(), "Invalid Path: " + id);
  }
  EXPECT_TRUE(fs::is_directory(data_dir() / "docs_repos" / "keep"));
  EXPECT_TRUE(fs::is_directory(data_dir() / "docs_indices" / "keep"));
  EXPECT_TRUE(status_log().empty());
}

// The database is opened, with create off, before the base directory is made. So a missing file
// fails with the connect text and leaves neither the file nor docs_repos behind.
TEST_F(DocsRepoCommands, MissingDatabaseIsNotCreated) {
  fs::remove(database_file());
  auto outcome = clone_and_index("repo-1", url());
  ASSERT_FALSE(outcome);
  EXPECT_TRUE(outcome.error().starts_with("Failed to connect to database: ")) << outcome.error();
  EXPECT_FALSE(fs::exists(database_file()));
  EXPECT_FALSE(fs::exists(data_dir() / "docs_repos"));
}

// Deleting an id with nothing on disk still succeeds. The records of both loggers come in exactly
// this order: the clone directory first, then the index.
TEST_F(DocsRepoCommands, DeletionOfNothingWritesItsRecordsInOrder) {
  LogCapture log({kLoggerName, search_idx::kLoggerName});
  ASSERT_TRUE(run(delete_docs_repo(app_, "repo-1")));
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{
                "info Attempting to delete docs repo with id: repo-1",
                "debug Target repository directory for deletion: " + clone_dir("repo-1").string(),
                "info Successfully deleted repository directory (or it didn't exist) for id: repo-1",
                "info Attempting to delete index for repo_id: repo-1",
                "debug Target index directory for deletion: " + index_dir("repo-1").string(),
                "info Successfully deleted index directory (or it didn't exist) for repo_id: repo-1",
                "info Successfully deleted search index (or it didn't exist) for id: repo-1",
                "info Successfully completed deletion process for docs repo id: repo-1"}));
}

// Only repo-1's clone and index go; repo-2 must stay whole.
TEST_F(DocsRepoCommands, DeletionRemovesCloneThenIndexAndNothingElse) {
  ASSERT_TRUE(clone_and_index("repo-1", url()));
  ASSERT_TRUE(clone_and_index("repo-2", url()));
  LogCapture log({kLoggerName, search_idx::kLoggerName});
  ASSERT_TRUE(run(delete_docs_repo(app_, "repo-1")));
  EXPECT_FALSE(fs::exists(clone_dir("repo-1")));
  EXPECT_FALSE(fs::exists(index_dir("repo-1")));
  EXPECT_TRUE(fs::exists(clone_dir("repo-2") / "README.md"));
  EXPECT_TRUE(fs::is_directory(index_dir("repo-2")));
  const auto lines = log.lines();
  auto clone_record = std::find(lines.begin(), lines.end(),
                                "info Deleting repository directory: " + clone_dir("repo-1").string());
  auto index_record = std::find(lines.begin(), lines.end(),
                                "info Deleting index directory: " + index_dir("repo-1").string());
  ASSERT_NE(clone_record, lines.end()) << log.text();
  ASSERT_NE(index_record, lines.end()) << log.text();
  // Both iterators point into the same vector, so they compare by position: the clone's deletion
  // is logged first.
  EXPECT_LT(clone_record, index_record);
  // Deleting again finds nothing and still succeeds.
  EXPECT_TRUE(run(delete_docs_repo(app_, "repo-1")));
}

// A served repository validates with a start record and a success record; a missing one fails with
// the URL and the job's reason.
TEST_F(DocsRepoCommands, ValidationAnswersNothingOrTheJobsText) {
  LogCapture log;
  ASSERT_TRUE(run(validate_git_repo_url(url())));
  EXPECT_EQ(log.lines().front(), "info Attempting to validate git repo URL: " + url());
  EXPECT_EQ(log.lines().back(), "info Validation successful for URL: " + url());

  const std::string missing = daemon_->url("missing.git");
  auto refused = run(validate_git_repo_url(missing));
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("Failed to validate repository '" + missing + "'. Reason: "))
      << refused.error();
}

// Credentials typed into the URL reach git but no log record, whether the
// server takes them or not, whether libgit2 hands them back decoded (to the
// credentials callback) or quotes them in its own error text.
TEST_F(DocsRepoCommands, CredentialsInTheUrlStayOutOfTheLog) {
  // basic_auth makes the server check the user and password carried in the URL.
  HttpGitServer server(root_.path() / "served", root_.path(), /*basic_auth=*/true);
  const std::string plain = server.url("docs.git");
  const std::string scheme = "http://";
  ASSERT_TRUE(plain.starts_with(scheme));
  // The URL without its scheme, so that user info can be spliced in front of it.
  const std::string host = plain.substr(scheme.size());
  // A port libgit2 refuses: its "malformed URL" text quotes the whole URL.
  const std::string bad_port_host = "127.0.0.1:99999/git/docs.git";
  struct Case {
    const char* user_info;
    std::vector<std::string> secrets;
    // The user-info part as the log must print it: only the password, or a lone token, becomes
    // ***.
    const char* shown;
    bool accepted;
    // When set, the URL uses a port libgit2 rejects, so the secret can leak only through its error
    // text.
    bool bad_port = false;
  };
  // Percent-encoded cases list encoded and decoded pieces, because the secret must appear in
  // neither form. "t0k" covers both "t0k%2Fen" and "t0k/en".
  const Case cases[] = {
      {"tester:secret", {"secret"}, "tester:***", true},
      {"tester:wrong-pass", {"wrong-pass"}, "tester:***", false},
      {"ghp_t0ken", {"ghp_t0ken"}, "***", false},
      {"tester:se%2Fcr%3Fe%23t%20x", {"se%2Fcr", "se/cr", "e#t x"}, "tester:***", false},
      {"t0k%2Fen", {"t0k"}, "***", false},
      {"tester:se/cr#et", {"se/cr#et"}, "tester:***", false},
      {"tester:it's", {"it's"}, "tester:***", false, true},
      {"tester:hunter2", {"hunter2"}, "tester:***", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.user_info);
    fs::remove_all(data_dir());
    const std::string rest = c.bad_port ? bad_port_host : host;
    const std::string url = scheme + c.user_info + "@" + rest;
    const std::string shown = scheme + c.shown + "@" + rest;
    insert_row("repo-1", url);
    LogCapture log({kLoggerName, search_idx::kLoggerName});
    // Only the right password is accepted. Both commands run, so that each one's records are
    // checked for leaks.
    EXPECT_EQ(bool(run(validate_git_repo_url(url))), c.accepted);
    EXPECT_EQ(bool(clone_and_index("repo-1", url)), c.accepted);
    for (const auto& secret : c.secrets)
      EXPECT_EQ(log.text().find(secret), std::string::npos) << secret << "\n" << log.text();
    EXPECT_TRUE(log.contains("info Clone/Index requested for Repo ID: repo-1, URL: " + shown +
                             ", Subdir: None"))
        << log.text();
    EXPECT_TRUE(log.contains("info Cloning repository repo-1 from " + shown)) << log.text();
    // Reads the stored url into the Row's status field, to show that the row keeps the URL as
    // typed, credentials included.
    auto stored = rows("SELECT url, NULL, NULL FROM docs_repos WHERE id = ?", "repo-1");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored.front().status, url);
    auto db = other_connection();
    ASSERT_TRUE(db.exec("DELETE FROM docs_repos; DELETE FROM status_log;"));
  }
}

TEST_F(DocsRepoCommands, ARemoteErrorInInvalidUtf8IsAnsweredAndStoredAsValidText) {
  InvalidUtf8ErrorServer server;
  // The text both commands must give: the remote's message with each invalid byte replaced by
  // U+FFFD, plus libgit2's class suffix.
  const std::string reason = "remote error: bad \uFFFD\uFFFD bytes; class=Net (12)";
  insert_row("repo-1", server.url());
  // Bounded, so that a command that never answers fails here instead of hanging.
  auto settled = [](auto command) {
    // Runs on its own thread, so that the wait below can report a command still unanswered after
    // 30 seconds.
    auto answer = std::async(std::launch::async, [&] { return run(std::move(command)); });
    EXPECT_EQ(answer.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    return answer.get();
  };

  auto validated = settled(validate_git_repo_url(server.url()));
  ASSERT_FALSE(validated);
  EXPECT_EQ(validated.error(), "Failed to validate repository '" + server.url() + "'. Reason: " + reason);

  auto cloned = settled(clone_and_index_repository(app_, "repo-1", server.url(), std::nullopt));
  ASSERT_FALSE(cloned);
  EXPECT_EQ(cloned.error(), "Failed to clone repo repo-1: " + reason);
  EXPECT_EQ(current("repo-1"), (Row{"Error", cloned.error(), null}));
  // A clone refused at the remote's first answer leaves no directory.
  EXPECT_FALSE(fs::exists(clone_dir("repo-1")));
}

// While the page holds the database's write lock, status writes wait for it
// without holding the task workers: every worker's worth of commands waits,
// another task still runs at once, and all writes land once the lock goes.
TEST_F(DocsRepoCommands, StatusWritesWaitingForTheLockLeaveTheTaskWorkersFree) {
  // One command per task worker, so all the workers would be stuck if a status write held its
  // worker while it waited for the lock.
  const std::size_t runs = runtime::worker_count();
  // Row URLs are unique; the command is handed the served one.
  for (std::size_t i = 0; i < runs; ++i)
    insert_row("repo-" + std::to_string(i), url() + "?row=" + std::to_string(i));
  auto page = other_connection();
  // BEGIN IMMEDIATE takes SQLite's write lock at once, so every status write from the commands
  // must wait for the COMMIT below.
  ASSERT_TRUE(page.exec("BEGIN IMMEDIATE"));

  LogCapture log;
  std::vector<std::future<Outcome>> commands;
  for (std::size_t i = 0; i < runs; ++i)
    commands.push_back(
        start(clone_and_index_repository(app_, "repo-" + std::to_string(i), url(), std::nullopt)));
  // Queued behind all of them, so it needs a worker they left free.
  auto other_task = run([]() -> asio::awaitable<Outcome> { co_return Outcome{}; }());
  // This answering while the lock is still held shows that a worker was free.
  EXPECT_TRUE(other_task);
  // No status write gave up while the lock was held.
  EXPECT_EQ(log.text().find("Failed to update repo"), std::string::npos) << log.text();
  // Releasing the lock lets the waiting writes land, and each command then goes on to ready.
  ASSERT_TRUE(page.exec("COMMIT"));

  for (std::size_t i = 0; i < runs; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(commands[i].get());
    EXPECT_EQ(current("repo-" + std::to_string(i))->status, "ready");
  }
  EXPECT_EQ(log.text().find("Failed to update repo"), std::string::npos) << log.text();
}

}  // namespace
}  // namespace vc::docs_repos
