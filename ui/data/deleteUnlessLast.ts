// Soft deletion of a project or chat, refused when it would leave none live.
// A delete waits on the database, for up to its busy time-out while the host
// indexes a folder; one started meanwhile counts the waiting one's row as
// gone, or two at once could each leave the other as the last one and remove
// both.
import { useDataStore } from "./dataStore";
import { nowIso } from "./helpers";
import { withEntry, writeThenMirror } from "./mirror";
import type { Chat, Project } from "./records";

type Table = "projects" | "chats";

const pendingDeletes: Record<Table, Set<string>> = { projects: new Set(), chats: new Set() };

// Gives the rows that were live when the delete began, this one included.
export async function softDeleteUnlessLast(
  map: Table,
  id: string,
  refusal: string,
  remove: () => Promise<unknown>,
): Promise<(Project | Chat)[]> {
  const pending = pendingDeletes[map];
  const rows: (Project | Chat)[] = Object.values(useDataStore.getState()[map]);
  const live = rows.filter((row) => !row.deleted_at && (row.id === id || !pending.has(row.id)));
  if (live.length <= 1) throw new Error(refusal);
  pending.add(id);
  try {
    await writeThenMirror(remove, (current) => withEntry(current, map, id, { deleted_at: nowIso() }));
  } finally {
    pending.delete(id);
  }
  return live;
}
