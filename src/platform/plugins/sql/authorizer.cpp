#include "authorizer.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <span>

namespace vc::plugins::sql {
namespace {

// Pragmas that only report, whatever their argument (a table or index name,
// or a limit on the number of problems listed).
constexpr std::array<std::string_view, 19> kReports = {
    "collation_list", "compile_options", "data_version",  "database_list",   "foreign_key_check",
    "foreign_key_list", "freelist_count", "function_list", "index_info",     "index_list",
    "index_xinfo",     "integrity_check", "module_list",   "page_count",     "pragma_list",
    "quick_check",     "table_info",      "table_list",    "table_xinfo"};

// Settings the page may read; given a value, each would change the file, the
// connection the host set up, or the checks SQLite applies.
constexpr std::array<std::string_view, 11> kReadableSettings = {
    "application_id", "auto_vacuum",  "busy_timeout",   "cache_size",  "encoding",    "foreign_keys",
    "journal_mode",   "page_size",    "schema_version", "synchronous", "user_version"};

// The FTS3 tokenizer function hands out, and with a second argument installs,
// a raw pointer to native code: SQL that calls it can crash the host or run
// code in it.
constexpr std::string_view kNativePointerFunction = "fts3_tokenizer";

bool same_name(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

bool listed(std::string_view name, std::span<const std::string_view> names) {
  return std::ranges::any_of(names, [&](std::string_view known) { return same_name(name, known); });
}

bool pragma_allowed(const char* name, const char* argument) {
  if (!name) return false;
  if (listed(name, kReports)) return true;
  return argument == nullptr && listed(name, kReadableSettings);
}

int authorize(void*, int action, const char* first, const char* second, const char*, const char*) {
  switch (action) {
    case SQLITE_DETACH:
      return SQLITE_DENY;
    case SQLITE_ATTACH:
      // VACUUM's temporary copy is attached under the empty name; every other
      // attachment names a file (or, bound from a parameter, is not known yet).
      return first && *first == '\0' ? SQLITE_OK : SQLITE_DENY;
    case SQLITE_PRAGMA:
      return pragma_allowed(first, second) ? SQLITE_OK : SQLITE_DENY;
    case SQLITE_FUNCTION:
      return second && same_name(second, kNativePointerFunction) ? SQLITE_DENY : SQLITE_OK;
    default:
      return SQLITE_OK;
  }
}

}  // namespace

void confine_page_sql(sqlite::Connection& db) { sqlite3_set_authorizer(db.raw(), authorize, nullptr); }

}  // namespace vc::plugins::sql
