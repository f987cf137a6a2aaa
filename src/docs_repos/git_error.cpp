/*
 * Builds the error text for a libgit2 failure. The text is libgit2's message, then "; class=Name
 * (n)" when the class lies in 1 to 34, then "; code=Name (n)" when the return code has a name. The
 * one-argument form reads this thread's last libgit2 error and makes its bytes valid UTF-8. It
 * then hands the parts to the explicit form. With no error recorded it uses a fixed message and
 * class 0, so only the code part can be added.
 */
#include "git_error.h"

#include <git2/errors.h>

#include <array>
#include <string_view>

#include <fmt/format.h>

#include "platform/text/utf8.h"

namespace vc::docs_repos {
namespace {

// Indexed by class number, 1 to 34.
constexpr std::array<std::string_view, 35> kClassNames = {
    "",          "NoMemory",  "Os",         "Invalid", "Reference", "Zlib",       "Repository",
    "Config",    "Regex",     "Odb",        "Index",   "Object",    "Net",        "Tag",
    "Tree",      "Indexer",   "Ssl",        "Submodule", "Thread",  "Stash",      "Checkout",
    "FetchHead", "Merge",     "Ssh",        "Filter",  "Revert",    "Callback",   "CherryPick",
    "Describe",  "Rebase",    "Filesystem", "Patch",   "Worktree",  "Sha",        "Http"};

// Returns an empty view for any code without a name here, such as -1, -2 and -23 to -32.
// git_error_text takes that as "add no code part".
std::string_view code_name(int code) {
  switch (code) {
    case -3: return "NotFound";
    case -4: return "Exists";
    case -5: return "Ambiguous";
    case -6: return "BufSize";
    case -7: return "User";
    case -8: return "BareRepo";
    case -9: return "UnbornBranch";
    case -10: return "Unmerged";
    case -11: return "NotFastForward";
    case -12: return "InvalidSpec";
    case -13: return "Conflict";
    case -14: return "Locked";
    case -15: return "Modified";
    case -16: return "Auth";
    case -17: return "Certificate";
    case -18: return "Applied";
    case -19: return "Peel";
    case -20: return "Eof";
    case -21: return "Invalid";
    case -22: return "Uncommitted";
    case -33: return "HashsumMismatch";
    case -34: return "IndexDirty";
    case -35: return "ApplyFail";
    case -36: return "Owner";
    // libgit2 1.5 has no time-out code yet; newer releases report -37.
    case -37: return "Timeout";
    default: return {};
  }
}

}  // namespace

std::string git_error_text(const std::string& message, int error_class, int code) {
  std::string text = message;
  // Class 0, negative classes and 35 or more add nothing, so the empty first slot is never
  // printed. For example, class 12 appends "; class=Net (12)".
  if (error_class >= 1 && error_class < static_cast<int>(kClassNames.size()))
    text += fmt::format("; class={} ({})", kClassNames[error_class], error_class);
  // For example, code -16 appends "; code=Auth (-16)", while -1 leaves the text as it was.
  if (auto name = code_name(code); !name.empty()) text += fmt::format("; code={} ({})", name, code);
  return text;
}

std::string git_error_text(int code) {
  const git_error* last = git_error_last();
  // Class 0 keeps the class part out, so this text can gain at most a code part.
  if (!last || !last->message) return git_error_text("an unknown error occurred", 0, code);
  // A remote's own error text reaches us byte for byte and need not be UTF-8;
  // every text built from this one is answered to the page and stored.
  return git_error_text(text::lossy_utf8(last->message), last->klass, code);
}

}  // namespace vc::docs_repos
