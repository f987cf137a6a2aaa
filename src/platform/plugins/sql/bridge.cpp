#include "bridge.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ipc/invoke.h"
#include "platform/logging/logging.h"
#include "platform/text/utf8.h"

namespace vc::plugins::sql {
namespace {

using namespace std::string_view_literals;

using Clock = std::chrono::steady_clock;
constexpr auto kSlowStatement = std::chrono::seconds(1);

spdlog::logger& query_log() {
  static const std::shared_ptr<spdlog::logger> logger = logging::get("sql::query");
  return *logger;
}

sqlite::Value to_value(const nlohmann::json& value) {
  if (value.is_null()) return sqlite::Null{};
  if (value.is_boolean()) return std::string(value.get<bool>() ? "true" : "false");
  if (value.is_number()) return value.get<double>();
  if (value.is_string()) return value.get<std::string>();
  return value.dump();
}

Result<void, sqlite::Error> bind(sqlite::Statement& statement, const nlohmann::json& values) {
  for (int index = 1; index <= statement.parameter_count(); ++index) {
    // "$k" names its value; an anonymous "?" takes the value at its position.
    int number = statement.parameter_number(index);
    std::size_t position = static_cast<std::size_t>(number > 0 ? number : index) - 1;
    if (position >= values.size()) continue;  // unbound parameters are NULL
    if (auto bound = statement.bind(index, to_value(values[position])); !bound) return bound;
  }
  return {};
}

// The bytes that a run of characters written as they are stops at: the
// quote, the backslash and the control characters, which are escaped, and
// the bytes from 0x80 on, where a sequence whose UTF-8 form is checked starts.
constexpr std::array<bool, 256> kStopsRun = [] {
  std::array<bool, 256> stops{};
  for (int byte = 0; byte < 256; ++byte) stops[byte] = byte < 0x20 || byte == '"' || byte == '\\' || byte >= 0x80;
  return stops;
}();

// The first byte from `at` on that stops a run, or the end. Nearly all of a
// stored text is plain, so it is passed over eight bytes at a time: a word's
// high bits say whether any of its bytes is below 0x20, is the quote or the
// backslash (equal to it, so zero once xor-ed with it), or is from 0x80 on.
std::size_t next_stop(std::string_view text, std::size_t at) {
  constexpr std::uint64_t kEach = 0x0101010101010101, kHigh = 0x8080808080808080;
  auto any_below = [](std::uint64_t word, std::uint8_t bound) { return (word - kEach * bound) & ~word; };
  for (; at + 8 <= text.size(); at += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + at, sizeof word);
    if ((word | any_below(word, 0x20) | any_below(word ^ (kEach * '"'), 1) | any_below(word ^ (kEach * '\\'), 1)) &
        kHigh)
      break;
  }
  while (at < text.size() && !kStopsRun[static_cast<unsigned char>(text[at])]) ++at;
  return at;
}

// `text` as a JSON string, written as the JSON library writes it: the two
// quotes, backslash escapes for the quote, the backslash and the named
// control characters, \u00xx for the other control characters, every other
// character as it is. Text that is not UTF-8 goes through the library, which
// replaces its bad bytes. What lies between two escapes is appended at once.
void append_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  const std::size_t written_from = out.size();
  out += '"';
  std::size_t run_from = 0;
  for (std::size_t at = next_stop(text, 0); at < text.size(); at = next_stop(text, at)) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if (c >= 0x80) {
      const auto decoded = text::decode_first(text.substr(at));
      if (!decoded.ok) {
        out.resize(written_from);
        out += ipc::dump_lenient(nlohmann::json(std::string(text)));
        return;
      }
      at += decoded.length;
      continue;
    }
    out.append(text, run_from, at - run_from);
    run_from = ++at;
    switch (c) {
      case '"': out += "\\\""sv; break;
      case '\\': out += "\\\\"sv; break;
      case '\b': out += "\\b"sv; break;
      case '\f': out += "\\f"sv; break;
      case '\n': out += "\\n"sv; break;
      case '\r': out += "\\r"sv; break;
      case '\t': out += "\\t"sv; break;
      default:
        out += "\\u00"sv;
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
  }
  out.append(text, run_from, std::string_view::npos);
  out += '"';
}

// A value's text as it stands in SQLite's buffer, without a copy.
std::string_view text_of(sqlite3_value* value) {
  auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
  return {text ? text : "", static_cast<std::size_t>(sqlite3_value_bytes(value))};
}

// `value` is a column's value as the statement holds it until its next step.
// It is taken with one call per column because every sqlite3_column_* call
// takes the connection's lock, and the value's own accessors do not: the
// connection is leased to this thread alone, so no other one uses it meanwhile.
void append_value(std::string& out, sqlite3_value* value) {
  switch (sqlite3_value_type(value)) {
    case SQLITE_NULL:
      out += "null";
      return;
    case SQLITE_INTEGER: {
      char digits[24];
      out.append(digits, std::to_chars(digits, digits + sizeof digits, sqlite3_value_int64(value)).ptr);
      return;
    }
    case SQLITE_TEXT:
      append_string(out, text_of(value));
      return;
    case SQLITE_FLOAT:
      // Reals and blobs, rare in the page's rows, in the JSON library's own form.
      out += nlohmann::json(sqlite3_value_double(value)).dump();
      return;
    default: {
      auto* data = static_cast<const std::uint8_t*>(sqlite3_value_blob(value));
      const auto size = static_cast<std::size_t>(sqlite3_value_bytes(value));
      out += nlohmann::json(std::vector<std::uint8_t>(data, data + size)).dump();
    }
  }
}

// How one statement's rows are written: each member's `"name":` text, made
// once, and the column it takes its value from. A name that comes again
// later keeps its first place and takes the last such column's value.
class RowWriter {
 public:
  explicit RowWriter(const sqlite::Statement& statement) {
    const int count = statement.column_count();
    std::vector<std::string> names;
    for (int column = 0; column < count; ++column) names.push_back(statement.column_name(column));
    for (int column = 0; column < count; ++column) {
      const auto first = std::find(names.begin(), names.end(), names[column]);
      if (first != names.begin() + column) continue;
      const auto last = std::find(names.rbegin(), names.rend(), names[column]);
      std::string key;
      append_string(key, names[column]);
      key += ':';
      members_.push_back({std::move(key), static_cast<int>(names.rend() - last) - 1});
    }
  }

  void append(std::string& out, const sqlite::Statement& statement) const {
    out += '{';
    for (std::size_t member = 0; member < members_.size(); ++member) {
      if (member > 0) out += ',';
      out += members_[member].key;
      append_value(out, sqlite3_column_value(statement.raw(), members_[member].column));
    }
    out += '}';
  }

 private:
  struct Member {
    std::string key;
    int column;
  };
  std::vector<Member> members_;
};

// Runs each statement of `query` in turn, handing every row to `on_row` with
// its number within its statement, from 1.
Result<void, sqlite::Error> run_each(sqlite::Connection& db, std::string_view query,
                                     const nlohmann::json& values,
                                     const std::function<void(sqlite::Statement&, std::int64_t row)>& on_row) {
  std::string_view rest = query;
  while (true) {
    std::string_view text = rest;
    auto statement = db.prepare_next(rest);
    if (!statement) return fail(statement.error());
    if (!*statement) return {};
    text = text.substr(0, text.size() - rest.size());
    auto& current = **statement;
    if (auto bound = bind(current, values); !bound) return bound;
    auto started = Clock::now();
    std::int64_t rows = 0;
    while (true) {
      auto row = current.step();
      if (!row) return fail(row.error());
      if (!*row) break;
      on_row(current, ++rows);
    }
    auto elapsed = Clock::now() - started;
    auto millis = std::chrono::duration<double, std::milli>(elapsed).count();
    query_log().debug("{}; rows affected: {}, rows returned: {}, elapsed: {:.3f}ms", logging::clip(text),
                      current.column_count() == 0 ? db.changes() : 0, rows, millis);
    if (elapsed > kSlowStatement)
      query_log().warn("slow statement: execution time exceeded alert threshold: {}", logging::clip(text));
  }
}

// SQLite words a refusal differently at prepare and at step time.
sqlite::Error explained(sqlite::Error error) {
  if (error.code == SQLITE_AUTH) error.message = std::string(kPageSqlRefused);
  return error;
}

}  // namespace

Result<ExecuteResult, sqlite::Error> execute(sqlite::Connection& db, std::string_view query,
                                             const nlohmann::json& values) {
  ExecuteResult result;
  auto total_before = sqlite3_total_changes64(db.raw());
  auto done = run_each(db, query, values, [](sqlite::Statement&, std::int64_t) {});
  if (!done) return fail(explained(done.error()));
  result.rows_affected = sqlite3_total_changes64(db.raw()) - total_before;
  result.last_insert_id = db.last_insert_rowid();
  return result;
}

Result<std::string, sqlite::Error> select(sqlite::Connection& db, std::string_view query,
                                          const nlohmann::json& values, const ipc::InvokeMessage::ListPart& parts) {
  std::string rows = "[";
  std::optional<RowWriter> writer;
  auto done = run_each(db, query, values, [&](sqlite::Statement& statement, std::int64_t row) {
    if (row == 1) writer.emplace(statement);
    if (rows.size() > 1) rows += ',';
    writer->append(rows, statement);
    if (parts && rows.size() >= kListPartBytes) {
      rows += ']';
      parts(rows);
      // The same room serves the next part: a long list never needs more.
      rows.resize(1);
    }
  });
  if (!done) return fail(explained(done.error()));
  rows += ']';
  return rows;
}

}  // namespace vc::plugins::sql
