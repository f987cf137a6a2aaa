// Whether a checkout could rewrite any file on its way to the working tree.
// Line-ending conversion and keyword expansion come only from attributes
// (a .gitattributes file in the tree, info/attributes, the global or system
// attributes file) or from core.autocrlf; with none of them every filter
// passes content through unchanged, yet looking them up costs a path
// resolution per file.
//
//   checkout.disable_filters = !checkout_may_filter(repo, tree);
#pragma once

#include <git2.h>

namespace vc::docs_repos {

// True unless it is certain that no filter applies to any file of `tree`;
// any failure to tell counts as "may filter".
bool checkout_may_filter(git_repository* repo, const git_tree* tree);

}  // namespace vc::docs_repos
