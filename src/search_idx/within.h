// Containment of files in a repository clone. A clone is outside input: a
// symbolic link in it must not make the index read, store or hand to the
// model a file from elsewhere on the machine.
#pragma once

#include <filesystem>
#include <string_view>

namespace vc::search_idx {

inline constexpr std::string_view kOutsideRepository = "the path leads outside the repository";

// True when `path`, with every symbolic link resolved, lies outside `root`
// (also resolved). A path that does not resolve is left to whoever opens it,
// which reports the system's own reason.
bool leads_outside(const std::filesystem::path& root, const std::filesystem::path& path);

}  // namespace vc::search_idx
