// How a libgit2 failure is written in our error texts and records: libgit2's
// message, then "; class=Net (12)" when the failure names a class and
// "; code=Auth (-16)" when its return code is a specific one.
//
//   if (int rc = git_repository_open(&repo, path); rc < 0) return git_error_text(rc);
#pragma once

#include <string>

namespace vc::docs_repos {

// Reads libgit2's last error of this thread for the call that returned `code`;
// bytes of it that are not valid UTF-8 become U+FFFD.
std::string git_error_text(int code);

// The same form from explicit parts.
std::string git_error_text(const std::string& message, int error_class, int code);

}  // namespace vc::docs_repos
