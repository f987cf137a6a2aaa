/*
 * Tests the SQL plugin through the page's commands and, for row output, through the bridge
 * functions directly. Each test gets its own temporary configuration root, named by
 * XDG_CONFIG_HOME, so the app directories resolve inside it. Helpers send "execute" and "select"
 * calls and return the reply. The tests cover shared bridge cases read from a JSON file,
 * preloading with migration, error text, logging, JSON output and its parts, and refusals of bad
 * arguments and of page SQL that reaches files, settings or native pointers. They also cover
 * closing and files that cannot be opened.
 */
#include "sql_plugin.h"

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "bridge.h"
#include "platform/plugins/plugin_call_test.h"
#include "schema/schema.h"

namespace vc::plugins::sql {
namespace {

namespace fs = std::filesystem;
using ipc::Json;
using testing::Reply;

constexpr const char* kUrl = "sqlite:vemora_chat.db";

// A configuration directory of its own for every test.
class SqlPlugin : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = testing::make_temp_dir("vc_sql");
    // Setting XDG_CONFIG_HOME makes the app's configuration directory resolve under root_, and
    // config_dir_ mirrors that path so tests can inspect the disk.
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    app_.dirs = std::make_shared<paths::AppDirs>("com.vemora.chat");
    config_dir_ = root_ / "config" / "com.vemora.chat";
  }
  void TearDown() override { fs::remove_all(root_); }

  // A plugin with the app's single migration registered for kUrl.
  Plugin app_plugin() {
    return Builder()
        .add_migrations(kUrl, {Migration{1, "Initialize DB structure",
                                         schema::migration_1_sql(), MigrationKind::Up}})
        .build();
  }

  Reply call(const Plugin& plugin, const std::string& command, Json args) {
    return testing::call(plugin, app_, command, std::move(args));
  }

  Reply execute(const Plugin& plugin, const std::string& db, const std::string& query,
                Json values = Json::array()) {
    // values defaults to an empty array, because query_args requires the key to be an array.
    return call(plugin, "execute", {{"db", db}, {"query", query}, {"values", std::move(values)}});
  }

  Reply select(const Plugin& plugin, const std::string& db, const std::string& query,
               Json values = Json::array()) {
    return call(plugin, "select", {{"db", db}, {"query", query}, {"values", std::move(values)}});
  }

  fs::path root_, config_dir_;
  ipc::AppHandle app_;
};

Json read_json(const fs::path& file) {
  std::ifstream in(file);
  return Json::parse(in);
}

TEST_F(SqlPlugin, BridgeCasesHoldThroughThePageCommands) {
  // Each case gets a new database file named by its index, so no case sees another's rows, and the
  // shared setup runs first in each.
  Json file = read_json(VC_SOURCE_DIR "/src/platform/plugins/sql/bridge_cases.json");
  auto plugin = Builder().build();
  int n = 0;
  for (const auto& c : file["cases"]) {
    SCOPED_TRACE(c["name"].get<std::string>());
    std::string url = "sqlite:case_" + std::to_string(n++) + ".db";
    ASSERT_TRUE(call(plugin, "load", {{"db", url}}).ok);
    ASSERT_TRUE(execute(plugin, url, file["setup"]).ok);

    // A case either names the exact error text it expects or must succeed; a result, when present,
    // is compared in both paths.
    Reply done = execute(plugin, url, c["execute"], c["values"]);
    if (c.contains("error")) {
      EXPECT_FALSE(done.ok);
      EXPECT_EQ(done.value, c["error"]);
    } else {
      EXPECT_TRUE(done.ok) << done.value;
    }
    if (c.contains("result")) {
      EXPECT_EQ(done.value, c["result"]);
    }

    std::string column = c["stored"]["column"];
    Reply stored =
        select(plugin, url, "SELECT typeof(" + column + ") AS type, " + column + " AS value FROM t ORDER BY id");
    ASSERT_TRUE(stored.ok) << stored.value;
    Json pairs = Json::array();
    for (const auto& row : stored.value) pairs.push_back({row["type"], row["value"]});
    EXPECT_EQ(pairs, c["stored"]["rows"]);

    Reply selected = select(plugin, url, c["select"]["query"], c["select"]["values"]);
    ASSERT_TRUE(selected.ok) << selected.value;
    EXPECT_EQ(selected.value, c["select"]["rows"]);
  }
}

TEST_F(SqlPlugin, PreloadCreatesTheConfigDirectoryAndMigrates) {
  auto plugin = app_plugin();
  // Preload runs through init, which creates the configuration directory and the file and applies
  // the app migration.
  ASSERT_TRUE(plugin.init(app_, {{"preload", {kUrl}}}));
  EXPECT_TRUE(fs::is_regular_file(config_dir_ / "vemora_chat.db"));
  Reply tables = select(plugin, kUrl,
                        "SELECT count(*) AS n FROM sqlite_master WHERE type = 'table' AND name "
                        "NOT LIKE 'schema_%'");
  ASSERT_TRUE(tables.ok) << tables.value;
  // The query counts tables whose names do not start with schema_, so the bookkeeping table is
  // left out.
  EXPECT_EQ(tables.value, Json::parse(R"([{"n": 10}])"));
  // A second load of a URL that is already loaded answers with the URL and leaves the pool as it
  // is.
  EXPECT_EQ(call(plugin, "load", {{"db", kUrl}}).value, kUrl);
}

TEST_F(SqlPlugin, EveryConnectionEnforcesForeignKeys) {
  auto plugin = app_plugin();
  ASSERT_TRUE(plugin.init(app_, {{"preload", {kUrl}}}));
  // The chat names a project that does not exist, so the insert must fail on its foreign key over
  // the pooled connection.
  Reply orphan = execute(plugin, kUrl,
                         "INSERT INTO chats (id, project_id, name, system_message, created_at, "
                         "updated_at) VALUES ($1, $2, 'c', '', datetime('now'), datetime('now'))",
                         {"c1", "missing"});
  EXPECT_FALSE(orphan.ok);
  EXPECT_EQ(orphan.value, "FOREIGN KEY constraint failed");
}

TEST_F(SqlPlugin, SqlErrorIsTextAndTheConnectionStaysUsable) {
  auto plugin = Builder().build();
  ASSERT_TRUE(call(plugin, "load", {{"db", "sqlite:x.db"}}).ok);
  Reply bad = select(plugin, "sqlite:x.db", "SELEC 1");
  EXPECT_FALSE(bad.ok);
  // The SQLite error message is passed on as the reply's text, without a prefix.
  EXPECT_EQ(bad.value, "near \"SELEC\": syntax error");
  // A transaction the page left open does not leak into the next call.
  EXPECT_TRUE(execute(plugin, "sqlite:x.db", "BEGIN; CREATE TABLE a (x)").ok);
  // A bound query on the same pool still works, with $1 taking the first value.
  Reply fine = select(plugin, "sqlite:x.db", "SELECT $1 AS v", {"still here"});
  ASSERT_TRUE(fine.ok) << fine.value;
  EXPECT_EQ(fine.value, Json::parse(R"([{"v": "still here"}])"));
}

TEST_F(SqlPlugin, EveryStatementIsLoggedAtDebugWithoutItsValues) {
  spdlog::set_level(spdlog::level::debug);
  auto plugin = Builder().build();
  ASSERT_TRUE(call(plugin, "load", {{"db", "sqlite:log.db"}}).ok);
  ::testing::internal::CaptureStderr();
  // The statement text must appear in the log and the bound value must not.
  Reply done = execute(plugin, "sqlite:log.db", "CREATE TABLE k (v); INSERT INTO k VALUES ($1)",
                       {"bound-value-not-logged"});
  std::string logs = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(done.ok) << done.value;
  EXPECT_NE(logs.find("CREATE TABLE k (v);"), std::string::npos) << logs;
  // Each statement's log line carries its counts of rows affected and rows returned.
  EXPECT_NE(logs.find("INSERT INTO k VALUES ($1); rows affected: 1, rows returned: 0"),
            std::string::npos)
      << logs;
  EXPECT_EQ(logs.find("bound-value-not-logged"), std::string::npos) << logs;
}

TEST_F(SqlPlugin, ALongStatementIsLoggedInPartWithItsLength) {
  spdlog::set_level(spdlog::level::debug);
  auto plugin = Builder().build();
  ASSERT_TRUE(call(plugin, "load", {{"db", "sqlite:long.db"}}).ok);
  // The statement is the 8 bytes of "SELECT '", then 1,000,000 z's, then the 6 bytes of "' AS v",
  // which is 1,000,014 bytes, the length the log must report.
  const std::string statement = "SELECT '" + std::string(1'000'000, 'z') + "' AS v";
  ::testing::internal::CaptureStderr();
  Reply done = select(plugin, "sqlite:long.db", statement);
  std::string logs = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(done.ok);
  // The whole log stays under 2048 bytes, so the statement text must have been cut.
  EXPECT_LT(logs.size(), 2048u) << logs.size();
  EXPECT_NE(logs.find("SELECT 'zzz"), std::string::npos) << logs;
  EXPECT_NE(logs.find("(1000014 bytes); rows affected: 0, rows returned: 1"), std::string::npos) << logs;
}

// The rows' JSON text is written straight from the statement; it must read
// exactly as the JSON library would write the same rows, odd values included.
TEST_F(SqlPlugin, RowsReadAsTheJsonLibraryWritesThem) {
  // The connection is opened directly, without the plugin, so that sql::select's JSON text can be
  // compared with rows built through the JSON library.
  auto db = sqlite::Connection::open(root_ / "rows.db");
  ASSERT_TRUE(db) << db.error().message;
  ASSERT_TRUE(sql::execute(*db, "CREATE TABLE t (id INTEGER PRIMARY KEY, v)", Json::array()));
  const struct {
    const char* what;
    const char* value;  // an SQL expression
  } cases[] = {
      {"plain text", "'hello'"},
      {"empty text", "''"},
      {"quotes, backslashes and named controls", "'a\"b\\c' || char(8, 9, 10, 12, 13)"},
      {"other controls and DEL", "char(0, 1, 31, 127)"},
      {"multi-byte characters", "'é 漢字 😀 \u2028'"},
      {"multi-byte characters right beside escapes", "'\"é' || char(10) || '漢' || char(1) || '😀'"},
      {"an escape as the last character", "'abc\\'"},
      {"escapes as the eighth and ninth bytes", "'1234567\"' || char(9) || 'tail of a longer line'"},
      {"a multi-byte character across the eighth byte", "'1234567é and then a longer plain line'"},
      {"a word's worth of plain bytes, then a short tail", "'12345678abc'"},
      {"text that makes the answer a bulk read, rows after it", "replace(hex(zeroblob(600000)), '0', 'a\"')"},
      {"a bad byte after escapes and good characters", "CAST(X'22C3A90A61E282' AS TEXT)"},
      {"a lone continuation byte", "CAST(X'61806263' AS TEXT)"},
      {"a cut-off sequence at the end", "CAST(X'61E282' AS TEXT)"},
      {"an overlong form", "CAST(X'C0AF' AS TEXT)"},
      {"a surrogate", "CAST(X'EDA080' AS TEXT)"},
      {"past U+10FFFF", "CAST(X'F4908080' AS TEXT)"},
      {"integers", "9223372036854775807"},
      {"a negative integer", "-42"},
      {"reals", "0.1"},
      {"an integral real", "2.0"},
      {"a huge real", "1e300"},
      {"null", "NULL"},
      {"a blob", "X'00FF10'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case goes in as one row, so the table holds one row per case in the order listed.
    ASSERT_TRUE(sql::execute(*db, std::string("INSERT INTO t (v) VALUES (") + c.value + ")", Json::array()));
  }
  // The queries cover quoted and repeated column names, an empty result, and two statements whose
  // rows join into one list.
  for (const char* query : {"SELECT * FROM t", "SELECT v AS \"odd \"\"name\"\"\", id FROM t",
                            "SELECT id AS a, v AS b, id AS a FROM t", "SELECT * FROM t WHERE id < 0",
                            "SELECT v FROM t WHERE id = 1; SELECT id, v FROM t WHERE id > 10"}) {
    SCOPED_TRACE(query);
    // ordered_json keeps the columns in result order. A repeated name keeps one key, at its first
    // place, holding the last value assigned to it.
    nlohmann::ordered_json library = nlohmann::ordered_json::array();
    std::string_view rest = query;
    // prepare_next consumes the text statement by statement, and the loop stops when it fails or
    // yields no statement.
    while (auto statement = db->prepare_next(rest)) {
      if (!*statement) break;
      while (*(*statement)->step()) {
        nlohmann::ordered_json row = nlohmann::ordered_json::object();
        for (int column = 0; column < (*statement)->column_count(); ++column)
          std::visit(
              [&](const auto& v) {
                // SQL NULL becomes JSON null, and every other value goes into the row as it is.
                if constexpr (std::is_same_v<std::decay_t<decltype(v)>, sqlite::Null>)
                  row[(*statement)->column_name(column)] = nullptr;
                else
                  row[(*statement)->column_name(column)] = v;
              },
              (*statement)->column(column));
        library.push_back(std::move(row));
      }
    }
    auto written = sql::select(*db, query, Json::array());
    ASSERT_TRUE(written) << written.error().message;
    // The expected text is the library's lenient dump, which the row output must match byte for
    // byte.
    EXPECT_EQ(*written, ipc::dump_lenient(library));
  }
}

// A long list goes on in parts while the rest is read: the parts and the
// rows left for the answer, joined, are the rows a whole answer holds.
TEST_F(SqlPlugin, ALongListIsHandedOnInPartsThatJoinToTheWholeList) {
  auto db = sqlite::Connection::open(root_ / "parts.db");
  ASSERT_TRUE(db) << db.error().message;
  // Rows of about 1,030 bytes of JSON each, so many of them to a part.
  const auto rows = [](double parts) {
    // Rows are about 1,030 bytes each, so parts times kListPartBytes divided by 1030 rows make
    // about that many parts' worth of JSON. With 3.5, that gives three full parts and a remainder
    // for the answer.
    const auto count = static_cast<long>(parts * static_cast<double>(sql::kListPartBytes) / 1030);
    return "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(count) +
           ") SELECT i AS id, printf('%.1000c', 'x') || '\"],[{' AS text FROM n;";
  };
  const struct {
    const char* what;
    std::string query;
    std::size_t parts;
  } cases[] = {
      {"a short list", rows(0.01), 0},
      {"a list short of a part", rows(0.9), 0},
      {"a long list", rows(3.5), 3},
      {"two statements' rows in one list", rows(1.7) + rows(1.8), 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Json> parts;
    std::size_t shortest = SIZE_MAX, longest = 0;
    // Each part must parse as JSON on its own, and its size is tracked to check where parts are
    // cut.
    auto rest = sql::select(*db, c.query, Json::array(), [&](std::string_view part) {
      shortest = std::min(shortest, part.size());
      longest = std::max(longest, part.size());
      parts.push_back(Json::parse(part));
    });
    ASSERT_TRUE(rest) << rest.error().message;
    EXPECT_EQ(parts.size(), c.parts);
    if (!parts.empty()) {
      // A part is at least kListPartBytes long and overshoots by less than 2000 bytes, about two
      // rows.
      EXPECT_GE(shortest, sql::kListPartBytes);
      EXPECT_LT(longest, sql::kListPartBytes + 2000);
    }
    Json joined = Json::array();
    for (Json& part : parts) joined.insert(joined.end(), part.begin(), part.end());
    // The rows left after the last part form the answer and must parse as a list.
    Json left = Json::parse(*rest);
    joined.insert(joined.end(), left.begin(), left.end());
    auto whole = sql::select(*db, c.query, Json::array());
    ASSERT_TRUE(whole);
    // The parts and the remainder, joined in order, must equal the list that a call without parts
    // returns.
    EXPECT_EQ(joined, Json::parse(*whole));
  }
  std::size_t given = 0;
  // The failing statement comes after 3.5 parts' worth of rows, so three parts are handed on
  // before the error ends the call.
  auto failed = sql::select(*db, rows(3.5) + "SELECT abs(-9223372036854775807 - 1);", Json::array(),
                            [&](std::string_view) { ++given; });
  EXPECT_EQ(given, 3u);
  ASSERT_FALSE(failed);
  // Taking abs of the smallest 64-bit integer overflows, and SQLite reports it as "integer
  // overflow".
  EXPECT_EQ(failed.error().message, "integer overflow");
}

TEST_F(SqlPlugin, RefusesBadCallsWithTheirText) {
  auto plugin = Builder().build();
  const struct {
    const char* command;
    const char* args;
    const char* error;
  } cases[] = {
      {"select", R"({"db": "sqlite:none.db", "query": "SELECT 1", "values": []})",
       "database sqlite:none.db not loaded"},
      {"select", R"({"db": "sqlite:none.db", "values": []})",
       "invalid args `query` for command `plugin:sql|select`: command plugin:sql|select missing "
       "required key query"},
      {"execute", R"({"db": "sqlite:none.db", "query": "SELECT 1", "values": 3})",
       "invalid args `values` for command `plugin:sql|execute`: expected an array"},
      {"load", R"({"db": "postgres://x"})", "unsupported database URL postgres://x"},
      {"load", R"({"db": "sqlite:../../outside.db"})",
       "invalid database URL sqlite:../../outside.db: expected sqlite:<file name>"},
      {"load", R"({"db": "sqlite:/tmp/elsewhere.db"})",
       "invalid database URL sqlite:/tmp/elsewhere.db: expected sqlite:<file name>"},
      {"load", R"({"db": "sqlite:"})", "invalid database URL sqlite:: expected sqlite:<file name>"},
      {"load", R"({"db": "sqlite:file:x.db?mode=memory"})",
       "invalid database URL sqlite:file:x.db?mode=memory: expected sqlite:<file name>"},
      {"load", R"({"db": "sqlite:FILE:x.db"})", "invalid database URL sqlite:FILE:x.db: expected sqlite:<file name>"},
      {"close", R"({"db": "sqlite:none.db"})", "database sqlite:none.db not loaded"},
      {"vacuum", R"({})", "Command plugin:sql|vacuum not allowed by ACL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    // Each case must fail with exactly its text. The cases cover missing or mistyped arguments,
    // databases not loaded, URL forms that load refuses, and a command that call does not handle.
    Reply reply = call(plugin, c.command, Json::parse(c.args));
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.value, c.error);
  }
}

// The refusals of the shared cases, seen from the disk: no file appears
// beside or outside the configuration folder.
TEST_F(SqlPlugin, ThePageSqlCreatesNoOtherFile) {
  auto plugin = Builder().build();
  ASSERT_TRUE(call(plugin, "load", {{"db", "sqlite:own.db"}}).ok);
  const fs::path outside = root_ / "outside.db";
  // ATTACH and VACUUM INTO are each tried with the path written out and with it bound as $1.
  for (const std::string& query : std::vector<std::string>{"ATTACH '" + outside.string() + "' AS o", "ATTACH $1 AS o",
                                  "VACUUM INTO '" + outside.string() + "'", "VACUUM INTO $1"}) {
    SCOPED_TRACE(query);
    Reply reply = execute(plugin, "sqlite:own.db", query, {outside.string()});
    EXPECT_FALSE(reply.ok);
    // The refusal is kPageSqlRefused whichever way the path arrives, and no file appears at that
    // path.
    EXPECT_EQ(reply.value, kPageSqlRefused);
    EXPECT_FALSE(fs::exists(outside));
  }
  for (const char* url : {"sqlite:file:x.db?mode=memory", "sqlite:file:x.db"})
    EXPECT_FALSE(call(plugin, "load", {{"db", url}}).ok) << url;
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(config_dir_)) files.push_back(entry.path().filename());
  // Only own.db is in the configuration directory, so neither the refused statements nor the
  // refused URLs left a file there.
  EXPECT_EQ(files, std::vector<std::string>{"own.db"});
}

// The page may read what the database and its settings are, and change none
// of the settings that decide how the file is stored, how safely it is
// written, which schema checks apply or where SQLite writes other files.
TEST_F(SqlPlugin, ThePageSqlRunsOnlyPragmasThatChangeNothing) {
  auto plugin = app_plugin();
  ASSERT_TRUE(plugin.init(app_, {{"preload", {kUrl}}}));
  const fs::path elsewhere = root_ / "elsewhere";
  fs::create_directories(elsewhere);
  const std::string settings =
      "PRAGMA foreign_keys; PRAGMA journal_mode; PRAGMA synchronous; PRAGMA page_size; "
      "PRAGMA auto_vacuum; PRAGMA user_version; PRAGMA schema_version";
  // Reads the settings before the cases, as the reference that the refused cases must leave
  // unchanged.
  Reply before = select(plugin, kUrl, settings);
  ASSERT_TRUE(before.ok) << before.value;
  const struct {
    std::string query;
    const char* rows;  // null when refused
  } cases[] = {
      {"PRAGMA foreign_keys", R"([{"foreign_keys": 1}])"},
      {"PRAGMA journal_mode", R"([{"journal_mode": "delete"}])"},
      {"PRAGMA main.user_version", R"([{"user_version": 0}])"},
      {"pragma Quick_Check", R"([{"quick_check": "ok"}])"},
      {"PRAGMA integrity_check(1)", R"([{"integrity_check": "ok"}])"},
      {"SELECT count(*) AS n FROM pragma_table_info('docs_repos')", R"([{"n": 7}])"},
      {"SELECT \"from\" FROM pragma_foreign_key_list('chats') ORDER BY 1",
       R"([{"from": "project_dir_id"}, {"from": "project_id"}])"},
      {"SELECT name FROM pragma_index_list('project_dirs_files') WHERE origin = 'c' ORDER BY 1",
       R"([{"name": "idx_files_extension"}, {"name": "idx_files_filename"}, {"name": "idx_files_project_dir"}])"},
      {"PRAGMA writable_schema = ON", nullptr},
      {"PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = 'garbage' WHERE name = 'projects'", nullptr},
      {"pragma Writable_Schema(1)", nullptr},
      {"PRAGMA writable_schema", nullptr},
      {"PRAGMA temp_store_directory = '" + elsewhere.string() + "'", nullptr},
      {"PRAGMA data_store_directory = '" + elsewhere.string() + "'", nullptr},
      {"PRAGMA temp_store = FILE", nullptr},
      {"PRAGMA journal_mode = WAL", nullptr},
      {"PRAGMA main.journal_mode = OFF", nullptr},
      {"SELECT * FROM pragma_optimize(1)", nullptr},
      {"PRAGMA synchronous = OFF", nullptr},
      {"PRAGMA locking_mode = EXCLUSIVE", nullptr},
      {"PRAGMA mmap_size = 268435456", nullptr},
      {"PRAGMA page_size = 512", nullptr},
      {"PRAGMA auto_vacuum = FULL", nullptr},
      {"PRAGMA user_version = 7", nullptr},
      {"PRAGMA schema_version = 99", nullptr},
      {"PRAGMA foreign_keys = OFF", nullptr},
      {"PRAGMA defer_foreign_keys = ON", nullptr},
      {"PRAGMA ignore_check_constraints = ON", nullptr},
      {"PRAGMA trusted_schema = ON", nullptr},
      {"PRAGMA cell_size_check = ON", nullptr},
      {"PRAGMA wal_checkpoint(TRUNCATE)", nullptr},
      {"PRAGMA incremental_vacuum", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    Reply reply = select(plugin, kUrl, c.query);
    // A case with rows must answer exactly those rows; a case without rows must be refused with
    // kPageSqlRefused.
    if (c.rows) {
      ASSERT_TRUE(reply.ok) << reply.value;
      EXPECT_EQ(reply.value, Json::parse(c.rows));
    } else {
      EXPECT_FALSE(reply.ok) << reply.value;
      EXPECT_EQ(reply.value, kPageSqlRefused);
    }
  }

  // Nothing of the refused settings took hold: neither on the page's own
  // connection nor in the file, which a fresh start takes as before.
  EXPECT_EQ(select(plugin, kUrl, settings).value, before.value);
  EXPECT_TRUE(fs::is_empty(elsewhere));
  auto other = sqlite::Connection::open(config_dir_ / "vemora_chat.db", false);
  ASSERT_TRUE(other) << other.error().message;
  // A separate connection to the same file can still write, which would fail if the page's
  // connection held the file locked.
  EXPECT_TRUE(other->exec("INSERT INTO projects (id, name, created_at, updated_at) VALUES ('p', 'p', '', '')"))
      << "the page's connection holds the file locked";
  // A fresh plugin preloading the same file must succeed, so the record and the migration text
  // still match.
  EXPECT_TRUE(app_plugin().init(app_, {{"preload", {kUrl}}}));
}

// The FTS3 tokenizer function reads out, and with a second argument
// installs, a pointer that SQLite later calls as native code.
TEST_F(SqlPlugin, ThePageSqlCannotReachNativePointers) {
  auto plugin = Builder().build();
  ASSERT_TRUE(call(plugin, "load", {{"db", "sqlite:fts.db"}}).ok);
  const struct {
    const char* query;
    const char* error;
  } cases[] = {
      {"SELECT hex(fts3_tokenizer('simple')) AS p", "not authorized to use function: fts3_tokenizer"},
      {"SELECT FTS3_Tokenizer('mine', x'4141414141414141')", "not authorized to use function: FTS3_Tokenizer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    Reply reply = select(plugin, "sqlite:fts.db", c.query);
    // Both the reading form and the installing form are refused, and the error names the function
    // as the query spelled it.
    EXPECT_FALSE(reply.ok) << reply.value;
    EXPECT_EQ(reply.value, c.error);
  }
  // Full-text search with a built-in tokenizer keeps working while the tokenizer function stays
  // blocked.
  Reply tokenized = execute(plugin, "sqlite:fts.db",
                            "CREATE VIRTUAL TABLE notes USING fts4(body, tokenize=porter); "
                            "INSERT INTO notes VALUES ('running tests')");
  ASSERT_TRUE(tokenized.ok) << tokenized.value;
  // The porter tokenizer matches 'run' against 'running', so the row is found.
  EXPECT_EQ(select(plugin, "sqlite:fts.db", "SELECT upper(body) AS b FROM notes WHERE body MATCH 'run'").value,
            Json::parse(R"([{"b": "RUNNING TESTS"}])"));
}

TEST_F(SqlPlugin, CloseDropsThePool) {
  auto plugin = Builder().build();
  ASSERT_TRUE(call(plugin, "load", {{"db", "sqlite:c.db"}}).ok);
  EXPECT_EQ(call(plugin, "close", {{"db", "sqlite:c.db"}}).value, true);
  // After close the URL is unknown again, as it was before its first load.
  EXPECT_EQ(select(plugin, "sqlite:c.db", "SELECT 1").value, "database sqlite:c.db not loaded");
}

TEST_F(SqlPlugin, FileThatIsNotSqliteFailsAndIsLeftUntouched) {
  fs::create_directories(config_dir_);
  const std::string content = "these are notes, not a database\n";
  // A text file sits where the database would be.
  std::ofstream(config_dir_ / "vemora_chat.db", std::ios::binary) << content;
  auto plugin = app_plugin();
  auto loaded = plugin.init(app_, {{"preload", {kUrl}}});
  ASSERT_FALSE(loaded);
  // The SQLite error is prefixed with the URL, and preload stops at this failure.
  EXPECT_EQ(loaded.error(), "sqlite:vemora_chat.db: file is not a database");
  std::ifstream in(config_dir_ / "vemora_chat.db", std::ios::binary);
  // The file's bytes are compared with what was written, so opening and checking did not change
  // them.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), content);
}

TEST_F(SqlPlugin, ConfigDirectoryThatCannotBeCreatedStopsPreload) {
  // A plain file at the configuration root makes creating the directory beneath it fail.
  std::ofstream(root_ / "config") << "a file where the directory should be";
  auto plugin = app_plugin();
  auto loaded = plugin.init(app_, {{"preload", {kUrl}}});
  ASSERT_FALSE(loaded);
  // The error reports the failed creation, not the file system's cause.
  EXPECT_EQ(loaded.error(), "Couldn't create app config dir");
}

}  // namespace
}  // namespace vc::plugins::sql
