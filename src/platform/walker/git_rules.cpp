#include "git_rules.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/paths/paths.h"

namespace vc::walker {
namespace fs = std::filesystem;
namespace {

std::optional<std::string> read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

// A value as git reads it: quotes group, backslash escapes, "#" or ";"
// outside quotes starts a comment, unquoted trailing blanks are dropped.
std::string config_value(std::string_view raw) {
  std::string value;
  std::size_t keep = 0;  // length without unquoted trailing blanks
  bool quoted = false;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if (c == '"') {
      quoted = !quoted;
    } else if (c == '\\' && i + 1 < raw.size()) {
      char next = raw[++i];
      value += next == 'n' ? '\n' : next == 't' ? '\t' : next == 'b' ? '\b' : next;
      keep = value.size();
    } else if (!quoted && (c == '#' || c == ';')) {
      break;
    } else {
      value += c;
      if (quoted || !std::isspace(static_cast<unsigned char>(c))) keep = value.size();
    }
  }
  value.resize(keep);
  return std::string(trim(value));
}

std::optional<fs::path> xdg_config_dir() {
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) return fs::path(xdg);
  auto home = paths::home_dir();
  if (!home) return std::nullopt;
  return *home / ".config";
}

fs::path expand_home(const std::string& value) {
  if (value.starts_with("~/"))
    if (auto home = paths::home_dir()) return *home / value.substr(2);
  return value;
}

}  // namespace

std::optional<std::string> excludes_file_setting(std::string_view config) {
  std::optional<std::string> setting;
  bool in_core = false;
  std::istringstream lines{std::string(config)};
  for (std::string line; std::getline(lines, line);) {
    std::string_view text = trim(line);
    if (text.empty() || text.front() == '#' || text.front() == ';') continue;
    if (text.front() == '[') {
      std::size_t close = text.find(']');
      in_core = close != std::string_view::npos && lower(trim(text.substr(1, close - 1))) == "core";
      continue;
    }
    if (!in_core) continue;
    std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    if (lower(trim(text.substr(0, equals))) == "excludesfile")
      setting = config_value(trim(text.substr(equals + 1)));
  }
  return setting;
}

fs::path exclude_file(const fs::path& work_tree) {
  fs::path git_dir = work_tree / ".git";
  std::error_code error;
  if (!fs::is_directory(git_dir, error)) {
    auto pointer = read_text(git_dir).value_or("");
    std::string_view text = trim(pointer);
    if (text.starts_with("gitdir:")) git_dir = work_tree / fs::path(std::string(trim(text.substr(7))));
  }
  // A linked worktree shares "info" with the main repository.
  if (auto common = read_text(git_dir / "commondir")) git_dir = git_dir / std::string(trim(*common));
  return git_dir / "info" / "exclude";
}

std::optional<fs::path> global_excludes_file() {
  std::optional<std::string> setting;
  auto xdg = xdg_config_dir();
  auto home = paths::home_dir();
  std::vector<fs::path> configs;  // git reads them in this order; the later wins
  if (xdg) configs.push_back(*xdg / "git" / "config");
  if (home) configs.push_back(*home / ".gitconfig");
  for (const auto& config : configs)
    if (auto text = read_text(config))
      if (auto value = excludes_file_setting(*text)) setting = value;
  if (setting) return expand_home(*setting);
  if (!xdg) return std::nullopt;
  return *xdg / "git" / "ignore";
}

}  // namespace vc::walker
