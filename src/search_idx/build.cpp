#include "build.h"

#include <cctype>
#include <exception>
#include <system_error>

#include "log.h"
#include "markdown.h"
#include "paths.h"
#include "platform/runtime/runtime.h"
#include "text.h"
#include "platform/text/display.h"
#include "platform/text/utf8.h"
#include "walk.h"
#include "within.h"

namespace vc::search_idx {
namespace {

namespace fs = std::filesystem;

// The writer's memory budget bounds how much of the build SQLite keeps in its
// page cache before it writes pages out (a negative cache size counts KiB).
// SQLite writes on one thread, so there is no thread count to derive from it.
constexpr std::int64_t kWriterMemoryBudget = 52'428'800;
constexpr std::string_view kWriterCachePragma = "PRAGMA cache_size = -51200";
static_assert(kWriterMemoryBudget / 1024 == 51200);

IndexingError engine_error(const sqlite::Error& error) {
  return {IndexingError::Kind::SearchEngine, error.message};
}

bool is_markdown_file(const std::filesystem::path& entry) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(entry, error)) return false;
  std::string extension = text::lossy_utf8(entry.extension().string());
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension == ".md" || extension == ".mdx";
}

// `path` below `root`, compared component by component, or nothing when it
// does not lie under it.
std::optional<std::filesystem::path> relative_to(const std::filesystem::path& root,
                                                 const std::filesystem::path& path) {
  auto p = path.begin();
  for (const auto& part : root) {
    if (part.empty()) continue;  // a trailing separator of the root
    if (p == path.end() || *p != part) return std::nullopt;
    ++p;
  }
  std::filesystem::path rest;
  for (; p != path.end(); ++p) rest /= *p;
  return rest;
}

// The build's transaction: the writer lock is taken without waiting, so a
// second build fails at once instead of queueing behind the first.
Result<sqlite::Connection, IndexingError> begin_writing(const Index& index) {
  auto db = index.connect();
  if (!db) return db;
  if (auto cache = db->exec(kWriterCachePragma); !cache) return fail(engine_error(cache.error()));
  sqlite3_busy_timeout(db->raw(), 0);
  auto begin = db->exec("BEGIN IMMEDIATE");
  sqlite3_busy_timeout(db->raw(), static_cast<int>(sqlite::kBusyTimeout.count()));
  if (!begin) return fail(engine_error(begin.error()));
  return db;
}

// Empties the index inside the open transaction; re-creating the table is
// much faster than deleting every row. Returns how many documents it held.
Result<std::int64_t, IndexingError> delete_all(sqlite::Connection& db) {
  std::int64_t before = 0;
  {
    // Finished before the drop: SQLite refuses to drop a table being read.
    auto count = db.prepare("SELECT count(*) FROM documents");
    if (!count) return fail(engine_error(count.error()));
    auto row = count->step();
    if (!row) return fail(engine_error(row.error()));
    before = count->column_int(0);
  }
  if (auto dropped = db.exec("DROP TABLE documents"); !dropped) return fail(engine_error(dropped.error()));
  if (auto created = db.exec(kDocumentsDefinition); !created) return fail(engine_error(created.error()));
  return before;
}

class DocumentAdder {
 public:
  DocumentAdder(sqlite::Connection& db, sqlite::Statement insert, std::filesystem::path root)
      : db_(db), insert_(std::move(insert)), root_(std::move(root)) {}

  void add_file(const std::filesystem::path& entry) {
    if (aborted_ || !is_markdown_file(entry)) return;
    std::string stored_path;
    if (auto relative = relative_to(root_, entry)) {
      stored_path = text::display_path(*relative);
    } else {
      logger()->warn("Could not strip repo root prefix '{}' from path '{}'. Storing absolute path instead.",
                     text::display_path(root_), text::display_path(entry));
      stored_path = text::display_path(entry);
    }
    // The walk never enters linked directories; a linked file is read only
    // when it stays inside the clone.
    std::error_code error;
    auto text = fs::is_symlink(entry, error) && leads_outside(root_, entry)
                    ? Result<std::string, std::string>(fail(std::string(kOutsideRepository)))
                    : read_utf8_file(entry);
    if (!text) {
      logger()->warn("Failed to read file {}: {}", text::display_path(entry), text.error());
      return;
    }
    const std::string stem = entry.stem().string();
    MarkdownText doc = extract_markdown(*text, text::is_valid_utf8(stem) ? stem : "Untitled");
    if (auto added = insert(doc, stored_path); !added) {
      logger()->error("Failed to add document {}: {}", stored_path, added.error().message);
      // A full disk or an I/O error can make SQLite roll the whole build
      // back; every later add would then commit on its own, into the
      // previous documents.
      if (!db_.in_transaction()) aborted_ = added.error().message;
      return;
    }
    if (++count_ % 100 == 0) logger()->debug("Indexed {} files...", count_);
  }

  std::size_t count() const { return count_; }
  // The engine's reason when it rolled the build back during an add.
  const std::optional<std::string>& aborted() const { return aborted_; }

 private:
  Result<void, sqlite::Error> insert(MarkdownText& doc, const std::string& stored_path) {
    auto outcome = [&]() -> Result<void, sqlite::Error> {
      std::string path = stored_path;  // kept for the failure record
      for (auto [column, value] : {std::pair{1, &doc.title}, {2, &path}, {3, &doc.content}})
        if (auto bound = insert_.bind(column, std::move(*value)); !bound) return bound;
      if (auto stepped = insert_.step(); !stepped) return fail(stepped.error());
      return {};
    }();
    (void)insert_.reset();  // a failed step reports its error again here
    return outcome;
  }

  sqlite::Connection& db_;
  sqlite::Statement insert_;
  std::filesystem::path root_;
  std::size_t count_ = 0;
  std::optional<std::string> aborted_;
};

// Commits the build, or rolls it back so that readers keep the previous
// documents.
Result<void, IndexingError> commit_or_roll_back(sqlite::Connection& db, std::size_t count) {
  logger()->debug("Committing indexing changes...");
  auto committed = db.exec("COMMIT");
  if (committed) {
    // SQLite numbers no operations; the stamp counts this build's own: the
    // deletion of everything, then one per added document.
    const std::size_t operations = 1 + count;
    logger()->info("Indexing commit successful (opstamp: {}), {} files indexed.", operations, count);
    return {};
  }
  const std::string commit_error = committed.error().message;
  logger()->error("Failed to commit indexing changes: {}", commit_error);
  // Some failures (a full disk, an I/O error) make SQLite roll back on its
  // own; only a transaction still open needs it.
  if (db.in_transaction()) {
    if (auto rolled_back = db.exec("ROLLBACK"); !rolled_back) {
      logger()->error("Failed during rollback after commit error: {}", rolled_back.error().message);
      return fail(IndexingError{IndexingError::Kind::RollbackFailed, rolled_back.error().message});
    }
  }
  return fail(IndexingError{IndexingError::Kind::CommitFailed, commit_error});
}

}  // namespace

Result<std::size_t, IndexingError> index_markdown_files(const IndexHandle& index,
                                                        const std::filesystem::path& root,
                                                        const std::filesystem::path& start) {
  // Closing the connection on any early return rolls the transaction back
  // and releases the writer lock.
  auto db = begin_writing(*index);
  if (!db) return fail(std::move(db).error());

  logger()->info("Deleting all existing documents from index...");
  auto before = delete_all(*db);
  if (!before) return fail(std::move(before).error());
  logger()->debug("Deleted {} existing documents before indexing.", *before);

  auto insert = db->prepare("INSERT INTO documents (title, path, content) VALUES (?1, ?2, ?3)");
  if (!insert) return fail(engine_error(insert.error()));
  DocumentAdder adder(*db, std::move(*insert), root);
  // A start inside the clone that is a link out of it is not walked at all.
  if (relative_to(root, start) && leads_outside(root, start))
    log_skipped_entry(kOutsideRepository, start);
  else
    walk(start, [&adder](const std::filesystem::path& entry) { adder.add_file(entry); });

  // Nothing of this build is left to commit: the engine rolled it back.
  if (adder.aborted()) return fail(IndexingError{IndexingError::Kind::CommitFailed, *adder.aborted()});
  if (auto committed = commit_or_roll_back(*db, adder.count()); !committed)
    return fail(std::move(committed).error());
  return adder.count();
}

boost::asio::awaitable<Result<std::size_t, IndexingError>> index_repository(
    ipc::AppHandle app, std::string repo_id, std::string clone_dir,
    std::optional<std::string> start_dir) {
  auto log = logger();
  log->info("index_repository called for repo_id: {}, path: {}, start_dir: {}", repo_id, clone_dir,
            text::debug_optional(start_dir));
  const std::filesystem::path root(clone_dir);
  std::error_code error;
  if (!std::filesystem::is_directory(root, error)) {
    log->error("Repository path is not a directory: {}", clone_dir);
    co_return fail(IndexingError{IndexingError::Kind::RepoPathNotFound, clone_dir});
  }

  std::filesystem::path start = root;
  if (start_dir && !start_dir->empty()) {
    start = root / *start_dir;
    if (!std::filesystem::is_directory(start, error)) {
      log->error("Relative start directory does not exist or is not a directory: {}", text::display_path(start));
      co_return fail(IndexingError{IndexingError::Kind::StartDirNotFound, text::display_path(start)});
    }
    log->debug("Indexing will start from specific directory: {}", text::display_path(start));
  } else {
    log->debug("Indexing will start from repository root: {}", text::display_path(root));
  }

  auto index_dir = get_index_path(app, repo_id);
  if (!index_dir) {
    log->error("Failed to get index directory path for repo {}: {}", repo_id, index_dir.error().display());
    co_return fail(std::move(index_dir).error());
  }
  auto index = open_or_create_index(*index_dir);
  if (!index) {
    log->error("Failed to open/create index for repo {}: {}", repo_id, index.error().display());
    co_return fail(std::move(index).error());
  }

  auto job = runtime::run_blocking([index = *index, root, start] { return index_markdown_files(index, root, start); });
  auto built = co_await std::move(job);
  if (!built) {
    log->error("Indexing task panicked for repo {}: {}", repo_id, built.error().text);
    co_return fail(IndexingError{IndexingError::Kind::TaskJoin, std::move(built).error().text});
  }
  if (!*built) {
    log->error("Indexing failed internally for repo {}: {}", repo_id, built->error().display());
    co_return fail(std::move(*built).error());
  }
  log->info("Successfully indexed {} documents for repo {}", **built, repo_id);
  co_return **built;
}

}  // namespace vc::search_idx
