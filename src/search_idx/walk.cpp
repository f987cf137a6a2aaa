#include "walk.h"

#include <system_error>
#include <vector>

#include "log.h"
#include "platform/text/display.h"
#include "platform/text/utf8.h"

namespace vc::search_idx {
namespace {

// The name the walk judges an entry by; "docs/" and "docs/." name "docs".
std::string entry_name(const std::filesystem::path& entry) {
  std::filesystem::path normal = entry.lexically_normal();
  if (!normal.has_filename() && normal.has_parent_path()) normal = normal.parent_path();
  return normal.filename().string();
}

}  // namespace

void log_skipped_entry(std::string_view reason, const std::filesystem::path& path) {
  logger()->warn("Skipping entry during walk due to error: {}. Path: {}", reason,
                 text::debug_optional(text::display_path(path)));
}

bool is_hidden(const std::filesystem::path& entry) {
  const std::string name = entry_name(entry);
  return !name.empty() && name.front() == '.' && text::is_valid_utf8(name);
}

void walk(const std::filesystem::path& start,
          const std::function<void(const std::filesystem::path& entry)>& visit) {
  if (is_hidden(start)) return;
  std::error_code error;
  if (!std::filesystem::exists(std::filesystem::symlink_status(start, error))) {
    log_skipped_entry((error ? error : std::make_error_code(std::errc::no_such_file_or_directory)).message(), start);
    return;
  }
  visit(start);
  // The start itself is followed when it is a link; nothing below it is.
  if (!std::filesystem::is_directory(start, error)) return;

  std::vector<std::filesystem::path> pending{start};
  while (!pending.empty()) {
    const std::filesystem::path directory = std::move(pending.back());
    pending.pop_back();
    std::filesystem::directory_iterator it(directory, error);
    if (error) {
      log_skipped_entry(error.message(), directory);
      continue;
    }
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
      if (error) break;
      const std::filesystem::path& path = it->path();
      if (is_hidden(path)) continue;
      visit(path);
      // A link to a directory is an entry of its own, never a way down.
      std::error_code type_error;
      if (it->is_directory(type_error) && !it->is_symlink(type_error)) pending.push_back(path);
    }
    if (error) log_skipped_entry(error.message(), directory);
  }
}

}  // namespace vc::search_idx
