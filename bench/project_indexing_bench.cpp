// One measured step of the project indexing benchmark per run, so that each
// step's peak memory is its own. bench/project_indexing alternates the steps
// and takes the medians.
//
//   project_indexing_bench schema <db> <folder>   fresh database with the folder's row
//   project_indexing_bench index <folder>         index_files into $XDG_CONFIG_HOME's database
//   project_indexing_bench walk <folder>          the walk alone
//   project_indexing_bench floor <db> <folder>    bare inserts of the folder's rows
//   project_indexing_bench lock-watch <db>        the longest write-lock hold on <db>
//                                                 until standard input ends
//
// The first four print "seconds=S rows=N", lock-watch "longest_hold=S holds=N". The floor walks the folder before its clock
// starts, so that it inserts the very rows index_files stores: values of
// another shape (names in ascending order, say) would fill the name and
// extension indexes far more cheaply than a real tree does.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "platform/runtime/runtime.h"
#include "platform/sqlite/sqlite.h"
#include "project_files_indexing/file_rows.h"
#include "project_files_indexing/index_files.h"

namespace {

namespace fs = std::filesystem;
namespace pfi = vc::project_files_indexing;
using Clock = std::chrono::steady_clock;

int usage() {
  std::fprintf(stderr, "usage: project_indexing_bench schema|index|walk|floor ...\n");
  return 2;
}

void report(Clock::time_point start, std::size_t rows) {
  std::printf("seconds=%.6f rows=%zu\n", std::chrono::duration<double>(Clock::now() - start).count(), rows);
}

int make_schema(const fs::path& db_file, const std::string& folder) {
  std::ifstream in(fs::path(VC_SOURCE_DIR) / "schema/0001_initialize_db_structure.sql", std::ios::binary);
  std::ostringstream schema;
  schema << in.rdbuf();
  auto db = vc::sqlite::Connection::open(db_file);
  if (!db || !db->exec(schema.str())) return 1;
  auto insert = db->prepare("INSERT INTO project_dirs (id, path, created_at) VALUES ('bench', ?, datetime('now'))");
  if (!insert || !insert->bind(1, folder) || !insert->step()) return 1;
  return 0;
}

int index(const std::string& folder) {
  vc::ipc::AppHandle app{std::make_shared<vc::paths::AppDirs>("com.vemora.chat")};
  std::promise<vc::Result<void, std::string>> done;
  auto outcome = done.get_future();
  auto start = Clock::now();
  vc::runtime::spawn([](vc::ipc::AppHandle app, std::string folder,
                        std::promise<vc::Result<void, std::string>>& done) -> boost::asio::awaitable<void> {
    done.set_value(co_await pfi::index_files(std::move(app), "bench", std::move(folder)));
  }(app, folder, done));
  auto result = outcome.get();
  if (!result) {
    std::fprintf(stderr, "index_files failed: %s\n", result.error().c_str());
    return 1;
  }
  auto db_file = *app.dirs->resolve(vc::paths::BaseDirectory::AppConfig, "vemora_chat.db");
  auto db = vc::sqlite::Connection::open(db_file, false);
  auto count = db->prepare("SELECT count(*) FROM project_dirs_files");
  (void)count->step();
  report(start, static_cast<std::size_t>(count->column_int(0)));
  return 0;
}

int walk(const std::string& folder) {
  auto start = Clock::now();
  auto rows = pfi::walk_project_dir(pfi::project_walk_config(folder), "bench", folder);
  report(start, rows.size());
  return 0;
}

// The statement index_files runs, on one connection in one transaction,
// with nothing around it.
int floor(const fs::path& db_file, const std::string& folder) {
  auto rows = pfi::walk_project_dir(pfi::project_walk_config(folder), "bench", folder);
  auto start = Clock::now();
  auto db = vc::sqlite::Connection::open(db_file, false);
  if (!db || !db->exec("BEGIN")) return 1;
  auto insert = db->prepare(
      "INSERT INTO project_dirs_files (id, project_dir_id, path, absolute_path, name, ext, is_dir, "
      "size_bytes, last_modified) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
  if (!insert) return 1;
  for (const auto& row : rows) {
    const vc::sqlite::Value values[] = {
        row.id,
        row.project_dir_id,
        row.path,
        row.absolute_path,
        row.name,
        row.ext ? vc::sqlite::Value(*row.ext) : vc::sqlite::Value(vc::sqlite::Null{}),
        std::int64_t{row.is_dir ? 1 : 0},
        row.size_bytes ? vc::sqlite::Value(*row.size_bytes) : vc::sqlite::Value(vc::sqlite::Null{}),
        row.last_modified,
    };
    for (int v = 0; v < 9; ++v)
      if (!insert->bind(v + 1, values[v])) return 1;
    if (!insert->step() || !insert->reset()) return 1;
  }
  if (!db->exec("COMMIT")) return 1;
  report(start, rows.size());
  return 0;
}

// SQLite's writer holds a POSIX lock on the reserved byte of the file from
// its first write to the end of its transaction; another process sees it
// with F_GETLK without taking anything, so the watch cannot delay the writer.
bool write_locked(int fd) {
  constexpr off_t kReservedByte = 0x40000001;
  struct flock probe{};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = kReservedByte;
  probe.l_len = 1;
  return fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
}

int lock_watch(const fs::path& db_file) {
  int fd = open(db_file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 1;
  std::atomic<bool> stop = false;
  std::thread until_eof([&] {
    char ignored[64];
    while (read(STDIN_FILENO, ignored, sizeof ignored) > 0) {
    }
    stop = true;
  });
  Clock::duration longest{};
  std::size_t holds = 0;
  std::optional<Clock::time_point> held_since;
  while (!stop) {
    bool locked = write_locked(fd);
    auto now = Clock::now();
    if (locked && !held_since) {
      held_since = now;
      ++holds;
    } else if (!locked && held_since) {
      longest = std::max(longest, now - *held_since);
      held_since.reset();
    }
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  until_eof.join();
  close(fd);
  std::printf("longest_hold=%.6f holds=%zu\n", std::chrono::duration<double>(longest).count(), holds);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  std::string mode = argv[1];
  if (mode == "schema" && argc == 4) return make_schema(argv[2], argv[3]);
  if (mode == "index") return index(argv[2]);
  if (mode == "walk") return walk(argv[2]);
  if (mode == "floor" && argc == 4) return floor(argv[2], argv[3]);
  if (mode == "lock-watch") return lock_watch(argv[2]);
  return usage();
}
