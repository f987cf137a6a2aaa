// The path a plugin command may work on: the one it was sent, normalised
// (absolute, no "..", links resolved), when the call's scopes allow it
// relative to the user's home folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/acl/acl.h"
#include "platform/paths/paths.h"

namespace vc::plugins {

inline std::optional<std::filesystem::path> path_in_scope(const std::string& raw, const acl::Access& access) {
  auto home = paths::home_dir();
  if (!home) return std::nullopt;
  auto normal_home = acl::normalise_path(home->string());
  auto path = acl::normalise_path(raw);
  if (!path || !normal_home || !acl::path_allowed(access, *path, *normal_home)) return std::nullopt;
  return path;
}

}  // namespace vc::plugins
