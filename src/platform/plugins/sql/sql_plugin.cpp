/*
 * Serves the page's SQL commands over one shared set of connection pools, keyed by database URL.
 * load accepts a URL only when it names a bare file, opens a pool in the app configuration
 * directory, migrates it once with a leased connection, and only then stores it. select and
 * execute need a loaded URL; they parse their arguments and run on a leased connection off the
 * calling thread, while close drops pools. Builder collects migrations per URL, and build wraps
 * them in a Databases object shared by the plugin's init, which loads each URL under "preload",
 * and its call.
 */
#include "sql_plugin.h"

#include <fmt/format.h>

#include <cctype>
#include <filesystem>
#include <memory>
#include <mutex>

#include "authorizer.h"
#include "bridge.h"
#include "platform/ipc/args.h"
#include "platform/plugins/answer.h"

namespace vc::plugins::sql {
namespace {

using ipc::Json;
constexpr std::string_view kScheme = "sqlite:";

// The prefix match ignores case, so "FILE:x.db" is caught too; a name shorter than the prefix
// cannot match.
bool is_uri_name(std::string_view name) {
  constexpr std::string_view kUri = "file:";
  if (name.size() < kUri.size()) return false;
  for (std::size_t i = 0; i < kUri.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(name[i])) != kUri[i]) return false;
  return true;
}

// Pools by database URL, shared by every call of the plugin.
class Databases {
 public:
  explicit Databases(std::map<std::string, std::vector<Migration>> migrations)
      : migrations_(std::move(migrations)) {}

  // Opens the database of `url` in the configuration directory (creating
  // both when missing) and migrates it, once; later loads reuse the pool.
  Result<void, std::string> load(const ipc::AppHandle& app, const std::string& url) {
    std::lock_guard lock(mutex_);
    // A URL that is already loaded returns at once, so its migrations run only on the load that
    // opens it. The lock is held through opening and migrating, so a concurrent load of the same
    // URL waits and then finds the pool.
    if (pools_.contains(url)) return {};
    if (!url.starts_with(kScheme)) return fail(fmt::format("unsupported database URL {}", url));
    // The page names a file in the configuration directory, never a path
    // that could lead out of it.
    std::string name = url.substr(kScheme.size());
    // A name in SQLite's URI form would be opened as a literal file name.
    if (name.empty() || name == "." || name == ".." ||
        name.find_first_of(std::string_view("/\0", 2)) != std::string::npos || is_uri_name(name))
      return fail(fmt::format("invalid database URL {}: expected sqlite:<file name>", url));
    const std::string no_config_path = "No App config path was found!";
    if (!app.dirs) return fail(no_config_path);
    auto dir = app.dirs->base(paths::BaseDirectory::AppConfig);
    if (!dir) return fail(no_config_path);
    std::error_code error;
    std::filesystem::create_directories(*dir, error);
    if (error) return fail(std::string("Couldn't create app config dir"));
    auto pool = sqlite::Pool::open(*dir / name);
    if (!pool) return fail(fmt::format("{}: {}", url, pool.error().message));
    // Only URLs given migrations through Builder are migrated; any other URL is opened as it is.
    if (auto found = migrations_.find(url); found != migrations_.end()) {
      auto lease = (*pool)->acquire();
      if (!lease) return fail(fmt::format("{}: {}", url, lease.error().message));
      if (auto migrated = migrate(**lease, found->second); !migrated)
        return fail(fmt::format("{}: {}", url, migrated.error()));
    }
    // The pool is stored only after migration succeeds, so a failed load leaves no entry and the
    // next load tries again.
    pools_.emplace(url, std::move(*pool));
    return {};
  }

  Result<std::shared_ptr<sqlite::Pool>, std::string> pool(const std::string& url) {
    std::lock_guard lock(mutex_);
    // Returns a shared owner, so a pool closed in the meantime stays alive until the calls holding
    // it finish.
    if (auto found = pools_.find(url); found != pools_.end()) return found->second;
    return fail(fmt::format("database {} not loaded", url));
  }

  // Drops the pool of `url`, or every pool; its connections close once the
  // calls still using them are done.
  Result<void, std::string> close(const std::optional<std::string>& url) {
    std::lock_guard lock(mutex_);
    if (!url) {
      pools_.clear();
      return {};
    }
    // erase returns the number of entries removed; zero means the URL is not loaded.
    if (pools_.erase(*url) == 0) return fail(fmt::format("database {} not loaded", *url));
    return {};
  }

 private:
  const std::map<std::string, std::vector<Migration>> migrations_;
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<sqlite::Pool>> pools_;
};

struct QueryArgs {
  std::string db;
  std::string query;
  Json values;
};

Result<QueryArgs, std::string> query_args(const ipc::InvokeMessage& message) {
  auto db = ipc::extract<std::string>(message, "db");
  if (!db) return fail(std::move(db).error());
  auto query = ipc::extract<std::string>(message, "query");
  if (!query) return fail(std::move(query).error());
  auto values = ipc::extract<Json>(message, "values");
  if (!values) return fail(std::move(values).error());
  // All three keys are required, and values must be an array, even an empty one.
  if (!values->is_array())
    return fail(ipc::invalid_args_text("values", message.command(), "expected an array"));
  return QueryArgs{std::move(*db), std::move(*query), std::move(*values)};
}

// Runs `run` on a pooled connection of the call's database with the call's
// query and values, off the calling thread.
template <class Run>
void on_connection(const std::shared_ptr<Databases>& databases, ipc::InvokeMessage message,
                   Run run) {
  auto args = query_args(message);
  if (!args) return message.answer(ipc::Answer::failure_text(args.error()));
  using Outcome = std::invoke_result_t<Run, sqlite::Connection&, const std::string&, const Json&>;
  // The task holds the shared Databases while it waits to run, and it looks up the pool only when
  // it runs, so a close that comes in between makes it fail with "not loaded".
  answer_blocking(std::move(message), [databases, args = std::move(*args), run]() -> Outcome {
    auto pool = databases->pool(args.db);
    if (!pool) return fail(pool.error());
    auto lease = (*pool)->acquire();
    if (!lease) return fail(lease.error().message);
    // confine_page_sql is applied to every leased connection before the page's query runs on it.
    confine_page_sql(**lease);
    return run(**lease, args.query, args.values);
  });
}

Result<JsonText, std::string> select_rows(sqlite::Connection& db, const std::string& query,
                                          const Json& values, const ipc::InvokeMessage::ListPart& parts) {
  auto rows = select(db, query, values, parts);
  if (!rows) return fail(rows.error().message);
  return JsonText{std::move(*rows)};
}

Result<Json, std::string> execute_statements(sqlite::Connection& db, const std::string& query,
                                             const Json& values) {
  auto done = execute(db, query, values);
  if (!done) return fail(done.error().message);
  return Json{{"rowsAffected", done->rows_affected}, {"lastInsertId", done->last_insert_id}};
}

bool call(const std::shared_ptr<Databases>& databases, std::string_view command,
          ipc::InvokeMessage message) {
  if (command == "select") {
    // The list parts are taken before the message is moved into the task.
    auto parts = message.list_parts();
    on_connection(databases, std::move(message),
                  [parts = std::move(parts)](sqlite::Connection& db, const std::string& query, const Json& values) {
                    return select_rows(db, query, values, parts);
                  });
  } else if (command == "execute") {
    on_connection(databases, std::move(message), execute_statements);
  } else if (command == "load") {
    auto db = ipc::extract<std::string>(message, "db");
    // The comma operator sends the failure answer and then returns true, since the command was
    // handled.
    if (!db) return message.answer(ipc::Answer::failure_text(db.error())), true;
    auto app = message.app();
    // The app handle is copied out before the message is moved.
    answer_blocking(std::move(message), [databases, app, db = *db]() -> Result<Json, std::string> {
      if (auto loaded = databases->load(app, db); !loaded) return fail(loaded.error());
      return Json(db);
    });
  } else if (command == "close") {
    auto db = ipc::extract<std::optional<std::string>>(message, "db");
    if (!db) return message.answer(ipc::Answer::failure_text(db.error())), true;
    answer_blocking(std::move(message), [databases, db = *db]() -> Result<Json, std::string> {
      if (auto closed = databases->close(db); !closed) return fail(closed.error());
      return Json(true);
    });
  } else {
    // Any other command returns false without an answer.
    return false;
  }
  return true;
}

}  // namespace

Builder& Builder::add_migrations(std::string url, std::vector<Migration> migrations) {
  // Calls for the same URL append to its list rather than replace it.
  auto& list = migrations_[std::move(url)];
  list.insert(list.end(), std::make_move_iterator(migrations.begin()),
              std::make_move_iterator(migrations.end()));
  return *this;
}

Plugin Builder::build() {
  auto databases = std::make_shared<Databases>(std::move(migrations_));
  Plugin plugin;
  plugin.name = "sql";
  plugin.init = [databases](const ipc::AppHandle& app,
                            const Json& config) -> Result<void, std::string> {
    // A configuration that is not an object, or that has no "preload", preloads nothing.
    if (!config.is_object() || !config.contains("preload")) return {};
    const Json& preload = config["preload"];
    if (!preload.is_array()) return fail(std::string("\"preload\" must be a list of database URLs"));
    for (const auto& url : preload) {
      if (!url.is_string()) return fail(std::string("\"preload\" must be a list of database URLs"));
      // Loading stops at the first URL that fails, and the URLs loaded before it stay loaded.
      if (auto loaded = databases->load(app, url.get<std::string>()); !loaded) return loaded;
    }
    return {};
  };
  plugin.call = [databases](std::string_view command, ipc::InvokeMessage message,
                            const acl::Access&) { return call(databases, command, std::move(message)); };
  return plugin;
}

}  // namespace vc::plugins::sql
