import { toast } from "sonner";

// Runs a soft deletion, then offers to undo it in a toast for as long as the
// toast shows. A failing deletion throws to the caller before any toast.
export async function deleteWithUndo(remove: () => Promise<void>, undo: () => Promise<void>, notice: string) {
  await remove();
  toast(notice, { action: { label: "Undo", onClick: () => void undo() } });
}
