// XDG base directories: configuration under $XDG_CONFIG_HOME (default
// ~/.config), data under $XDG_DATA_HOME (default ~/.local/share).
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "paths.h"

namespace vc::paths {
namespace {

std::optional<std::filesystem::path> absolute_env(const char* name) {
  const char* value = std::getenv(name);
  // An empty value is treated the same as an unset one.
  if (!value || !*value) return std::nullopt;
  std::filesystem::path path(value);
  // The XDG rules say relative values are invalid and must be ignored.
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

}  // namespace

Result<std::filesystem::path, std::string> home_dir() {
  // A relative HOME is ignored like a relative XDG value, falling through to the password
  // database.
  if (auto home = absolute_env("HOME")) return *home;
  if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir && *entry->pw_dir)
    return std::filesystem::path(entry->pw_dir);
  return fail(std::string("Could not determine the home directory"));
}

std::optional<std::string> login_name() {
  // The password database of the real user comes before USER, so USER is used only when the
  // account has no name.
  if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_name && *entry->pw_name)
    return std::string(entry->pw_name);
  if (const char* user = std::getenv("USER"); user && *user) return std::string(user);
  return std::nullopt;
}

Result<std::filesystem::path, std::string> AppDirs::base(BaseDirectory base) const {
  if (base == BaseDirectory::Home) return home_dir();
  // Home has already returned, so anything that is not AppConfig is AppData here.
  const char* variable = base == BaseDirectory::AppConfig ? "XDG_CONFIG_HOME" : "XDG_DATA_HOME";
  // With XDG_CONFIG_HOME=/c and identifier com.vemora.chat this gives /c/com.vemora.chat, and no
  // home folder is needed at all.
  if (auto root = absolute_env(variable)) return *root / identifier_;
  auto home = home_dir();
  if (!home) return fail(std::move(home).error());
  auto root = base == BaseDirectory::AppConfig ? *home / ".config" : *home / ".local" / "share";
  return root / identifier_;
}

Result<std::filesystem::path, std::string> AppDirs::resolve(
    BaseDirectory base_dir, const std::filesystem::path& relative) const {
  // The check comes before base(), so an absolute path is refused even when no home folder can be
  // found.
  if (relative.is_absolute())
    return fail("Path " + relative.string() + " is absolute; expected a relative path");
  auto root = base(base_dir);
  if (!root) return root;
  return *root / relative;
}

}  // namespace vc::paths
