// Short names of a documentation repository, cut from its URL text: the URL
// is split at every "/" (empty segments count), never parsed, so an scp-like
// "git@host:owner/repo.git" works as well as an HTTPS address.
//
//   repoFullNameFromUrl("https://github.com/acme/widgets.git")  // "acme/widgets"
import type { DocsRepo } from "./records";

function segments(url: string): string[] {
  return url.split("/");
}

// The last segment without one trailing ".git"; a URL ending in "/" gives "".
export function repoNameFromUrl(url: string): string {
  return segments(url).at(-1)!.replace(/\.git$/, "");
}

// The second-last segment; "" when the URL holds no "/".
export function repoOwnerFromUrl(url: string): string {
  return segments(url).at(-2) ?? "";
}

export function repoFullNameFromUrl(url: string): string {
  return `${repoOwnerFromUrl(url)}/${repoNameFromUrl(url)}`;
}

export const SEARCH_DOCS_PREFIX = "search_docs_";

// The model's tool names allow no "-", so the id's hyphens become "_".
export function docsToolName(repo: Pick<DocsRepo, "id">): string {
  return SEARCH_DOCS_PREFIX + repo.id.replaceAll("-", "_");
}
