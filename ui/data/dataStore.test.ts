import { act, renderHook } from "@testing-library/react";
import { beforeEach, describe, expect, test } from "vitest";
import { freshWorkspace, hostSql } from "../test/fixtures";
import { dataActions } from "./dataActions";
import { dataSelectors, liveThreadMessages, useDataStore } from "./dataStore";
import type { Message } from "./records";
import { withEntry } from "./mirror";
import { loadAllData } from "./startup";

const message = (id: string, thread_id: string, deleted_at: string | null = null): Message => ({
  id, thread_id, star: false, content: id, role: "user", created_at: "", updated_at: "", deleted_at,
});

const ids = (messages: Message[]) => messages.map((m) => m.id);

async function created(threadId: string, content: string): Promise<Message> {
  const row = await dataActions.createMessage(threadId, content, "user", []);
  if (!row) throw new Error(`the message "${content}" was not read back`);
  return row;
}

describe("liveThreadMessages", () => {
  // Map order is the order the rows came in; the answer is by id whatever it.
  const mixed = {
    b: message("b", "t1"),
    y: message("y", "t2"),
    a: message("a", "t1"),
    d: message("d", "t1", "2025-01-01 10:00:00"),
    x: message("x", "t2"),
    c: message("c", "t1"),
    z: message("z", "t3", "2025-01-01 10:00:00"),
  };
  test.each([
    { name: "one thread's messages by id, deleted ones left out", thread: "t1", expected: ["a", "b", "c"] },
    { name: "another thread of the same map", thread: "t2", expected: ["x", "y"] },
    { name: "a thread whose messages are all deleted", thread: "t3", expected: [] },
    { name: "a thread with no messages", thread: "t4", expected: [] },
    { name: "no thread", thread: null, expected: [] },
    { name: "an undefined thread", thread: undefined, expected: [] },
  ])("$name", ({ thread, expected }) => {
    expect(ids(liveThreadMessages(mixed, thread))).toEqual(expected);
  });

  test("each call hands out a list of its own", () => {
    const first = liveThreadMessages(mixed, "t1");
    first.pop();
    expect(ids(liveThreadMessages(mixed, "t1"))).toEqual(["a", "b", "c"]);
  });
});

describe("liveThreadMessages over the versions the data actions publish", () => {
  const store = () => useDataStore.getState();
  // Ids older than any the actions make, so the new messages sort last.
  const [m1, m2, m3, other] = ["0190-m1", "0190-m2", "0190-m3", "0190-o1"];

  beforeEach(async () => {
    freshWorkspace();
    hostSql("INSERT INTO projects (id, name, star, created_at, updated_at) VALUES ('p1', 'One', 0, 'now', 'now')");
    hostSql("INSERT INTO chats (id, project_id, name, star, system_message, created_at, updated_at) VALUES ('c1', 'p1', 'Chat', 0, 'sys', 'now', 'now')");
    for (const thread of ["t1", "t2"]) {
      hostSql("INSERT INTO threads (id, chat_id, name, star, created_at, updated_at) VALUES ($1, 'c1', '', 0, 'now', 'now')", [thread]);
    }
    // Stored out of id order and interleaved with another thread's message.
    for (const [id, thread] of [[m2, "t1"], [other, "t2"], [m1, "t1"], [m3, "t1"]]) {
      hostSql("INSERT INTO messages (id, thread_id, content, role, star, created_at, updated_at) VALUES ($1, $2, $1, 'user', 0, 'now', 'now')", [id, thread]);
    }
    useDataStore.setState(useDataStore.getInitialState(), true);
    await loadAllData();
  });

  test("each new version gives its own answer, and an earlier version keeps its answer", async () => {
    const versions: [Record<string, Message>, string[], string[]][] = [];
    const note = () => versions.push([store().messages, ids(liveThreadMessages(store().messages, "t1")), ids(liveThreadMessages(store().messages, "t2"))]);
    note();
    const added = await created("t1", "new");
    note();
    dataActions.streamMessage(added.id, " text");
    note();
    // Two versions in a row, the first never read.
    dataActions.streamMessage(added.id, ",");
    dataActions.streamMessage(added.id, " more");
    note();
    await dataActions.deleteMessage(m2);
    note();
    await created("t2", "elsewhere");
    note();
    await dataActions.undoDeleteMessage(m2);
    note();

    expect(versions.map(([, t1]) => t1)).toEqual([
      [m1, m2, m3],
      [m1, m2, m3, added.id],
      [m1, m2, m3, added.id],
      [m1, m2, m3, added.id],
      [m1, m3, added.id],
      [m1, m3, added.id],
      [m1, m2, m3, added.id],
    ]);
    expect(versions.map(([, , t2]) => t2.length)).toEqual([1, 1, 1, 1, 1, 2, 2]);
    // The edited entry is the new record, not the one the earlier version held.
    expect(liveThreadMessages(versions[2][0], "t1").at(-1)?.content).toBe("new text");
    expect(liveThreadMessages(versions[1][0], "t1").at(-1)?.content).toBe("new");
    expect(liveThreadMessages(versions[3][0], "t1").at(-1)?.content).toBe("new text, more");
    for (const [messages, t1, t2] of versions) {
      expect(ids(liveThreadMessages(messages, "t1"))).toEqual(t1);
      expect(ids(liveThreadMessages(messages, "t2"))).toEqual(t2);
      // The same records as a copy of the version, read afresh, holds.
      for (const thread of ["t1", "t2"]) expect(liveThreadMessages(messages, thread)).toEqual(liveThreadMessages({ ...messages }, thread));
    }
  });

  test("an entry moved to another thread leaves the one and joins the other", () => {
    expect(ids(liveThreadMessages(store().messages, "t1"))).toEqual([m1, m2, m3]);
    useDataStore.setState(withEntry(store(), "messages", m2, { thread_id: "t2" }));
    expect(ids(liveThreadMessages(store().messages, "t1"))).toEqual([m1, m3]);
    expect(ids(liveThreadMessages(store().messages, "t2"))).toEqual([other, m2].sort());
  });

  test("useMessagesByThreadId follows the map each action replaces", async () => {
    const { result } = renderHook(() => dataSelectors.useMessagesByThreadId("t1"));
    expect(ids(result.current)).toEqual([m1, m2, m3]);
    await act(() => dataActions.deleteMessage(m1));
    expect(ids(result.current)).toEqual([m2, m3]);
    const added = await act(() => created("t1", "new"));
    expect(ids(result.current)).toEqual([m2, m3, added.id]);
    await act(() => dataActions.undoDeleteMessage(m1));
    expect(ids(result.current)).toEqual([m1, m2, m3, added.id]);
  });
});
