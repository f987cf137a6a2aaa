/*
 * Checks both forms of git_error_text. A table of class and code pairs, including values just past
 * each named range, is run through the explicit form. The thread-local form is then fed by
 * git_error_set_str and by a real failing git_repository_open.
 */
#include "git_error.h"

#include <git2.h>
#include <gtest/gtest.h>

namespace vc::docs_repos {
namespace {

TEST(GitErrorText, AddsClassAndCodeOnlyWhenTheyAreSpecific) {
  struct Case {
    int error_class;
    int code;
    const char* expected;
  };
  // The last three rows sit at the edges: class 35 is one past the table, and -2 and -23 fall in
  // gaps of code_name.
  const Case cases[] = {
      {0, -1, "failed"},
      {12, -1, "failed; class=Net (12)"},
      {23, -16, "failed; class=Ssh (23); code=Auth (-16)"},
      {34, -17, "failed; class=Http (34); code=Certificate (-17)"},
      {2, -3, "failed; class=Os (2); code=NotFound (-3)"},
      {21, -20, "failed; class=FetchHead (21); code=Eof (-20)"},
      {33, -22, "failed; class=Sha (33); code=Uncommitted (-22)"},
      {1, -33, "failed; class=NoMemory (1); code=HashsumMismatch (-33)"},
      {27, -36, "failed; class=CherryPick (27); code=Owner (-36)"},
      {0, -37, "failed; code=Timeout (-37)"},
      // Outside the named ranges: nothing is added.
      {35, -23, "failed"},
      {-1, -30, "failed"},
      {0, -2, "failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(git_error_text("failed", c.error_class, c.code), c.expected);
  }
}

TEST(GitErrorText, ReadsLibgit2sLastErrorOfThisThread) {
  // The library is set up and shut down inside the test so that setting and reading its last error
  // works.
  git_libgit2_init();
  git_error_set_str(GIT_ERROR_SSH, "handshake failed");
  EXPECT_EQ(git_error_text(GIT_EEOF), "handshake failed; class=Ssh (23); code=Eof (-20)");
  git_repository* repo = nullptr;
  const int rc = git_repository_open(&repo, "/nonexistent/vc-docs-repos-test");
  // An assertion, since the next expectation only holds if the open failed with NotFound.
  ASSERT_EQ(rc, GIT_ENOTFOUND);
  EXPECT_EQ(git_error_text(rc),
            "failed to resolve path '/nonexistent/vc-docs-repos-test': No such file or directory; "
            "class=Os (2); code=NotFound (-3)");
  git_libgit2_shutdown();
}

}  // namespace
}  // namespace vc::docs_repos
