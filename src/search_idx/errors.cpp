#include "errors.h"

#include <array>

namespace vc::search_idx {
namespace {

// Prefixes in declaration order of each enumeration. Texts that name a
// product begin with the product in use: the engine SQLite FTS5, the
// framework Platform.
constexpr std::array<std::string_view, 10> kIndexingPrefixes = {
    "IO Error: ",
    "SQLite FTS5 Error: ",
    "Platform API Error: ",
    "Invalid Path: ",
    "Task Join Error: ",
    "Commit Failed: ",
    "Rollback Failed: ",
    "Repository path not found or not a directory: ",
    "Specified relative start directory not found: ",
    "Directory Open Error: ",
};
static_assert(static_cast<std::size_t>(IndexingError::Kind::DirectoryOpen) + 1 == kIndexingPrefixes.size());

constexpr std::array<std::string_view, 5> kSearchPrefixes = {
    "SQLite FTS5 Error: ",
    "Platform API Error: ",
    "Invalid Path: ",
    "Query Parse Error: ",
    "Repository Root Path Not Found: ",
};
static_assert(static_cast<std::size_t>(SearchError::Kind::RepoRootNotFound) + 1 == kSearchPrefixes.size());

}  // namespace

std::string IndexingError::display() const {
  return std::string(kIndexingPrefixes[static_cast<std::size_t>(kind)]) + detail;
}

std::string SearchError::display() const {
  return std::string(kSearchPrefixes[static_cast<std::size_t>(kind)]) + detail;
}

}  // namespace vc::search_idx
