#include "errors.h"

namespace vc::search_idx {
std::string IndexingError::display() const {
  using K = Kind;
  std::string prefix;
  switch (kind) {
    case K::Io: prefix = "IO Error: "; break;
    case K::SearchEngine: prefix = std::string(kEngineName) + " Error: "; break;
    case K::FrameworkApi: prefix = std::string(kFrameworkName) + " API Error: "; break;
    case K::InvalidPath: prefix = "Invalid Path: "; break;
    case K::Walk: prefix = std::string(kWalkerName) + " Error: "; break;
    case K::TaskJoin: prefix = "Task Join Error: "; break;
    case K::Schema: prefix = "Schema Error: "; break;
    case K::IndexingFailed: prefix = "Indexing Failed: "; break;
    case K::CommitFailed: prefix = "Commit Failed: "; break;
    case K::RollbackFailed: prefix = "Rollback Failed: "; break;
    case K::RepoPathNotFound: prefix = "Repository path not found or not a directory: "; break;
    case K::StartDirNotFound: prefix = "Specified relative start directory not found: "; break;
    case K::DirectoryOpen: prefix = "Directory Open Error: "; break;
  }
  return prefix + detail;
}

std::string SearchError::display() const {
  using K = Kind;
  std::string prefix;
  switch (kind) {
    case K::Io: prefix = "IO Error: "; break;
    case K::SearchEngine: prefix = std::string(kEngineName) + " Error: "; break;
    case K::FrameworkApi: prefix = std::string(kFrameworkName) + " API Error: "; break;
    case K::InvalidPath: prefix = "Invalid Path: "; break;
    case K::QueryParse: prefix = "Query Parse Error: "; break;
    case K::SearchFailed: prefix = "Search Failed: "; break;
    case K::IndexNotFound: prefix = "Index not found for repository ID: "; break;
    case K::Schema: prefix = "Schema Error: "; break;
    case K::RepoRootNotFound: prefix = "Repository Root Path Not Found: "; break;
  }
  return prefix + detail;
}

}  // namespace vc::search_idx
