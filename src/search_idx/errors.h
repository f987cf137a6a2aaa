// The two error enumerations of the documentation index: IndexingError for
// locating, opening and building an index, SearchError for searching it.
// Each error displays as its variant's fixed prefix followed directly by the
// text it carries; that display text is what commands answer. Only kinds
// that something here produces are listed.
//
//   IndexingError e{IndexingError::Kind::InvalidPath, ".."};
//   e.display();  // "Invalid Path: .."
#pragma once

#include <string>

namespace vc::search_idx {

struct IndexingError {
  enum class Kind {
    Io,
    SearchEngine,
    FrameworkApi,
    InvalidPath,
    TaskJoin,
    CommitFailed,
    RollbackFailed,
    RepoPathNotFound,
    StartDirNotFound,
    DirectoryOpen,
  };

  Kind kind;
  std::string detail;  // the carried error's own text

  std::string display() const;
};

struct SearchError {
  enum class Kind {
    SearchEngine,
    FrameworkApi,
    InvalidPath,
    QueryParse,
    RepoRootNotFound,
  };

  Kind kind;
  std::string detail;

  std::string display() const;
};

}  // namespace vc::search_idx
