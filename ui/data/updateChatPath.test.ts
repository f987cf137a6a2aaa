import "../test/host";
import { beforeEach, describe, expect, test, vi } from "vitest";
import { host } from "../test/host";
import { failExecuteStartingWith, freshWorkspace, hostSelect, hostSql, logMessages } from "../test/fixtures";
import { setPlainNotice } from "./notices";
import { dataActions } from "./dataActions";
import { useDataStore } from "./dataStore";
import { defaultProjectId } from "./defaults";
import { initDatabase } from "./startup";
import { untilSettled } from "../test/allowances";

const chatId = defaultProjectId;
const projectId = defaultProjectId;
const store = () => useDataStore.getState();

let notices: string[];
let indexRuns: Record<string, unknown>[];

beforeEach(async () => {
  freshWorkspace();
  notices = [];
  setPlainNotice((text) => notices.push(text));
  indexRuns = [];
  host.overrides.set("index_files", (args) => {
    indexRuns.push(args);
    return null;
  });
  await initDatabase();
});


describe("updateChatPath", () => {
  test("a new path gets a folder row, an indexing run with its toast, and the chat and project take it", async () => {
    await dataActions.updateChatPath(chatId, projectId, "/home/user/app");
    const [row] = hostSelect<{ id: string; path: string }>("SELECT id, path FROM project_dirs");
    expect(row.path).toBe("/home/user/app");
    expect(indexRuns).toEqual([{ id: row.id, pathStr: "/home/user/app" }]);
    await vi.waitFor(() => expect(store().chats[chatId].project_dir_id).toBe(row.id), untilSettled);
    expect(store().projectDirs[row.id]).toMatchObject({ id: row.id, path: "/home/user/app", is_indexing: false });
    expect(store().projects[projectId].project_dir_id).toBe(row.id);
    expect(store().chats[chatId].updated_at).toMatch(/Z$/);
    expect(hostSelect("SELECT project_dir_id FROM chats WHERE id = $1", [chatId])).toEqual([{ project_dir_id: row.id }]);
    await vi.waitFor(() => expect(notices).toEqual(["Indexing has been completed"]), untilSettled);
  });

  test("a path bound before reuses its row, and the project keeps its first folder", async () => {
    hostSql("INSERT INTO project_dirs (id, path, created_at) VALUES ('dir-first', '/first', datetime('now'))");
    hostSql("INSERT INTO project_dirs (id, path, created_at) VALUES ('dir-other', '/other', datetime('now'))");
    hostSql("UPDATE projects SET project_dir_id = 'dir-first' WHERE id = $1", [projectId]);
    useDataStore.setState((s) => ({
      projects: { ...s.projects, [projectId]: { ...s.projects[projectId], project_dir_id: "dir-first" } },
    }));
    await dataActions.updateChatPath(chatId, projectId, "/other");
    await vi.waitFor(() => expect(store().chats[chatId].project_dir_id).toBe("dir-other"), untilSettled);
    expect(indexRuns).toEqual([{ id: "dir-other", pathStr: "/other" }]);
    expect(hostSelect("SELECT COUNT(*) AS n FROM project_dirs")).toEqual([{ n: 2 }]);
    expect(store().projects[projectId].project_dir_id).toBe("dir-first");
    expect(hostSelect("SELECT project_dir_id FROM projects WHERE id = $1", [projectId])).toEqual([
      { project_dir_id: "dir-first" },
    ]);
  });

  test("a failed indexing run is logged and shows nothing", async () => {
    host.overrides.set("index_files", () => {
      throw new Error("Provided path is not a valid directory: /gone");
    });
    await dataActions.updateChatPath(chatId, projectId, "/gone");
    await vi.waitFor(() => expect(logMessages("error")).toContain('Error indexing files: ["Provided path is not a valid directory: /gone"]'), untilSettled);
    expect(notices).toEqual([]);
  });

  test("a failed link update is logged and leaves the store as it was; the folder row stays", async () => {
    failExecuteStartingWith("UPDATE chats SET project_dir_id");
    await dataActions.updateChatPath(chatId, projectId, "/home/user/app");
    await vi.waitFor(() => expect(logMessages("error").some((m) => m.startsWith("Error updating chat path:"))).toBe(true), untilSettled);
    expect(store().chats[chatId].project_dir_id).toBeNull();
    expect(store().projects[projectId].project_dir_id).toBeNull();
    expect(store().projectDirs).toEqual({});
    expect(hostSelect("SELECT path FROM project_dirs")).toEqual([{ path: "/home/user/app" }]);
  });

  test("a failed folder insert rejects before any indexing run", async () => {
    failExecuteStartingWith("INSERT INTO project_dirs");
    await expect(dataActions.updateChatPath(chatId, projectId, "/home/user/app")).rejects.toBeTruthy();
    expect(indexRuns).toEqual([]);
    expect(store().chats[chatId].project_dir_id).toBeNull();
  });
});
