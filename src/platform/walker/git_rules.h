// The git rules that do not live in the working tree: the repository's
// "info/exclude" and the user's global excludes file (core.excludesFile in
// the global configuration, else "git/ignore" under the XDG configuration
// directory).
//
//   auto exclude = vc::walker::exclude_file(work_tree);   // <git dir>/info/exclude
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vc::walker {

// `work_tree` holds a ".git" directory, or a ".git" file pointing at the
// repository (linked worktrees and submodules).
std::filesystem::path exclude_file(const std::filesystem::path& work_tree);

std::optional<std::filesystem::path> global_excludes_file();

// The last core.excludesFile value of one configuration file's text.
std::optional<std::string> excludes_file_setting(std::string_view config);

}  // namespace vc::walker
