// Permission grants of the page and the access check every plugin call passes
// before it reaches its plugin.
//
//   auto access = vc::acl::check(vc::acl::app_grants(), "main", true, "plugin:fs|exists");
//   if (!access) reject(access.error());          // "Command plugin:fs|exists not allowed by ACL"
//   else fs_exists(args, access->scopes, home);
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result/result.h"

namespace vc::acl {

// One allowed or denied scope entry, e.g. {"path": "$HOME/**"} or a URL glob.
struct ScopeEntry {
  std::string path;  // glob over paths; "$HOME" expands to the home folder
  std::string url;   // glob over URLs
};

struct Scopes {
  std::vector<ScopeEntry> allow;
  std::vector<ScopeEntry> deny;
};

struct Grant {
  std::string key;     // "plugin:<group>|<command>"
  std::string window;  // "main"
  bool local_only = true;  // content of the app's own origin only
  Scopes scopes;       // command scope attached to this grant (may be empty)
};

struct GrantTable {
  std::vector<Grant> grants;
  // Global scope per plugin group ("fs", "opener").
  std::vector<std::pair<std::string, Scopes>> global_scopes;
};

// The table compiled into the application.
const GrantTable& app_grants();

// The scopes collected from every matching grant plus the group's global scope.
struct Access {
  Scopes command;
  Scopes global;
};

// Refused with "Command {} not allowed by ACL" when no grant matches.
Result<Access, std::string> check(const GrantTable& table, std::string_view window,
                                  bool from_app_origin, std::string_view command_key);

// The absolute form of a path sent by the page, with "." and ".." removed
// and symbolic links resolved as far as the path exists; none for a relative
// path or one holding a NUL byte. Scope checks and the file operation after
// them both use this form.
std::optional<std::filesystem::path> normalise_path(std::string_view raw);

// True when `path` (absolute, normalised by the caller) is allowed by some
// allow entry of `access` and denied by none; "$HOME" expands to `home`.
bool path_allowed(const Access& access, const std::filesystem::path& path,
                  const std::filesystem::path& home);
bool url_allowed(const Access& access, std::string_view url);

}  // namespace vc::acl
