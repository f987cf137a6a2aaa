// Shared set-up of the data-layer tests: fresh stores, a fresh database file,
// and rows written the way the host writes them.
import { toast } from "sonner";
import { vi } from "vitest";
import { host, resetHost, useSqlFile } from "./host";
import { useAppStore } from "../data/appStore";
import { useDataStore } from "../data/dataStore";
import { useLogStore } from "../data/logStore";
import { useUiStore } from "../data/uiStore";

// The logger writes every call to the console as well; tests read the
// console through these spies instead of printing it.
export function quietConsole() {
  return {
    log: vi.spyOn(console, "log").mockImplementation(() => {}),
    debug: vi.spyOn(console, "debug").mockImplementation(() => {}),
    warn: vi.spyOn(console, "warn").mockImplementation(() => {}),
    error: vi.spyOn(console, "error").mockImplementation(() => {}),
  };
}

export function freshWorkspace(): void {
  vi.restoreAllMocks();
  quietConsole();
  resetHost();
  useSqlFile();
  useDataStore.setState(useDataStore.getInitialState(), true);
  useUiStore.setState(useUiStore.getInitialState(), true);
  useLogStore.setState(useLogStore.getInitialState(), true);
  useAppStore.setState(useAppStore.getInitialState(), true);
  localStorage.clear();
  // The toaster's list outlives a test, and the next test's Toaster shows
  // every toast still in it: an earlier test's "Undo" would be clicked.
  toast.dismiss();
}

// Runs SQL on the test's file directly, as the host or an earlier run would.
export function hostSql(query: string, values: (string | number | null)[] = []): unknown {
  return host.sql!.handle("plugin:sql|execute", { db: "sqlite:vemora_chat.db", query, values });
}

export function hostSelect<T = Record<string, unknown>>(query: string, values: (string | number | null)[] = []): T[] {
  return host.sql!.handle("plugin:sql|select", { db: "sqlite:vemora_chat.db", query, values }) as T[];
}

export function logMessages(level?: "debug" | "error"): string[] {
  return useLogStore
    .getState()
    .logs.filter((entry) => level === undefined || entry.level === level)
    .map((entry) => entry.message);
}

// A folder with the given files and directories, written as the project
// indexing command writes them (is_dir as the integers 0 and 1).
export function hostIndexedFolder(dirId: string, entries: { path: string; dir?: boolean }[]): void {
  hostSql("INSERT INTO project_dirs (id, path, created_at, is_indexing) VALUES ($1, $2, datetime('now'), 0)", [
    dirId,
    `/home/user/${dirId}`,
  ]);
  entries.forEach((entry, index) => {
    const name = entry.path.split("/").pop()!;
    hostSql(
      "INSERT INTO project_dirs_files (id, project_dir_id, path, absolute_path, name, ext, is_dir, size_bytes, last_modified) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, '1700000000')",
      [
        `${dirId}-${String(index).padStart(3, "0")}`,
        dirId,
        entry.path,
        `/home/user/${dirId}/${entry.path}`,
        name,
        entry.dir ? null : (name.split(".").pop() ?? null),
        entry.dir ? 1 : 0,
        entry.dir ? null : 10,
      ],
    );
  });
}

// Makes the bridge fail every execute statement that starts with `prefix`,
// as a locked database would; the others run on the test's file.
export function failExecuteStartingWith(prefix: string): void {
  host.overrides.set("plugin:sql|execute", (args) => {
    if (String(args.query).startsWith(prefix)) throw new Error("database is locked");
    return host.sql!.handle("plugin:sql|execute", args as never);
  });
}
