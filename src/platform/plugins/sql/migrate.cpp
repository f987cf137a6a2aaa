/*
 * Brings a SQLite database up to a list of versioned migrations, and refuses a database whose
 * record does not match that list. migrate reads the bookkeeping table when it exists and checks
 * each recorded version against the SHA-384 digest of the listed text. It then drops the versions
 * already recorded. Only when some are left does it check the file's structure, create the
 * bookkeeping table if needed, and pass each pending migration in ascending version order to
 * apply. apply runs the text and its record in one transaction, then stores the elapsed time.
 */
#include "migrate.h"

#include <fmt/format.h>
#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <vector>

namespace vc::plugins::sql {
namespace {

using Digest = std::vector<std::uint8_t>;

// The buffer is sized for the largest digest OpenSSL can produce, then shrunk to the length
// EVP_Digest reports, which is 48 bytes for SHA-384.
Digest sha384(const std::string& text) {
  Digest digest(EVP_MAX_MD_SIZE);
  unsigned int size = 0;
  EVP_Digest(text.data(), text.size(), digest.data(), &size, EVP_sha384(), nullptr);
  digest.resize(size);
  return digest;
}

std::string describe(const sqlite::Error& error) { return error.message; }

// SQLite reads a damaged file page by page and notices nothing until it meets
// a broken one, so the structure is checked as a whole first.
Result<void, std::string> check_structure(sqlite::Connection& db) {
  // The argument 1 stops the check after its first problem, so the verdict is either "ok" or a
  // single report.
  auto check = db.prepare("PRAGMA quick_check(1)");
  if (!check) return fail(describe(check.error()));
  auto row = check->step();
  if (!row) return fail(describe(row.error()));
  auto verdict = check->column_text(0).value_or("");
  if (verdict == "ok") return {};
  std::replace(verdict.begin(), verdict.end(), '\n', ' ');
  return fail("database disk image is malformed: " + verdict);
}

Result<bool, std::string> has_bookkeeping(sqlite::Connection& db) {
  auto query = db.prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
  if (!query) return fail(describe(query.error()));
  if (auto bound = query->bind(1, std::string(kBookkeepingTable)); !bound) return fail(describe(bound.error()));
  auto row = query->step();
  if (!row) return fail(describe(row.error()));
  // True when the lookup yields a row, that is when the table exists; false on an empty result.
  return *row;
}

Result<std::map<std::int64_t, Digest>, std::string> recorded(sqlite::Connection& db) {
  // Any row with success false stops the run before the versions are read, so such a database
  // never reaches the checksum comparison.
  auto unfinished = db.prepare(
      fmt::format("SELECT version FROM {} WHERE success = false ORDER BY version LIMIT 1",
                  kBookkeepingTable));
  if (!unfinished) return fail(describe(unfinished.error()));
  auto row = unfinished->step();
  if (!row) return fail(describe(row.error()));
  if (*row)
    return fail(fmt::format("migration {} is recorded as unsuccessful; the database is partially "
                            "migrated and needs repair",
                            unfinished->column_int(0)));

  std::map<std::int64_t, Digest> versions;
  auto all = db.prepare(
      fmt::format("SELECT version, checksum FROM {} ORDER BY version", kBookkeepingTable));
  if (!all) return fail(describe(all.error()));
  while (true) {
    auto next = all->step();
    if (!next) return fail(describe(next.error()));
    if (!*next) break;
    auto checksum = all->column(1);
    // A checksum stored as anything but a blob is kept as an empty digest, which differs from the
    // 48-byte digest of any text and so reads as a modified migration.
    auto* bytes = std::get_if<std::vector<std::uint8_t>>(&checksum);
    versions[all->column_int(0)] = bytes ? *bytes : Digest{};
  }
  return versions;
}

Result<void, sqlite::Error> apply(sqlite::Connection& db, const Migration& migration,
                                  const Digest& checksum) {
  // The transaction opens here so that the migration's statements and its bookkeeping row commit
  // together or not at all; the lambda gathers every error from that span for the single rollback
  // below.
  if (auto begun = db.exec("BEGIN"); !begun) return begun;
  auto started = std::chrono::steady_clock::now();
  auto run = [&]() -> Result<void, sqlite::Error> {
    if (auto batch = db.exec(migration.sql); !batch) return batch;
    // execution_time starts at -1 because the duration is only known after COMMIT; the update
    // below overwrites it.
    auto insert = db.prepare(fmt::format(
        "INSERT INTO {} (version, description, success, checksum, execution_time) "
        "VALUES (?, ?, TRUE, ?, -1)",
        kBookkeepingTable));
    if (!insert) return fail(insert.error());
    // All three binds run when the list is built; the loop then returns the first one that failed.
    for (auto bound : {insert->bind(1, migration.version), insert->bind(2, migration.description),
                       insert->bind(3, checksum)})
      if (!bound) return bound;
    if (auto done = insert->step(); !done) return fail(done.error());
    return db.exec("COMMIT");
  }();
  if (!run) {
    // SQLite can end a transaction on its own after some errors, so ROLLBACK is sent only while
    // one is still open; its result is discarded so that the original error is returned.
    if (db.in_transaction()) (void)db.exec("ROLLBACK");
    return run;
  }
  auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::steady_clock::now() - started);
  // The update runs after COMMIT in its own statement. If it fails, the migration and its row stay
  // committed with -1, and the error is still returned.
  auto update = db.prepare(
      fmt::format("UPDATE {} SET execution_time = ? WHERE version = ?", kBookkeepingTable));
  if (!update) return fail(update.error());
  for (auto bound : {update->bind(1, static_cast<std::int64_t>(elapsed.count())),
                     update->bind(2, migration.version)})
    if (!bound) return bound;
  if (auto done = update->step(); !done) return fail(done.error());
  return {};
}

}  // namespace

Result<void, std::string> migrate(sqlite::Connection& db, std::span<const Migration> migrations) {
  auto kept = has_bookkeeping(db);
  if (!kept) return fail(std::move(kept).error());
  std::map<std::int64_t, Digest> versions;
  if (*kept) {
    auto found = recorded(db);
    if (!found) return fail(std::move(found).error());
    versions = std::move(*found);
  }

  std::map<std::int64_t, const Migration*> known;
  // The map is keyed by version, so a duplicate version in the list keeps its last entry, and the
  // loops below run in ascending version order.
  for (const auto& migration : migrations) known[migration.version] = &migration;
  for (const auto& [version, checksum] : versions) {
    auto found = known.find(version);
    if (found == known.end())
      return fail(fmt::format("migration {} was previously applied but is missing from the "
                              "known migrations",
                              version));
    // The digests are compared byte for byte, so even a whitespace change in the listed text
    // counts as modified.
    if (checksum != sha384(found->second->sql))
      return fail(fmt::format("migration {} was previously applied but has been modified", version));
  }
  // Only versions with no record are left, so an up-to-date database returns before any check or
  // write.
  std::erase_if(known, [&](const auto& entry) { return versions.contains(entry.first); });
  if (known.empty()) return {};

  // Before anything is written: a schema built into a damaged file would
  // bury what is left of the user's rows. Only then, since the check reads
  // the whole file and an up-to-date database gets no writes from here.
  if (auto sound = check_structure(db); !sound) return sound;
  // The bookkeeping table is created outside any migration's transaction, so a failing first
  // migration still leaves it behind, empty.
  if (!*kept) {
    auto created = db.exec(fmt::format(
        "CREATE TABLE {} (\n"
        "    version BIGINT PRIMARY KEY,\n"
        "    description TEXT NOT NULL,\n"
        "    installed_on TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP,\n"
        "    success BOOLEAN NOT NULL,\n"
        "    checksum BLOB NOT NULL,\n"
        "    execution_time BIGINT NOT NULL\n"
        ")",
        kBookkeepingTable));
    if (!created) return fail(describe(created.error()));
  }
  // Each migration commits on its own. A failure stops the loop, keeps the earlier migrations and
  // leaves the later ones untried.
  for (const auto& [version, migration] : known) {
    if (auto applied = apply(db, *migration, sha384(migration->sql)); !applied)
      return fail(fmt::format("while executing migration {}: {}", version,
                              describe(applied.error())));
  }
  return {};
}

}  // namespace vc::plugins::sql
