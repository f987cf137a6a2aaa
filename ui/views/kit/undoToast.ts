import { toast } from "sonner";
import { logger } from "../../data/logger";

// Runs a soft deletion, then offers to undo it in a toast for as long as the
// toast shows. A failing deletion throws to the caller before any toast; a
// failing undo is told in a toast of its own, since its toast has gone.
export async function deleteWithUndo(remove: () => Promise<void>, undo: () => Promise<void>, notice: string) {
  await remove();
  toast(notice, { action: { label: "Undo", onClick: () => void undoOrTell(undo) } });
}

async function undoOrTell(undo: () => Promise<void>) {
  try {
    await undo();
  } catch (error) {
    logger.error("Error undoing deletion:", error);
    toast.error("Failed to undo the deletion");
  }
}
