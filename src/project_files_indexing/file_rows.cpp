/*
 * Turns the entries of a directory walk into ProjectDirFile rows. walk_project_dir_in_batches
 * drives a walker, skips the walk's root, builds one row per entry through build_file_row and
 * hands the rows to a callback whenever batch_rows have gathered, stopping at the first false. A
 * walk error or an entry that cannot become a row goes to stderr and is passed over, so the walk
 * goes on.
 */
#include "file_rows.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <cstdio>
#include <limits>

#include "platform/text/utf8.h"
#include "uuid_v7.h"

namespace vc::project_files_indexing {
namespace {

// A path's components the way a path type sees them: repeated separators
// and "." in the middle vanish; a leading "/" and a leading "." count.
std::vector<std::string_view> components(std::string_view path) {
  // Example: "./a//b/" gives ".", "a", "b"; "/x/./y" gives "/", "x", "y".
  std::vector<std::string_view> parts;
  if (path.starts_with('/')) parts.push_back("/");
  else if (path == "." || path.starts_with("./")) parts.push_back(".");
  while (!path.empty()) {
    std::size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    if (!part.empty() && part != ".") parts.push_back(part);
    // With no slash left, the whole rest is dropped, which ends the loop.
    path.remove_prefix(slash == std::string_view::npos ? path.size() : slash + 1);
  }
  return parts;
}

std::optional<std::string> relative_to(std::string_view path, std::string_view root) {
  // The walk builds every path as the root, a separator unless the root ends
  // in one, then clean names: the common case needs no splitting.
  std::size_t prefix = root.size() + (root.ends_with('/') ? 0 : 1);
  // Example: root "/p" gives prefix 3, and "/p/src/a.c" returns "src/a.c"; "/pq/x" fails the check
  // at path[2], goes the slow way and fails there at "pq".
  if (path.size() > prefix && path.starts_with(root) && path[prefix - 1] == '/' && path[prefix] != '/' &&
      !path.substr(prefix).starts_with("./"))
    return std::string(path.substr(prefix));
  auto path_parts = components(path);
  auto root_parts = components(root);
  if (root_parts.size() > path_parts.size()) return std::nullopt;
  for (std::size_t i = 0; i < root_parts.size(); ++i)
    if (root_parts[i] != path_parts[i]) return std::nullopt;
  std::string relative;
  for (std::size_t i = root_parts.size(); i < path_parts.size(); ++i) {
    if (!relative.empty()) relative += '/';
    relative += path_parts[i];
  }
  // A path equal to the root gives an empty string, not nullopt.
  return relative;
}

// The last component, as a path type gives it: none for "/", "." or "..".
std::string_view file_name(std::string_view path) {
  while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
  // With no slash, npos + 1 wraps to 0 and the whole text is the name; "/" gives an empty name.
  std::string_view name = path.substr(path.rfind('/') + 1);
  if (name == "." || name == "..") return {};
  return name;
}

// The text after the last "." of a name, unless that dot is the name's first
// character.
std::optional<std::string> extension_of(std::string_view name) {
  std::size_t dot = name.rfind('.');
  // ".bashrc" and "README" have none; "Photo.JPG" gives "jpg", lowered in the root locale; "name."
  // gives an empty extension.
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  std::string lower;
  icu::UnicodeString::fromUTF8(icu::StringPiece(name.data() + dot + 1, static_cast<int32_t>(name.size() - dot - 1)))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(lower);
  return lower;
}

void write_line(const std::string& line) {
  std::string text = line + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
}

}  // namespace

walker::WalkConfig project_walk_config(std::string root) {
  return {std::move(root), std::vector<std::string>(IGNORE_PATTERNS.begin(), IGNORE_PATTERNS.end())};
}

Result<void, std::string> build_file_row(FileRows& rows, const std::string& project_dir_id,
                                         const std::string& root, walker::Entry entry) {
  auto shown = [&] { return text::lossy_utf8(entry.path); };
  if (!entry.metadata)
    return fail("Failed to read metadata for " + shown() + ": " + entry.metadata.error().message);
  const walker::Metadata& metadata = *entry.metadata;
  const bool is_dir = entry.is_dir();
  // Only files over kMaxFileBytes are left out, and quietly: no row, no error. Directories are
  // kept whatever their size.
  if (!is_dir && metadata.size > kMaxFileBytes) return {};

  // Every check that can fail runs before the row is appended, so a failed entry leaves rows as it
  // was.
  auto relative = relative_to(entry.path, root);
  if (!relative) return fail("Failed to compute relative path for: " + shown());
  if (!text::is_valid_utf8(entry.path)) return fail("Invalid absolute path (non-UTF8?): " + shown());
  std::string_view name = file_name(entry.path);
  if (name.empty()) return fail("Invalid file name (non-UTF8?): " + shown());

  // Filled in place: moving a finished row would copy each short text again.
  ProjectDirFile& row = rows.emplace_back();
  row.id = new_uuid_v7();
  row.project_dir_id = project_dir_id;
  row.path = std::move(*relative);
  row.name = name;
  if (!is_dir) {
    // Directories keep the row's default extension and size.
    row.ext = extension_of(name);
    row.size_bytes = metadata.size;
  }
  row.is_dir = is_dir;
  // Times before the epoch are stored as "0".
  row.last_modified = metadata.modified_seconds < 0 ? "0" : std::to_string(metadata.modified_seconds);
  row.absolute_path = std::move(entry.path);  // last: `name` points into it
  return {};
}

bool walk_project_dir_in_batches(walker::WalkConfig config, const std::string& project_dir_id,
                                 const std::string& root, std::size_t batch_rows,
                                 const std::function<bool(FileRows&&)>& take) {
  FileRows rows;
  walker::Walker walker(std::move(config));
  while (auto result = walker.next()) {
    if (!*result) {
      write_line("Error during directory walk: " + result->error().text());
      continue;
    }
    // Depth 0 is the root itself, which gets no row.
    if ((*result)->depth == 0) continue;
    if (auto built = build_file_row(rows, project_dir_id, root, std::move(**result)); !built)
      write_line("Skipping entry due to error: " + built.error());
    if (rows.size() >= batch_rows) {
      // A false from take ends the walk at once, and rows not yet handed over are dropped.
      if (!take(std::move(rows))) return false;
      rows.clear();
    }
  }
  // The last, partial batch; with nothing left over, the walk counts as finished.
  return rows.empty() || take(std::move(rows));
}

FileRows walk_project_dir(walker::WalkConfig config, std::string project_dir_id, std::string root) {
  FileRows all;
  // With the largest batch size the callback runs at most once, at the end, so assigning there
  // keeps every row.
  walk_project_dir_in_batches(std::move(config), project_dir_id, root, std::numeric_limits<std::size_t>::max(),
                              [&](FileRows&& rows) {
                                all = std::move(rows);
                                return true;
                              });
  return all;
}

}  // namespace vc::project_files_indexing
