// The limits on the page's SQL, enforced by SQLite's authorizer on each
// connection that serves the page:
//
//   - ATTACH, DETACH and VACUUM INTO fail: the page's SQL stays inside the
//     connection's own file (a plain VACUUM copies through a nameless
//     temporary database and still works);
//   - a PRAGMA runs only when it reports on the schema or the file, or reads
//     a setting without changing it; every pragma that would change how the
//     file is stored or kept durable, which schema checks apply, or where
//     temporary files are written fails;
//   - fts3_tokenizer(), which reads and installs pointers to native code,
//     fails with SQLite's own "not authorized to use function" text.
//
// The other refusals read kPageSqlRefused. The host's own statements
// (connection set-up, migrations) run before a connection is confined.
//
//   vc::plugins::sql::confine_page_sql(*lease);
#pragma once

#include <string_view>

#include "platform/sqlite/sqlite.h"

namespace vc::plugins::sql {

inline constexpr std::string_view kPageSqlRefused =
    "not authorized: the page's SQL may not attach, detach or write other database files";

void confine_page_sql(sqlite::Connection& db);

}  // namespace vc::plugins::sql
