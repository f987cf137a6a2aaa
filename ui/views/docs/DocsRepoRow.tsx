import { Trash2 } from "lucide-react";
import { toast } from "sonner";
import { dataActions } from "../../data/dataActions";
import type { DocsRepo } from "../../data/records";
import { repoNameFromUrl } from "../../data/repoNames";
import { Button } from "../kit/Button";
import { DocsRepoStatusBadge } from "./DocsRepoStatusBadge";

// No confirmation and no undo: the trash button deletes at once.
async function deleteRepo(repo: DocsRepo): Promise<void> {
  try {
    await dataActions.deleteDocsRepo(repo.id);
    toast.info(`Repository "${repoNameFromUrl(repo.url)}" deleted.`);
  } catch (error) {
    console.error("Failed to delete repository:", error);
    toast.error("Failed to delete repository.");
  }
}

export function DocsRepoRow({ repo }: { repo: DocsRepo }) {
  // Only the page's own "error" carries a message; the host's "Error" loaded
  // after a restart shows the badge alone.
  const message = repo.status === "error" && repo.error_message ? repo.error_message : null;
  return (
    <div className="flex items-center gap-3 rounded-md border p-3 hover:bg-accent/50">
      <div className="min-w-0 flex-1">
        <div className="truncate font-medium">{repo.dir}</div>
        <div className="truncate text-sm text-muted-foreground" title={repo.url}>
          {repo.url}
        </div>
        {message && (
          <div className="truncate text-sm text-destructive dark:text-red-400" title={message}>
            {message}
          </div>
        )}
      </div>
      <DocsRepoStatusBadge status={repo.status} />
      <Button
        variant="ghost"
        size="icon"
        className="h-8 w-8"
        title={`Delete ${repoNameFromUrl(repo.url)}`}
        onClick={() => void deleteRepo(repo)}
      >
        <Trash2 className="h-4 w-4" />
      </Button>
    </div>
  );
}
