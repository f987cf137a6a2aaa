// Keeps the shown chat's folder index fresh: one run when the folder is
// shown or changes, and one on every regain of the window focus. Runs are
// never awaited; the host settles overlapping runs for one folder.
import { useEffect } from "react";
import { toast } from "sonner";
import { logger } from "../../data/logger";
import { invoke } from "../../platform/invoke";

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export function useFolderIndexing(dirId: string | null | undefined, path: string | null | undefined): void {
  useEffect(() => {
    if (!dirId || !path) return;
    const index = () => {
      invoke("index_files", { id: dirId, pathStr: path }).catch((error: unknown) => {
        logger.error(`Error indexing files for project ${dirId} path ${path}: ${errorText(error)}`);
        toast.error(`Indexing Error: ${errorText(error)}`);
      });
    };
    index();
    window.addEventListener("focus", index);
    return () => window.removeEventListener("focus", index);
  }, [dirId, path]);
}
