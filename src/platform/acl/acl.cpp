/*
 * Builds the app's fixed table of command grants, and checks commands, paths and URLs against it.
 * app_grants builds the table once. check collects, into an Access, the scopes of every grant
 * matching a command key and window, plus the global scopes of the command's group. path_allowed
 * and url_allowed test a value against that Access: a deny in either scope set refuses it, and
 * otherwise one allow must match. Paths are compared one segment at a time, with a leading $HOME
 * expanded into literal segments. normalise_path turns raw text into an absolute, lexically
 * normal, weakly canonical path, or nothing.
 */
#include "acl.h"

#include <fmt/format.h>

#include <initializer_list>
#include <span>

namespace vc::acl {
namespace {

// Every grant in the table is bound to this window name.
constexpr std::string_view kWindow = "main";

Scopes home_scope() { return Scopes{.allow = {ScopeEntry{.path = "$HOME/**", .url = {}}}, .deny = {}}; }

// Keys take the form "plugin:<group>|<command>", for example "plugin:fs|exists". With local_only
// set, check skips the grant unless the call comes from the app origin.
void grant_all(GrantTable& table, std::string_view group,
               std::initializer_list<std::string_view> commands, const Scopes& scopes = {}) {
  for (auto command : commands)
    table.grants.push_back(Grant{.key = fmt::format("plugin:{}|{}", group, command),
                                 .window = std::string(kWindow),
                                 .local_only = true,
                                 .scopes = scopes});
}

GrantTable build_app_grants() {
  GrantTable table;
  grant_all(table, "app", {"name", "version", "identifier", "platform_version"});
  grant_all(table, "event", {"emit", "emit_to", "listen", "unlisten"});
  grant_all(table, "image", {"new", "from_bytes", "from_path", "rgba", "size"});
  grant_all(table, "menu",
            {"new", "append", "prepend", "insert", "remove", "remove_at", "items", "get", "popup",
             "create_default", "set_as_app_menu", "set_as_window_menu",
             "set_as_windows_menu_for_nsapp", "set_as_help_menu_for_nsapp", "text", "set_text",
             "is_enabled", "set_enabled", "set_accelerator", "is_checked", "set_checked",
             "set_icon"});
  grant_all(table, "path",
            {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename",
             "is_absolute"});
  grant_all(table, "resources", {"close"});
  grant_all(table, "tray",
            {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title",
             "set_visible", "set_temp_dir_path", "set_icon_as_template",
             "set_show_menu_on_left_click"});
  grant_all(table, "webview",
            {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"});
  grant_all(table, "window",
            {"get_all_windows", "scale_factor", "inner_position", "outer_position", "inner_size",
             "outer_size", "is_fullscreen", "is_minimized", "is_maximized", "is_focused",
             "is_decorated", "is_resizable", "is_maximizable", "is_minimizable", "is_closable",
             "is_visible", "is_enabled", "is_always_on_top", "title", "current_monitor",
             "primary_monitor", "monitor_from_point", "available_monitors", "cursor_position",
             "theme", "internal_toggle_maximize"});
  grant_all(table, "dialog", {"ask", "confirm", "message", "open", "save"});
  grant_all(table, "fs",
            {"exists", "stat", "lstat", "fstat", "open", "read", "seek", "read_dir", "read_file",
             "read_text_file", "read_text_file_lines", "read_text_file_lines_next", "watch",
             "unwatch"},
            home_scope());
  // Two commands are granted a second time with the same scope.
  grant_all(table, "fs", {"read_dir", "read_file"}, home_scope());
  // A grant without a scope: the scope check then allows no path at all.
  grant_all(table, "fs", {"mkdir"});
  // Revealing an item shows it in the file manager: it reaches paths as
  // opening one does, so it has the same scope.
  grant_all(table, "opener", {"open_path", "reveal_item_in_dir"}, home_scope());
  // open_url has no command scope, so its URLs are judged by the opener global scope alone.
  grant_all(table, "opener", {"open_url"});
  grant_all(table, "sql", {"load", "select", "execute", "close"});
  grant_all(table, "credentials", {"get", "set"});

  // Each of the four patterns is added twice, eight entries in all. Duplicates do not change the
  // result, because allowed only ORs the matches.
  Scopes opener_urls;
  for (int copy = 0; copy < 2; ++copy)
    for (auto url : {"mailto:*", "tel:*", "http://*", "https://*"})
      opener_urls.allow.push_back(ScopeEntry{.path = {}, .url = url});
  // The fs global scope is empty, so fs path checks rest on command scopes alone.
  table.global_scopes = {{"fs", Scopes{}}, {"opener", std::move(opener_urls)}};
  return table;
}

// "plugin:fs|exists" -> "fs"
std::string_view group_of(std::string_view key) {
  constexpr std::string_view prefix = "plugin:";
  // A key without the prefix yields an empty group, which matches neither global scope here.
  if (!key.starts_with(prefix)) return {};
  key.remove_prefix(prefix.size());
  // With no '|', find returns npos and the whole rest is taken as the group.
  return key.substr(0, key.find('|'));
}

// Glob over one path segment: '*' is any run of characters, '?' one character.
bool segment_matches(std::string_view pattern, std::string_view text) {
  // star keeps the last '*' seen and resume the text position it has absorbed up to. On a mismatch
  // the '*' absorbs one more character. Pattern "a*c" against "abc": 'a' matches, '*' sets star=1
  // and resume=1, 'c' fails on 'b', so p=2 and t=2, then 'c' matches and p reaches 3, giving true.
  std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

struct Segment {
  std::string text;
  bool literal;  // came from "$HOME": compared as is, never as a glob
};

// Empty pieces are skipped, so "/a//b/" gives "a" and "b". Pieces are appended to `into`, which
// lets the home segments come first.
std::vector<Segment> split(std::string_view text, bool literal, std::vector<Segment> into = {}) {
  std::size_t start = 0;
  while (start <= text.size()) {
    auto end = text.find('/', start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) into.push_back({std::string(text.substr(start, end - start)), literal});
    start = end + 1;
  }
  return into;
}

// "**" is any number of whole segments, none included, so "$HOME/**" also
// matches the home folder itself.
bool segments_match(std::span<const Segment> pattern, std::span<const Segment> path) {
  // An empty pattern matches only an empty path.
  if (pattern.empty()) return path.empty();
  const Segment& head = pattern.front();
  if (!head.literal && head.text == "**") {
    // Every count of skipped segments is tried, from none to all; "**" against ["a","b"] tries 0,
    // 1 and 2.
    for (std::size_t skip = 0; skip <= path.size(); ++skip)
      if (segments_match(pattern.subspan(1), path.subspan(skip))) return true;
    return false;
  }
  if (path.empty()) return false;
  // Literal segments are compared exactly, so a '*' or '?' in the home folder's name is never
  // treated as a glob.
  bool same = head.literal ? head.text == path.front().text
                           : segment_matches(head.text, path.front().text);
  return same && segments_match(pattern.subspan(1), path.subspan(1));
}

bool path_glob_matches(std::string_view glob, const std::filesystem::path& path,
                       const std::filesystem::path& home) {
  constexpr std::string_view home_variable = "$HOME";
  std::vector<Segment> pattern;
  if (glob.starts_with(home_variable)) {
    pattern = split(home.string(), true);
    glob.remove_prefix(home_variable.size());
  } else if (!glob.starts_with('/')) {
    return false;
  }
  pattern = split(glob, false, std::move(pattern));
  return segments_match(pattern, split(path.string(), true));
}

template <class Matches>
bool allowed(const Access& access, Matches matches) {
  bool allow = false;
  // Command scopes are checked before global ones. A deny in the global set still refuses a path
  // that a command allow already matched, and with no allow entries the result is false.
  for (const Scopes* scopes : {&access.command, &access.global}) {
    for (const auto& entry : scopes->deny)
      if (matches(entry)) return false;
    // Once allow is true, the OR skips any further matching.
    for (const auto& entry : scopes->allow) allow = allow || matches(entry);
  }
  return allow;
}

void append(Scopes& into, const Scopes& from) {
  into.allow.insert(into.allow.end(), from.allow.begin(), from.allow.end());
  into.deny.insert(into.deny.end(), from.deny.begin(), from.deny.end());
}

}  // namespace

const GrantTable& app_grants() {
  // A function-local static: built once on first use, and C++ makes that initialisation
  // thread-safe.
  static const GrantTable table = build_app_grants();
  return table;
}

Result<Access, std::string> check(const GrantTable& table, std::string_view window,
                                  bool from_app_origin, std::string_view command_key) {
  Access access;
  bool granted = false;
  for (const auto& grant : table.grants) {
    // Key and window must match exactly.
    if (grant.key != command_key || grant.window != window) continue;
    if (grant.local_only && !from_app_origin) continue;
    granted = true;
    // The scopes of every matching grant are joined, so the doubly granted read_dir and read_file
    // get each home entry twice.
    append(access.command, grant.scopes);
  }
  // When no grant matches, the command is refused outright.
  if (!granted) return fail(fmt::format("Command {} not allowed by ACL", command_key));
  auto group = group_of(command_key);
  for (const auto& [name, scopes] : table.global_scopes)
    if (name == group) append(access.global, scopes);
  return access;
}

std::optional<std::filesystem::path> normalise_path(std::string_view raw) {
  // Text with an embedded NUL is refused.
  if (raw.find('\0') != std::string_view::npos) return std::nullopt;
  std::filesystem::path path(raw);
  // Relative paths are refused, since the scopes only hold absolute patterns.
  if (!path.is_absolute()) return std::nullopt;
  // Lexical first, so no ".." is left in the part that does not exist yet
  // and could step back through a symbolic link after the check.
  std::error_code error;
  // weakly_canonical resolves symbolic links in the part of the path that exists and keeps the
  // rest lexically; any error gives nothing.
  auto resolved = std::filesystem::weakly_canonical(path.lexically_normal(), error);
  if (error) return std::nullopt;
  return resolved;
}

bool path_allowed(const Access& access, const std::filesystem::path& path,
                  const std::filesystem::path& home) {
  // A relative path is refused before any scope is looked at.
  if (!path.is_absolute()) return false;
  return allowed(access, [&](const ScopeEntry& entry) {
    // Entries with an empty path, such as URL-only entries, never match a path.
    return !entry.path.empty() && path_glob_matches(entry.path, path, home);
  });
}

bool url_allowed(const Access& access, std::string_view url) {
  return allowed(access, [&](const ScopeEntry& entry) {
    // Entries with an empty url, such as path-only entries, never match a URL.
    return !entry.url.empty() && segment_matches(entry.url, url);
  });
}

}  // namespace vc::acl
