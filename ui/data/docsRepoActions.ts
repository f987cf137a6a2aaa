// Documentation repositories as the page handles them: a URL check by the
// host, a stored row whose clone-and-index run goes on in the host while the
// page carries on, and deletion of row, clone and index.
//
// The host writes its own progress into the row; the page never reads it back
// during a run and keeps only its own status ("indexing", "ready", "error")
// in the mirror.
import { toast } from "sonner";
import { invoke } from "../platform/invoke";
import { withDb } from "./db";
import { newId } from "./ids";
import { logger } from "./logger";
import { mirrorOnly, withEntry, withRow, writeThenMirror } from "./mirror";
import type { DocsRepo } from "./records";
import { repoNameFromUrl } from "./repoNames";
import { maskUrlCredentials } from "./urlCredentials";
import { sqlCreateDocsRepo, sqlDeleteDocsRepoById, sqlGetDocsRepoById } from "./statements/docsRepos";

export type UrlValidation = { isValid: true } | { isValid: false; error: string };

// A repository deleted meanwhile stays deleted.
function patchRepo(id: string, change: Partial<DocsRepo>): void {
  mirrorOnly((current) => withEntry(current, "docsRepos", id, change));
}

// Never rejects: an unreachable or malformed URL comes back with the host's
// text.
export async function validateDocsRepoUrl(url: string): Promise<UrlValidation> {
  const shownUrl = maskUrlCredentials(url);
  logger.info(`Validating docs repo ${shownUrl}`);
  try {
    await invoke("validate_git_repo_url", { url });
    console.log(`Repository validation successful for: ${shownUrl}`);
    return { isValid: true };
  } catch (failure) {
    console.error(`Repository validation failed for: ${shownUrl}`, maskUrlCredentials(String(failure)));
    return { isValid: false, error: typeof failure === "string" ? failure : "Unknown validation error" };
  }
}

// Resolves as soon as the row is stored; the clone-and-index run reports
// its outcome later, in a toast and in the entry's status.
export async function addDocsRepo(url: string, dir: string | null): Promise<DocsRepo> {
  const validation = await validateDocsRepoUrl(url);
  if (!validation.isValid) throw new Error(validation.error);
  const id = newId();
  const repo = await writeThenMirror(
    async () => {
      await withDb((db) => sqlCreateDocsRepo(db, { id, url, dir }));
      const stored = await withDb((db) => sqlGetDocsRepoById(db, { id }));
      return { ...stored, status: "indexing" };
    },
    (current, shown) => withRow(current, "docsRepos", shown),
  );
  const name = repoNameFromUrl(repo.url);
  invoke("clone_and_index_repository", { repoId: id, url, dir }).then(
    () => {
      patchRepo(id, { status: "ready" });
      toast(`${name} indexed successfully`);
    },
    (failure: unknown) => {
      // The host's text quotes the URL as typed.
      logger.error("Error indexing repository:", maskUrlCredentials(String(failure)));
      toast.error(`Idx Err ${name}: ${String(failure)}`);
      patchRepo(id, { status: "error", error_message: String(failure) });
    },
  );
  return repo;
}

// The row goes whether or not the host could remove clone and index: a
// failed removal is only logged and may leave directories on disk.
export async function deleteDocsRepo(id: string): Promise<void> {
  invoke("delete_docs_repo", { id }).catch((failure: unknown) =>
    logger.error("[Host] Deletion error:", failure),
  );
  await writeThenMirror(
    () => withDb((db) => sqlDeleteDocsRepoById(db, { id })),
    (current) => {
      if (!(id in current.docsRepos)) return {};
      const docsRepos = { ...current.docsRepos };
      delete docsRepos[id];
      return { docsRepos };
    },
  );
}
