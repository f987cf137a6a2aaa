import "../../test/host";
import { beforeEach, describe, expect, test } from "vitest";
import { host } from "../../test/host";
import { freshWorkspace, hostIndexedFolder, hostSelect, hostSql, logMessages } from "../../test/fixtures";
import { withDb } from "../db";
import { sqlLoadArchivedData } from "./archive";
import {
  sqlCreateChat,
  sqlDeleteChatById,
  sqlGetChatById,
  sqlUpdateChatById,
  sqlUpdateChatProjectDirById,
} from "./chats";
import { sqlCreateDocsRepo, sqlGetAllDocsRepos, sqlGetDocsRepoById } from "./docsRepos";
import { sqlCreateMessageAttachment, sqlGetAllMessageAttachments } from "./messageAttachments";
import { sqlCreateMessage, sqlDeleteMessageById, sqlGetAllMessages } from "./messages";
import {
  sqlCopyMessageTools,
  sqlCreateMessageTool,
  sqlGetAllMessageTools,
  sqlGetMessageToolById,
  sqlUpdateMessageToolById,
} from "./messageTools";
import { sqlCreateProjectDir, sqlGetProjectDirById, sqlSearchFilesByQuery } from "./projectDirs";
import {
  sqlCountProjects,
  sqlCreateProject,
  sqlDeleteProjectById,
  sqlGetAllProjects,
  sqlGetProjectById,
  sqlUpdateProjectById,
} from "./projects";
import { sqlCreateThread, sqlDeleteThreadById } from "./threads";

beforeEach(freshWorkspace);

// Ids sort by creation; fixed ones keep the expected orders readable.
const P = "01900000-0000-7000-8000-00000000000";
const id = (n: number) => `${P}${n}`;

async function chatWithThread(projectId: string, chatId: string) {
  await withDb((db) => sqlCreateProject(db, { id: projectId, name: "Project" }));
  await withDb((db) => sqlCreateChat(db, { id: chatId, project_id: projectId, name: "Chat", system_message: "sys" }));
}

describe("flags", () => {
  test("a literal false reads as not set; a bound boolean is stored as text and read back", async () => {
    await withDb((db) => sqlCreateProject(db, { id: id(1), name: "A" }));
    expect(hostSelect("SELECT star FROM projects")).toEqual([{ star: 0 }]);
    expect((await withDb((db) => sqlGetProjectById(db, { id: id(1) })))?.star).toBe(false);

    await withDb((db) => sqlUpdateProjectById(db, { id: id(1), name: "A", star: true }));
    expect(hostSelect("SELECT star FROM projects")).toEqual([{ star: "true" }]);
    expect((await withDb((db) => sqlGetAllProjects(db)))[id(1)].star).toBe(true);

    await withDb((db) => sqlUpdateProjectById(db, { id: id(1), name: "A", star: false }));
    expect(hostSelect("SELECT star FROM projects")).toEqual([{ star: "false" }]);
    expect((await withDb((db) => sqlGetProjectById(db, { id: id(1) })))?.star).toBe(false);
  });

  test("a host-written integer 1 reads as not set", async () => {
    hostSql("INSERT INTO project_dirs (id, path, created_at, is_indexing) VALUES ('d', '/p', 'now', 1)");
    expect((await withDb((db) => sqlGetProjectDirById(db, { id: "d" })))?.is_indexing).toBe(false);
  });

  test("an attachment's mapped is_dir is bound as text", async () => {
    await chatWithThread(id(1), id(2));
    await withDb((db) => sqlCreateMessage(db, { id: id(3), thread_id: id(2), content: "c", role: "user" }));
    const attachment = { id: id(4), message_id: id(3), absolute_path: "/a/b", name: "b", ext: null, is_dir: true };
    await withDb((db) => sqlCreateMessageAttachment(db, attachment));
    expect(hostSelect("SELECT is_dir FROM message_attachments")).toEqual([{ is_dir: "true" }]);
    expect(await withDb((db) => sqlGetAllMessageAttachments(db))).toEqual({ [id(3)]: [attachment] });
  });
});

test("sqlCreateChat inserts the chat and its first thread sharing $1", async () => {
  await chatWithThread(id(1), id(2));
  expect(hostSelect("SELECT id, chat_id, name, star FROM threads")).toEqual([
    { id: id(2), chat_id: id(2), name: "", star: 0 },
  ]);
  expect(await withDb((db) => sqlGetChatById(db, { id: id(2) }))).toMatchObject({
    id: id(2),
    project_id: id(1),
    name: "Chat",
    star: false,
    system_message: "sys",
    deleted_at: null,
  });
});

test("time stamps are SQLite's UTC text", async () => {
  await withDb((db) => sqlCreateProject(db, { id: id(1), name: "A" }));
  const project = await withDb((db) => sqlGetProjectById(db, { id: id(1) }));
  expect(project?.created_at).toMatch(/^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}$/);
});

test("sqlCountProjects counts soft-deleted projects; sqlGetAllProjects leaves them out", async () => {
  await withDb((db) => sqlCreateProject(db, { id: id(1), name: "A" }));
  await withDb((db) => sqlDeleteProjectById(db, { id: id(1) }));
  expect(await withDb((db) => sqlCountProjects(db))).toBe(1);
  expect(await withDb((db) => sqlGetAllProjects(db))).toEqual({});
});

test("sqlUpdateChatProjectDirById gives the project a folder only when it has none", async () => {
  await chatWithThread(id(1), id(2));
  await withDb((db) => sqlCreateChat(db, { id: id(3), project_id: id(1), name: "B", system_message: "" }));
  await withDb((db) => sqlCreateProjectDir(db, { id: "dirA", path: "/a" }));
  await withDb((db) => sqlCreateProjectDir(db, { id: "dirB", path: "/b" }));

  await withDb((db) => sqlUpdateChatProjectDirById(db, { id: id(2), project_id: id(1), project_dir_id: "dirA" }));
  await withDb((db) => sqlUpdateChatProjectDirById(db, { id: id(3), project_id: id(1), project_dir_id: "dirB" }));
  expect(hostSelect("SELECT project_dir_id FROM projects")).toEqual([{ project_dir_id: "dirA" }]);
  expect(hostSelect("SELECT id, project_dir_id FROM chats ORDER BY id")).toEqual([
    { id: id(2), project_dir_id: "dirA" },
    { id: id(3), project_dir_id: "dirB" },
  ]);

  await withDb((db) => sqlUpdateChatProjectDirById(db, { id: id(2), project_id: id(1), project_dir_id: "" }));
  expect(hostSelect("SELECT project_dir_id FROM chats WHERE id = $1", [id(2)])).toEqual([{ project_dir_id: null }]);
});

describe("live rows of soft-deleted owners", () => {
  beforeEach(async () => {
    await chatWithThread(id(1), id(2));
    await withDb((db) => sqlCreateThread(db, { id: id(3), chat_id: id(2), name: "old" }));
    await withDb((db) => sqlCreateMessage(db, { id: id(4), thread_id: id(3), content: "kept", role: "user" }));
    await withDb((db) =>
      sqlCreateMessageTool(db, { id: id(5), message_id: id(4), call_id: null, tool_id: "t", tool_args: "{}" }),
    );
    await withDb((db) =>
      sqlCreateMessageAttachment(db, {
        id: id(6),
        message_id: id(4),
        absolute_path: "/x",
        name: "x",
        ext: null,
        is_dir: false,
      }),
    );
    await withDb((db) => sqlDeleteThreadById(db, { id: id(3) }));
  });

  test("messages stay loaded, their attachments and tools do not", async () => {
    expect(Object.keys(await withDb((db) => sqlGetAllMessages(db)))).toEqual([id(4)]);
    expect(await withDb((db) => sqlGetAllMessageTools(db))).toEqual({});
    expect(await withDb((db) => sqlGetAllMessageAttachments(db))).toEqual({});
  });
});

describe("sqlLoadArchivedData", () => {
  test("reads archived messages, deleted threads, every chat and project, and the live threads of archived messages", async () => {
    await chatWithThread(id(1), id(2));
    await withDb((db) => sqlCreateThread(db, { id: id(3), chat_id: id(2), name: "deleted" }));
    await withDb((db) => sqlCreateThread(db, { id: id(4), chat_id: id(2), name: "live" }));
    await withDb((db) => sqlCreateMessage(db, { id: id(5), thread_id: id(3), content: "in deleted thread", role: "user" }));
    await withDb((db) => sqlCreateMessage(db, { id: id(6), thread_id: id(4), content: "deleted", role: "user" }));
    await withDb((db) => sqlCreateMessage(db, { id: id(7), thread_id: id(4), content: "live", role: "user" }));
    await withDb((db) => sqlCreateMessage(db, { id: id(8), thread_id: id(2), content: "deleted too", role: "user" }));
    await withDb((db) => sqlDeleteThreadById(db, { id: id(3) }));
    await withDb((db) => sqlDeleteMessageById(db, { id: id(6) }));
    await withDb((db) => sqlDeleteMessageById(db, { id: id(8) }));
    host.calls = [];

    const archive = await withDb((db) => sqlLoadArchivedData(db));
    expect(archive.archivedMessages.map((m) => m.id)).toEqual([id(8), id(6), id(5)]);
    const [deletedThread, ...liveThreads] = archive.archivedThreads.map((t) => t.id);
    expect(deletedThread).toBe(id(3));
    // Newest id first, as the other lists: threads updated in the same second
    // show in this order.
    expect(liveThreads).toEqual([id(4), id(2)]);
    expect(archive.archivedChats.map((c) => c.id)).toEqual([id(2)]);
    expect(archive.archivedProjects.map((p) => p.id)).toEqual([id(1)]);

    const selects = host.calls.filter((call) => call.cmd === "plugin:sql|select");
    expect(selects).toHaveLength(5);
    expect(selects[4].args).toMatchObject({
      query: "SELECT * FROM threads WHERE id IN ($1, $2) ORDER BY id DESC",
      values: [id(2), id(4)],
    });
  });

  test("without soft-deleted rows gives no archived messages or threads and skips the fifth select", async () => {
    await chatWithThread(id(1), id(2));
    await withDb((db) => sqlDeleteChatById(db, { id: id(2) }));
    await withDb((db) => sqlCreateChat(db, { id: id(3), project_id: id(1), name: "live", system_message: "" }));
    host.calls = [];
    const archive = await withDb((db) => sqlLoadArchivedData(db));
    expect(archive.archivedMessages).toEqual([]);
    expect(archive.archivedThreads).toEqual([]);
    expect(archive.archivedChats.map((c) => [c.id, c.deleted_at !== null])).toEqual([
      [id(3), false],
      [id(2), true],
    ]);
    expect(host.calls.filter((call) => call.cmd === "plugin:sql|select")).toHaveLength(4);
  });
});

describe("sqlSearchFilesByQuery", () => {
  beforeEach(() => {
    hostIndexedFolder("dir", [
      { path: "src", dir: true },
      { path: "src/App.tsx" },
      { path: "src/main.ts" },
      { path: "README.md" },
      { path: "docs/guide.md" },
      ...Array.from({ length: 12 }, (_, n) => ({ path: `assets/img${n}.png` })),
    ]);
    hostIndexedFolder("other", [{ path: "src/App.tsx" }]);
  });

  const search = (query: string) =>
    withDb((db) => sqlSearchFilesByQuery(db, { project_dir_id: "dir", query })).then((rows) =>
      rows.map((row) => row.path),
    );

  test.each<[string, string, string[]]>([
    ["one word, case-insensitive, directories left out", "SRC", ["src/App.tsx", "src/main.ts"]],
    ["two words match either", "app guide", ["src/App.tsx", "docs/guide.md"]],
    ["a third word is ignored", "main readme app", ["src/main.ts", "README.md"]],
    ["a wildcard typed in the query", "g_ide", ["docs/guide.md"]],
  ])("%s", async (_name, query, paths) => {
    expect(await search(query)).toEqual(paths);
  });

  test("a trailing blank matches every file, ten at most", async () => {
    const paths = await search("nothing-like-this ");
    expect(paths).toHaveLength(10);
    expect(paths.slice(0, 4)).toEqual(["src/App.tsx", "src/main.ts", "README.md", "docs/guide.md"]);
  });

  test("an empty query gives nothing without touching the database", async () => {
    host.calls = [];
    expect(await search("")).toEqual([]);
    expect(host.calls).toEqual([]);
  });

  test("rows are mapped; the host's is_dir 0 reads as not set", async () => {
    const [row] = await withDb((db) => sqlSearchFilesByQuery(db, { project_dir_id: "dir", query: "main" }));
    expect(row).toMatchObject({ name: "main.ts", ext: "ts", is_dir: false, size_bytes: 10, last_modified: "1700000000" });
  });
});

describe("message tools", () => {
  beforeEach(async () => {
    await chatWithThread(id(1), id(2));
    await withDb((db) => sqlCreateMessage(db, { id: id(3), thread_id: id(2), content: "", role: "assistant" }));
    await withDb((db) => sqlCreateMessage(db, { id: id(4), thread_id: id(2), content: "", role: "assistant" }));
  });

  test("copies keep their source's call, arguments and results", async () => {
    const calls = [
      { id: id(5), call_id: "call_1", success: "found it", error: null },
      { id: id(6), call_id: null, success: null, error: "Tool x not found" },
      { id: id(7), call_id: "call_3", success: null, error: null },
    ];
    for (const call of calls) {
      await withDb((db) =>
        sqlCreateMessageTool(db, { id: call.id, message_id: id(3), call_id: call.call_id, tool_id: "search", tool_args: '{"q":1}' }),
      );
      await withDb((db) => sqlUpdateMessageToolById(db, { id: call.id, success: call.success, error: call.error }));
    }
    const copies = await withDb((db) => sqlCopyMessageTools(db, { originalMessageId: id(3), copiedMessageId: id(4) }));
    expect(copies.map((c) => [c.message_id, c.call_id, c.response_success, c.response_error])).toEqual(
      calls.map((call) => [id(4), call.call_id, call.success, call.error]),
    );
    expect(
      hostSelect("SELECT call_id, tool_id, tool_args, response_success, response_error FROM message_tools WHERE message_id = $1 ORDER BY id", [id(4)]),
    ).toEqual(
      calls.map((call) => ({ call_id: call.call_id, tool_id: "search", tool_args: '{"q":1}', response_success: call.success, response_error: call.error })),
    );
  });

  test("a copy of a message without tool rows is empty", async () => {
    expect(await withDb((db) => sqlCopyMessageTools(db, { originalMessageId: id(3), copiedMessageId: id(4) }))).toEqual([]);
  });

  test("reading a missing row fails with its id", async () => {
    await expect(withDb((db) => sqlGetMessageToolById(db, { id: "nope" }))).rejects.toThrow(
      "MessageTool with id nope not found",
    );
  });
});

describe("documentation repositories", () => {
  test("newest first; a second row with the same url is refused", async () => {
    await withDb((db) => sqlCreateDocsRepo(db, { id: id(1), url: "https://a.example/r.git" }));
    await withDb((db) => sqlCreateDocsRepo(db, { id: id(2), url: "https://b.example/r.git", dir: "docs" }));
    expect(Object.keys(await withDb((db) => sqlGetAllDocsRepos(db)))).toEqual([id(2), id(1)]);
    expect(await withDb((db) => sqlGetDocsRepoById(db, { id: id(1) }))).toMatchObject({ dir: null, status: "pending" });
    await expect(
      withDb((db) => sqlCreateDocsRepo(db, { id: id(3), url: "https://a.example/r.git" })),
    ).rejects.toMatch(/UNIQUE/);
    await expect(withDb((db) => sqlGetDocsRepoById(db, { id: id(3) }))).rejects.toThrow("DocsRepo with id " + id(3) + " not found");
  });
});

describe("withDb and the debug labels", () => {
  test("each statement logs its name and argument record", async () => {
    await withDb((db) => sqlUpdateChatById(db, { id: "c", name: "n", star: true }));
    await withDb((db) => sqlGetAllProjects(db));
    expect(logMessages("debug")).toEqual(['sqlUpdateChatById [{"id":"c","name":"n","star":true}]', "sqlGetAllProjects []"]);
  });

  test("a failure is logged once and passed on unchanged", async () => {
    host.overrides.set("plugin:sql|execute", () => {
      throw new Error("database is locked");
    });
    const failure = withDb((db) => sqlCreateProject(db, { id: "p", name: "n" }));
    await expect(failure).rejects.toBe("database is locked");
    expect(logMessages("error")).toEqual(['Database operation failed: ["database is locked"]']);
  });
});
