#include "index_files.h"

#include <filesystem>
#include <thread>
#include <vector>

#include "file_rows.h"
#include "replace_rows.h"
#include "row_handoff.h"
#include "platform/runtime/own_thread.h"
#include "platform/runtime/runtime.h"
#include "platform/sqlite/sqlite.h"
#include "platform/text/utf8.h"
#include "shared_runs.h"

namespace vc::project_files_indexing {
namespace {

// Rows travel from the walk to the writer in batches of this many, with at
// most this many batches waiting.
constexpr std::size_t kBatchRows = 4096;
constexpr std::size_t kBatchesWaiting = 4;

// Lets a walk that waits on a full handoff go once the writer is done with
// it, so that the walk's thread can be joined.
struct AbandonOnExit {
  RowHandoff& handoff;
  ~AbandonOnExit() { handoff.abandon(); }
};

// One run: the pool is opened first, so that a database that cannot be
// reached fails before the walk. The walk has a thread of its own and the
// writer stores its rows as they come, on the thread of the run, where
// SQLite's busy wait may sleep.
boost::asio::awaitable<Outcome> index_folder(std::filesystem::path db_path, std::string id, std::string path_str) {
  auto opening = runtime::run_blocking([db_path] { return sqlite::Pool::open(db_path, /*create=*/false); });
  auto opened = co_await std::move(opening);
  if (!opened || !*opened)
    co_return fail("Failed to connect to database: " + (opened ? opened->error().message : opened.error().text));
  auto pool = std::move(**opened);

  auto run = [pool = std::move(pool), config = project_walk_config(path_str), id, path_str]() mutable -> Outcome {
    RowHandoff handoff(kBatchesWaiting);
    std::exception_ptr walk_failure;
    Outcome outcome;
    {
      std::jthread walking([&] {
        try {
          handoff.close(walk_project_dir_in_batches(std::move(config), id, path_str, kBatchRows,
                                                    [&](FileRows&& rows) { return handoff.push(std::move(rows)); }));
        } catch (...) {
          walk_failure = std::current_exception();
          handoff.close(false);
        }
      });
      // Left before the walk is joined, however the writer ends.
      AbandonOnExit abandon_on_exit{handoff};
      outcome = replace_folder_rows(*pool, id, handoff);
    }
    // The pool is closed here, before the answer goes out.
    pool.reset();
    if (walk_failure) return fail(std::string(kWalkBrokeOff));
    return outcome;
  };
  auto running = runtime::run_on_own_thread(std::move(run));
  auto ran = co_await std::move(running);
  if (!ran) co_return fail(std::string(kWalkBrokeOff));
  co_return std::move(*ran);
}

// Runs for one folder of one database that overlap share one walk and one
// write: the page starts a run on every focus of the window.
SharedRuns<Outcome>& runs_in_flight() {
  static SharedRuns<Outcome> runs;
  return runs;
}

}  // namespace

boost::asio::awaitable<vc::Result<void, std::string>> index_files(vc::ipc::AppHandle app, std::string id,
                                                                  std::string path_str) {
  std::error_code not_examinable;
  if (!std::filesystem::is_directory(path_str, not_examinable))
    co_return fail("Provided path is not a valid directory: " + path_str);

  auto db_path = app.dirs->resolve(paths::BaseDirectory::AppConfig, "vemora_chat.db");
  if (!db_path) co_return fail("Failed to resolve database path: " + db_path.error());
  if (!text::is_valid_utf8(db_path->string())) co_return fail(std::string("Database path contains invalid UTF-8"));

  std::string key = db_path->string() + '\0' + id + '\0' + path_str;
  auto run = runs_in_flight().run(std::move(key), [db_path = std::move(*db_path), id, path_str] {
    return index_folder(db_path, id, path_str);
  });
  co_return co_await std::move(run);
}

}  // namespace vc::project_files_indexing
