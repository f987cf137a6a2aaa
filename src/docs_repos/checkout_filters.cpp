#include "checkout_filters.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

namespace vc::docs_repos {
namespace {

namespace fs = std::filesystem;

struct BufFreer {
  void operator()(git_buf* buf) const { git_buf_dispose(buf); }
};
using Buf = std::unique_ptr<git_buf, BufFreer>;

struct ConfigFreer {
  void operator()(git_config* config) const { git_config_free(config); }
};
using Config = std::unique_ptr<git_config, ConfigFreer>;

bool may_be_read(const fs::path& file) {
  std::error_code error;
  const bool found = fs::exists(file, error);
  // A file that cannot even be checked may still be read by the checkout.
  return found || (error && error != std::errc::no_such_file_or_directory);
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

// Any attributes file in the tree, in any directory; compared without case
// because a case-insensitive file system reads ".GitAttributes" too.
bool tree_has_attributes(const git_tree* tree, bool& failed) {
  bool found = false;
  const auto visit = [](const char*, const git_tree_entry* entry, void* payload) {
    if (!equals_ignoring_case(git_tree_entry_name(entry), ".gitattributes")) return 0;
    *static_cast<bool*>(payload) = true;
    return -1;
  };
  const int rc = git_tree_walk(tree, GIT_TREEWALK_PRE, visit, &found);
  failed = rc < 0 && !found;
  return found;
}

// The attributes file libgit2 reads from the directories of one search-path
// level (colon-separated, as libgit2 keeps them).
bool search_path_has(int level, const char* name) {
  git_buf raw = GIT_BUF_INIT;
  Buf paths(&raw);
  if (git_libgit2_opts(GIT_OPT_GET_SEARCH_PATH, level, &raw) < 0) return true;
  std::string_view rest(raw.ptr ? raw.ptr : "", raw.size);
  while (!rest.empty()) {
    const auto end = rest.find(GIT_PATH_LIST_SEPARATOR);
    const std::string_view dir = rest.substr(0, end);
    if (!dir.empty() && may_be_read(fs::path(dir) / name)) return true;
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  return false;
}

bool config_may_filter(git_repository* repo) {
  git_config* raw = nullptr;
  if (git_repository_config_snapshot(&raw, repo) < 0) return true;
  Config config(raw);
  git_config_entry* entry = nullptr;
  const auto is_set = [&](const char* name) {
    if (git_config_get_entry(&entry, config.get(), name) == GIT_ENOTFOUND) return false;
    git_config_entry_free(entry);
    return true;
  };
  int autocrlf = 0;
  const int autocrlf_rc = git_config_get_bool(&autocrlf, config.get(), "core.autocrlf");
  // Anything but a plain false (also "input", which is no boolean) is left to
  // the filters, as is any core.eol.
  const bool converts = autocrlf_rc == 0 ? autocrlf != 0 : autocrlf_rc != GIT_ENOTFOUND;
  return converts || is_set("core.eol") || is_set("core.attributesFile");
}

}  // namespace

bool checkout_may_filter(git_repository* repo, const git_tree* tree) {
  bool failed = false;
  if (tree_has_attributes(tree, failed) || failed) return true;
  if (config_may_filter(repo)) return true;
  git_buf raw = GIT_BUF_INIT;
  Buf info(&raw);
  if (git_repository_item_path(&raw, repo, GIT_REPOSITORY_ITEM_INFO) < 0 ||
      may_be_read(fs::path(raw.ptr) / "attributes"))
    return true;
  return search_path_has(GIT_CONFIG_LEVEL_XDG, "attributes") ||
         search_path_has(GIT_CONFIG_LEVEL_SYSTEM, "gitattributes");
}

}  // namespace vc::docs_repos
