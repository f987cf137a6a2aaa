import "../test/host";
import { renderHook } from "@testing-library/react";
import { beforeEach, describe, expect, test, vi } from "vitest";
import { host } from "../test/host";
import { freshWorkspace, hostSelect, hostSql, logMessages } from "../test/fixtures";
import { appActions, useAppStore } from "./appStore";
import { dataActions } from "./dataActions";
import { dataSelectors, liveThreadMessages, useDataStore } from "./dataStore";
import { defaultSystemMessage } from "./defaults";
import { loadAllData } from "./startup";
import { useUiStore } from "./uiStore";
import type { ProjectDirFile } from "./records";
import { untilSettled } from "../test/allowances";

beforeEach(freshWorkspace);

const store = () => useDataStore.getState();

// What the next start would mirror.
async function restart() {
  useDataStore.setState(useDataStore.getInitialState(), true);
  await loadAllData();
}

// Rows an earlier run left behind, with chosen creation times.
function earlierRun() {
  hostSql("INSERT INTO projects (id, name, star, created_at, updated_at) VALUES ('p1', 'One', 0, '2025-01-01 10:00:00', '2025-01-01 10:00:00')");
  hostSql("INSERT INTO chats (id, project_id, name, star, system_message, created_at, updated_at) VALUES ('c1', 'p1', 'Chat', 0, 'sys', '2025-01-01 10:00:00', '2025-01-01 10:00:00')");
  hostSql("INSERT INTO threads (id, chat_id, name, star, created_at, updated_at) VALUES ('t1', 'c1', 'thread', 0, '2025-01-01 10:00:00', '2025-01-01 10:00:00')");
  const messages: [string, string, string, string][] = [
    ["m1", "user", "first", "2025-01-01 10:00:01"],
    ["m2", "assistant", "reply", "2025-01-01 10:00:02"],
    ["m3", "user", "second", "2025-01-01 10:00:03"],
    ["m4", "assistant", "reply two", "2025-01-01 10:00:04"],
  ];
  for (const [id, role, content, at] of messages) {
    hostSql("INSERT INTO messages (id, thread_id, content, role, star, created_at, updated_at) VALUES ($1, 't1', $2, $3, 0, $4, $4)", [id, content, role, at]);
  }
  hostSql("INSERT INTO message_tools (id, message_id, call_id, tool_id, tool_args, response_success, response_error, created_at, updated_at) VALUES ('tool1', 'm2', 'call_1', 'search', '{\"q\":\"x\"}', 'result text', NULL, 'now', 'now')");
  hostSql("INSERT INTO message_tools (id, message_id, call_id, tool_id, tool_args, response_success, response_error, created_at, updated_at) VALUES ('tool2', 'm2', NULL, 'read', '{}', NULL, 'failed', 'now', 'now')");
  hostSql("INSERT INTO message_attachments (id, message_id, absolute_path, name, ext, is_dir) VALUES ('a1', 'm1', '/w/notes.md', 'notes.md', 'md', 'false')");
}

describe("projects and chats", () => {
  test("createProject adds the project with an Untitled chat that becomes active", async () => {
    const projectId = await dataActions.createProject("New");
    const chat = Object.values(store().chats).find((c) => c.project_id === projectId)!;
    expect(chat).toMatchObject({ name: "Untitled", system_message: defaultSystemMessage, star: false });
    expect(store().projects[projectId]).toMatchObject({ name: "New", star: false, img: null, deleted_at: null });
    expect(store().threads[chat.id]).toMatchObject({ chat_id: chat.id, name: "" });
    expect(useAppStore.getState().activeChatId).toBe(chat.id);
    expect(useUiStore.getState().activeThreadId).toBe(chat.id);
  });

  test("the last live project cannot be deleted, also with a deleted one still in the store", async () => {
    const a = await dataActions.createProject("A");
    const b = await dataActions.createProject("B");
    await dataActions.deleteProject(a);
    expect(store().projects[a].deleted_at).toMatch(/^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$/);
    await expect(dataActions.deleteProject(b)).rejects.toThrow("Cannot delete the last project");
    expect(hostSelect("SELECT id FROM projects WHERE deleted_at IS NULL")).toEqual([{ id: b }]);
  });

  test("deleting a project keeps its chats live and the active chat where it was", async () => {
    const a = await dataActions.createProject("A");
    await dataActions.createProject("B");
    const active = useAppStore.getState().activeChatId;
    await dataActions.deleteProject(a);
    expect(Object.values(store().chats).every((chat) => chat.deleted_at === null)).toBe(true);
    expect(useAppStore.getState().activeChatId).toBe(active);
    await dataActions.undoDeleteProject(a);
    expect(store().projects[a].deleted_at).toBeNull();
  });

  test("deleting a chat that is not active moves to the first other live chat", async () => {
    const projectId = await dataActions.createProject("A");
    const [first] = Object.keys(store().chats);
    const second = await dataActions.createChat(projectId, "two", "");
    const third = await dataActions.createChat(projectId, "three", "");
    expect(useAppStore.getState().activeChatId).toBe(third);
    await dataActions.deleteChat(second);
    expect(useAppStore.getState().activeChatId).toBe(first);
    await dataActions.deleteChat(first);
    await expect(dataActions.deleteChat(third)).rejects.toThrow("Cannot delete the last chat");
    await dataActions.undoDeleteChat(first);
    expect(store().chats[first].deleted_at).toBeNull();
    expect(useAppStore.getState().activeChatId).toBe(third);
  });

  // A delete waits on the database, for up to its busy time-out while the
  // host indexes a folder: a second delete started meanwhile must still see
  // the first one.
  test.each([
    ["project", (a: string) => dataActions.deleteProject(a), "projects", "Cannot delete the last project"],
    ["chat", (a: string) => dataActions.deleteChat(a), "chats", "Cannot delete the last chat"],
  ] as const)("two %ss deleted at once leave one live", async (_, remove, table, refusal) => {
    await dataActions.createProject("A");
    await dataActions.createProject("B");
    const ids = Object.keys(store()[table]);
    expect(ids).toHaveLength(2);
    const outcomes = await Promise.allSettled(ids.map(remove));
    expect(outcomes.map((outcome) => outcome.status)).toEqual(["fulfilled", "rejected"]);
    expect((outcomes[1] as PromiseRejectedResult).reason).toEqual(new Error(refusal));
    expect(hostSelect(`SELECT id FROM ${table} WHERE deleted_at IS NULL`)).toEqual([{ id: ids[1] }]);
    expect(Object.values(store()[table]).filter((row) => !row.deleted_at).map((row) => row.id)).toEqual([ids[1]]);
  });

  test("a star survives a restart", async () => {
    const projectId = await dataActions.createProject("A");
    const [chatId] = Object.keys(store().chats);
    await dataActions.updateProject(projectId, "Renamed", true);
    await dataActions.updateChat(chatId, "Chat", true);
    await dataActions.updateChatSystemMessage(chatId, "");
    await restart();
    expect(store().projects[projectId]).toMatchObject({ name: "Renamed", star: true });
    expect(store().chats[chatId]).toMatchObject({ star: true, system_message: "" });
  });

  test("a failing statement leaves the mirror unchanged and is logged once", async () => {
    const projectId = await dataActions.createProject("A");
    const before = store();
    host.overrides.set("plugin:sql|execute", () => {
      throw new Error("disk I/O error");
    });
    await expect(dataActions.updateProject(projectId, "B", true)).rejects.toBe("disk I/O error");
    expect(store()).toBe(before);
    expect(logMessages("error")).toEqual(['Database operation failed: ["disk I/O error"]']);
  });

  test("updateChatProjectDirId returns at once and logs a failed update", async () => {
    await dataActions.createProject("A");
    const [chatId] = Object.keys(store().chats);
    hostSql("INSERT INTO project_dirs (id, path, created_at) VALUES ('d1', '/w', 'now')");
    dataActions.updateChatProjectDirId(chatId, "d1");
    expect(store().chats[chatId].project_dir_id).toBeNull();
    await vi.waitFor(() => expect(store().chats[chatId].project_dir_id).toBe("d1"), untilSettled);

    dataActions.updateChatProjectDirId(chatId, "no-such-dir");
    await vi.waitFor(() => expect(logMessages("error")).toHaveLength(2), untilSettled);
    expect(logMessages("error")[1]).toMatch(/^Error updating chat path: \[".*FOREIGN KEY/);
    expect(store().chats[chatId].project_dir_id).toBe("d1");
  });
});

describe("threads", () => {
  beforeEach(async () => {
    earlierRun();
    await restart();
  });

  test("clearChatContext starts a fresh thread and leaves the old messages live", async () => {
    await dataActions.clearChatContext("c1", "t1");
    const fresh = useUiStore.getState().activeThreadId!;
    expect(store().threads[fresh]).toMatchObject({ chat_id: "c1", name: "", deleted_at: null });
    expect(store().threads.t1.deleted_at).not.toBeNull();
    await vi.waitFor(() => expect(hostSelect("SELECT deleted_at FROM threads WHERE id = 't1'")[0].deleted_at).not.toBeNull(), untilSettled);
    expect(hostSelect("SELECT COUNT(*) AS live FROM messages WHERE thread_id = 't1' AND deleted_at IS NULL")).toEqual([{ live: 4 }]);

    await restart();
    expect(store().threads.t1).toBeUndefined();
    const archive = await dataActions.loadArchivedData();
    expect(archive.archivedMessages.map((m) => m.id).sort()).toEqual(["m1", "m2", "m3", "m4"]);
    expect(archive.archivedThreads.map((t) => t.id)).toEqual(["t1"]);
  });

  // Replies that come back fast are stored within the second of the
  // question that follows them.
  test.each([
    ["each in a second of its own", null],
    ["all in one second", "2025-01-01 10:00:05"],
  ])("cloneThreadForEditing copies every message before the edited one whole, %s", async (_, sameSecond) => {
    if (sameSecond) {
      hostSql("UPDATE messages SET created_at = $1", [sameSecond]);
      await restart();
    }
    const newThread = await dataActions.cloneThreadForEditing("m3");
    expect(useUiStore.getState().activeThreadId).toBe(newThread);
    expect(store().threads[newThread]).toMatchObject({ chat_id: "c1", name: "thread" });
    expect(store().threads.t1.deleted_at).not.toBeNull();

    const toolOutcomes = (messageId: string) =>
      (store().messageTools[messageId] ?? []).map((r) => [r.tool_id, r.call_id, r.tool_args, r.response_success, r.response_error]);
    const copied = () => {
      const copies = liveThreadMessages(store().messages, newThread);
      return copies.map((m) => ({
        role: m.role,
        content: m.content,
        attachments: (store().messageAttachments[m.id] ?? []).map((a) => [a.absolute_path, a.name, a.ext, a.is_dir]),
        tools: toolOutcomes(m.id),
      }));
    };
    const expected = [
      { role: "user", content: "first", attachments: [["/w/notes.md", "notes.md", "md", false]], tools: [] },
      {
        role: "assistant",
        content: "reply",
        attachments: [],
        tools: [
          ["search", "call_1", '{"q":"x"}', "result text", null],
          ["read", null, "{}", null, "failed"],
        ],
      },
    ];
    expect(copied()).toEqual(expected);
    // The mirror's copies keep their sources' times, under ids of their own.
    const copies = liveThreadMessages(store().messages, newThread);
    expect(copies.map((m) => m.created_at)).toEqual([store().messages.m1.created_at, store().messages.m2.created_at]);
    expect(copies.every((m) => !["m1", "m2"].includes(m.id))).toBe(true);
    // The originals keep their rows in the retired thread.
    expect(hostSelect("SELECT COUNT(*) AS n FROM messages WHERE thread_id = 't1' AND deleted_at IS NULL")).toEqual([{ n: 4 }]);
    expect(hostSelect("SELECT COUNT(*) AS n FROM message_tools WHERE message_id = 'm2'")).toEqual([{ n: 2 }]);

    await vi.waitFor(
      () => expect(hostSelect("SELECT deleted_at FROM threads WHERE id = 't1'")[0].deleted_at).not.toBeNull(),
      untilSettled,
    );
    await restart();
    expect(copied()).toEqual(expected);
  });

  test("editing the first message copies nothing", async () => {
    const newThread = await dataActions.cloneThreadForEditing("m1");
    expect(Object.values(store().messages).filter((m) => m.thread_id === newThread)).toEqual([]);
  });

  test("cloneChat copies the latest live thread with attachments and tool results, also after a restart", async () => {
    hostSql("INSERT INTO threads (id, chat_id, name, star, created_at, updated_at) VALUES ('t0', 'c1', 'older', 0, '2024-01-01 00:00:00', 'x')");
    await restart();
    const copyId = await dataActions.cloneChat("c1");
    expect(store().chats[copyId]).toMatchObject({ name: "Chat (copy)", project_id: "p1", system_message: "sys" });
    expect(useAppStore.getState().activeChatId).toBe(copyId);

    const threads = Object.values(store().threads).filter((t) => t.chat_id === copyId);
    expect(threads.map((t) => t.name)).toEqual(["", "thread"]);
    const copied = Object.values(store().messages).filter((m) => m.thread_id === threads[1].id);
    expect(copied.map((m) => m.content)).toEqual(["first", "reply", "second", "reply two"]);
    const replyCopy = copied[1];
    const toolOutcomes = (rows: { tool_id: string; call_id: string | null; response_success: string | null; response_error: string | null }[]) =>
      rows.map((r) => [r.tool_id, r.call_id, r.response_success, r.response_error]);
    const expected = [
      ["search", "call_1", "result text", null],
      ["read", null, null, "failed"],
    ];
    expect(toolOutcomes(store().messageTools[replyCopy.id])).toEqual(expected);
    expect(store().messageAttachments[copied[0].id].map((a) => [a.name, a.is_dir])).toEqual([["notes.md", false]]);
    expect(store().messageAttachments[copied[2].id]).toEqual([]);

    await restart();
    expect(toolOutcomes(store().messageTools[replyCopy.id])).toEqual(expected);
    expect(store().messageAttachments[copied[0].id]).toHaveLength(1);
  });

  test("cloneChat of a chat without a live thread gives only the empty first thread", async () => {
    hostSql("UPDATE threads SET deleted_at = 'x'");
    await restart();
    const copyId = await dataActions.cloneChat("c1");
    expect(Object.values(store().threads).filter((t) => t.chat_id === copyId).map((t) => t.id)).toEqual([copyId]);
    await expect(dataActions.cloneChat("missing")).rejects.toThrow("Chat not found");
  });

  test("of two threads with the same creation time the later in store order is the latest", async () => {
    hostSql("INSERT INTO threads (id, chat_id, name, star, created_at, updated_at) VALUES ('t2', 'c1', 'twin', 0, '2025-01-01 10:00:00', 'x')");
    await restart();
    expect(appActions.getLatestThreadByChatId("c1")?.id).toBe("t2");
    appActions.setActiveChat("c1");
    expect(useUiStore.getState().activeThreadId).toBe("t2");
  });
});

describe("messages and tool calls", () => {
  const file: ProjectDirFile = {
    id: "f1",
    project_dir_id: "d1",
    path: "src/a.ts",
    absolute_path: "/w/src/a.ts",
    name: "a.ts",
    ext: "ts",
    is_dir: false,
    size_bytes: 1,
    last_modified: "0",
  };

  beforeEach(async () => {
    earlierRun();
    await restart();
  });

  test("createMessage stores the row and its attachments", async () => {
    const message = await dataActions.createMessage("t1", "hello", "user", [file]);
    expect(message).toMatchObject({ thread_id: "t1", content: "hello", role: "user", star: false });
    expect(store().messageAttachments[message!.id]).toEqual([
      expect.objectContaining({ message_id: message!.id, absolute_path: "/w/src/a.ts", name: "a.ts", ext: "ts", is_dir: false }),
    ]);
    await vi.waitFor(() =>
      expect(hostSelect("SELECT is_dir FROM message_attachments WHERE message_id = $1", [message!.id])).toEqual([{ is_dir: "false" }]),
      untilSettled,
    );
  });

  test("streamed text reaches the database only on completion", async () => {
    const message = (await dataActions.createMessage("t1", "", "assistant", []))!;
    dataActions.streamMessage(message.id, "Hel");
    dataActions.streamMessage(message.id, "lo");
    expect(store().messages[message.id].content).toBe("Hello");
    expect(hostSelect("SELECT content FROM messages WHERE id = $1", [message.id])).toEqual([{ content: "" }]);
    await dataActions.streamMessageComplete(message.id, store().messages[message.id].content);
    expect(hostSelect("SELECT content FROM messages WHERE id = $1", [message.id])).toEqual([{ content: "Hello" }]);
  });

  test("a tool call is recorded and given its outcome", async () => {
    const rowId = await dataActions.addToolCall("m4", { name: "search", arguments: { q: "a" } });
    expect(store().messageTools.m4).toEqual([
      expect.objectContaining({ id: rowId, call_id: null, tool_id: "search", tool_args: '{"q":"a"}', response_success: null }),
    ]);
    await dataActions.setToolCallSuccess("m4", rowId, "ok");
    expect(store().messageTools.m4[0]).toMatchObject({ response_success: "ok", response_error: null });
    await dataActions.setToolCallError("m4", rowId, "bad");
    expect(store().messageTools.m4[0]).toMatchObject({ response_success: null, response_error: "bad" });
    expect(hostSelect("SELECT response_success, response_error FROM message_tools WHERE id = $1", [rowId])).toEqual([
      { response_success: null, response_error: "bad" },
    ]);
  });

  test("deleting and restoring a message", async () => {
    await dataActions.deleteMessage("m2");
    expect(store().messages.m2.deleted_at).not.toBeNull();
    await dataActions.undoDeleteMessage("m2");
    expect(store().messages.m2.deleted_at).toBeNull();
  });

  test("attachFilesToChat replaces the chat's attachments", async () => {
    await dataActions.attachFilesToChat("c1", [file]);
    await dataActions.attachFilesToChat("c1", [{ ...file, name: "b.ts", absolute_path: "/w/b.ts" }]);
    expect(store().chatAttachments.c1.map((a) => a.name)).toEqual(["b.ts"]);
    await vi.waitFor(() => expect(hostSelect("SELECT name FROM chat_attachments")).toEqual([{ name: "b.ts" }]), untilSettled);
  });
});

describe("selectors", () => {
  test("useVisibleProjects lists live starred projects first, each group in store order", async () => {
    const ids = [];
    for (const name of ["a", "b", "c", "d", "e"]) ids.push(await dataActions.createProject(name));
    await dataActions.updateProject(ids[1], "b", true);
    await dataActions.updateProject(ids[3], "d", true);
    await dataActions.deleteProject(ids[4]);
    const { result, rerender } = renderHook(() => dataSelectors.useVisibleProjects());
    expect(result.current.map((p) => p.name)).toEqual(["b", "d", "a", "c"]);
    rerender();
    const first = result.current;
    rerender();
    expect(result.current).toBe(first);
  });

  test("useMessagesByThreadId orders by id whatever the store order", () => {
    const message = (id: string) => ({
      id, thread_id: "t", star: false, content: id, role: "user" as const, created_at: "", updated_at: "", deleted_at: null,
    });
    useDataStore.setState({ messages: { b: message("b"), a: message("a"), c: { ...message("c"), deleted_at: "x" } } });
    const { result } = renderHook(() => dataSelectors.useMessagesByThreadId("t"));
    expect(result.current.map((m) => m.id)).toEqual(["a", "b"]);
  });
});
