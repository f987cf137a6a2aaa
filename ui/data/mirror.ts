// The rule every data action follows: the database first, the mirror after.
// An action's statements run through withDb; only once they have succeeded is
// the mirror changed, and the change is computed from the store as it is at
// that moment, not from a copy taken before the awaits, so actions that
// interleave at their awaits never undo each other's changes. A failed
// statement fails the action and leaves the mirror as it was.
//
//   await writeThenMirror(
//     () => withDb((db) => sqlUpdateChatById(db, { id, name, star })),
//     (current) => withEntry(current, "chats", id, { name, star }),
//   );
import { useDataStore, type DataMaps, type DataState } from "./dataStore";
import { logger } from "./logger";
import { carryThreadGroups } from "./messagesByThread";
import type { Message } from "./records";

// The maps a change touches; an empty change leaves the store as it was.
export type MirrorChange = Partial<DataMaps>;

export async function writeThenMirror<T>(
  write: () => Promise<T>,
  mirror: (current: DataState, written: T) => MirrorChange,
): Promise<T> {
  const written = await write();
  mirrorOnly((current) => mirror(current, written));
  return written;
}

// A change of the mirror alone, for what lives only in memory: a reply's text
// as it streams in, a repository's indexing status.
export function mirrorOnly(change: (current: DataState) => MirrorChange): void {
  useDataStore.setState((current) => {
    const changed = change(current);
    return Object.keys(changed).length > 0 ? changed : current;
  });
}

// A statement the action does not wait for. withDb has logged its failure;
// the action adds its own text where it has one.
export function inBackground(statement: Promise<unknown>, failureText?: string): void {
  statement.catch((error: unknown) => {
    if (failureText) logger.error(failureText, error);
  });
}

type RowMaps = Pick<DataMaps, "projects" | "chats" | "threads" | "messages" | "projectDirs" | "docsRepos">;
type RowOf<K extends keyof RowMaps> = RowMaps[K][string];

// The map with `row` under `id`: in the place of the entry it replaces, or at
// the end.
function withRowAt<K extends keyof RowMaps>(current: DataState, map: K, id: string, row: RowOf<K>): MirrorChange {
  const after = { ...current[map], [id]: row };
  if (map === "messages") {
    const before = current.messages;
    carryThreadGroups(before, after as Record<string, Message>, before[id], row as Message);
  }
  return { [map]: after };
}

// One entry changed in place; an entry that is gone (a repository deleted
// meanwhile) stays gone.
export function withEntry<K extends keyof RowMaps>(
  current: DataState,
  map: K,
  id: string,
  change: Partial<RowOf<K>>,
): MirrorChange {
  const entry = current[map][id];
  if (!entry) return {};
  return withRowAt(current, map, id, { ...entry, ...change } as RowOf<K>);
}

// A row read back after its insert, added at the end of its map. A read that
// found nothing adds nothing.
export function withRow<K extends keyof RowMaps>(current: DataState, map: K, row: RowOf<K> | undefined): MirrorChange {
  if (!row) return {};
  return withRowAt(current, map, row.id, row);
}
