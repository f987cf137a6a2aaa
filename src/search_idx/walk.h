// The walk over a repository's files for indexing: every entry under a start
// directory, the start directory first, leaving out hidden entries and all
// that lies beneath a hidden directory. Symbolic links are reported but never
// followed into; no ignore files are read. An entry that cannot be read is
// logged and skipped, so one bad directory never ends the walk.
//
//   walk(start, [](const std::filesystem::path& entry) { ... });
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

namespace vc::search_idx {

// True when the entry's file name is valid UTF-8 and begins with ".".
bool is_hidden(const std::filesystem::path& entry);

// The record of an entry the walk could not take, with the reason.
void log_skipped_entry(std::string_view reason, const std::filesystem::path& path);

void walk(const std::filesystem::path& start,
          const std::function<void(const std::filesystem::path& entry)>& visit);

}  // namespace vc::search_idx
