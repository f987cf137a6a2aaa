// The host stand-in must be in place before the stores load their keys.
import "../test/host";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import {
  anthropicMessage,
  anthropicStream,
  geminiChunk,
  geminiStream,
  openaiEvents,
  openaiFinish,
  openaiStream,
  openaiText,
  openaiToolFragment,
  type ScriptedReply,
} from "../../e2e/provider_server";
import { mountSmallDisk, type SmallDisk } from "../../e2e/small_disk.mjs";
import { dataActions } from "../data/dataActions";
import { useAppStore } from "../data/appStore";
import { liveThreadMessages, useDataStore } from "../data/dataStore";
import { newId } from "../data/ids";
import { useLogStore } from "../data/logStore";
import type { DocsRepo, ProjectDirFile } from "../data/records";
import { hostSql } from "../test/fixtures";
import { host, useSqlFile } from "../test/host";
import {
  CHAT,
  KEY,
  isSendingNow,
  projectFile,
  restart,
  startSending,
  storedContents,
  threadMessages,
  toolRowsOf,
  turnEnded,
  useLoop,
} from "./loopSupport";
import { pendingToolCalls, sendMessage } from "./sendMessage";
import { setToolServerManager, type ToolOutcome } from "./tools";

const ctx = useLoop();

async function send(message: string, attachments: ProjectDirFile[] = [], threadId = CHAT, chatId = CHAT) {
  startSending(chatId);
  await sendMessage({ threadId, message, attachments });
}

const textReply = (...pieces: string[]) => ({ body: openaiStream([...pieces.map(openaiText), openaiFinish("stop")]) });
const toolReply = (...calls: [id: string, name: string, args: string][]) => ({
  body: openaiStream([...calls.map(([id, name, args], index) => openaiToolFragment(index, { id, name, arguments: args })), openaiFinish("tool_calls")]),
});

// A tool server offering "echo" and "fails"; each call may run a hook first.
function useEchoServer(beforeAnswer: () => void = () => {}) {
  setToolServerManager({
    getAllTools: () => [
      { name: "echo", description: "Echoes", parameters: { type: "object", properties: {} } },
      { name: "fails", description: "" },
    ],
    invokeTool: async ({ name, arguments: args }): Promise<ToolOutcome> => {
      beforeAnswer();
      return name === "echo" ? [`echo ${JSON.stringify(args)}`, null] : [null, "Error invoking tool: boom"];
    },
  });
}

afterEach(() => setToolServerManager({ getAllTools: () => [], invokeTool: async ({ name }) => [null, `Tool ${name} not found`] }));

describe("refused sends", () => {
  test.each<[string, () => { message: string; attachments: ProjectDirFile[] }, string]>([
    ["a message of blanks", () => ({ message: " \n\t ", attachments: [] }), "Message cannot be empty"],
    [
      "no key for the selected provider",
      () => {
        useAppStore.setState({ apiKeys: { anthropic: KEY } });
        return { message: "Hi", attachments: [] };
      },
      "Please set your openai API key in settings",
    ],
    [
      "a model the catalogue lacks",
      () => {
        useAppStore.setState({ selectedModel: "gpt-9" });
        return { message: "Hi", attachments: [] };
      },
      "Model gpt-9 not found for provider openai",
    ],
    [
      "a picked file that is missing",
      () => ({ message: "Hi", attachments: [projectFile(ctx.dir, "docs/present.md", "x"), projectFile(ctx.dir, "docs/gone.md", null)] }),
      "Error: docs/gone.md does not exist",
    ],
  ])("%s: toast, flag cleared, nothing stored", async (_name, prepare, toast) => {
    const { message, attachments } = prepare();
    await send(message, attachments);
    expect(ctx.toasts).toEqual([toast]);
    expect(isSendingNow(CHAT)).toBe(false);
    expect(threadMessages(CHAT)).toEqual([]);
    expect(await storedContents(CHAT)).toEqual([]);
    expect(ctx.server.requests).toEqual([]);
  });

  test("a message the database refuses is reported with the reason and left to the input", async () => {
    host.overrides.set("plugin:sql|execute", () => {
      throw new Error("attempt to write a readonly database");
    });
    startSending(CHAT);
    expect(await sendMessage({ threadId: CHAT, message: "Hi", attachments: [] })).toBe("unsaved");
    expect(isSendingNow(CHAT)).toBe(false);
    expect(ctx.toasts).toEqual(["The message could not be saved: attempt to write a readonly database"]);
    expect(useLogStore.getState().logs.map((entry) => entry.message)).toContainEqual(expect.stringMatching(/^Error saving message:/));
    expect(ctx.server.requests).toEqual([]);
  });
});

describe("a turn", () => {
  test("stores the message as typed, streams the reply into a new assistant message and writes it once", async () => {
    ctx.server.reply({ ...textReply("Hel", "lo ", "there"), gapMs: 2 });
    await send("  Hi  ");
    expect(isSendingNow(CHAT)).toBe(true);
    await turnEnded(CHAT);
    expect(threadMessages(CHAT).map((message) => [message.role, message.content])).toEqual([
      ["user", "  Hi  "],
      ["assistant", "Hello there"],
    ]);
    expect(await storedContents(CHAT)).toEqual([
      ["user", "  Hi  "],
      ["assistant", "Hello there"],
    ]);
    const [request] = ctx.server.requests;
    expect(request.json.messages).toEqual([
      { role: "system", content: "You are a helpful assistant" },
      { role: "user", content: "  Hi  " },
    ]);
    expect(request.json.model).toBe("gpt-4o-2024-08-06");
    expect(useLogStore.getState().logs.some((entry) => entry.message.includes(KEY))).toBe(false);
  });

  // Every request carries the whole thread and the log keeps each request's
  // body: written out at the call, the log would hold a copy of the thread
  // for every reply, growing with the square of the thread's length.
  test("a long thread's request bodies are written into the log only when it is read", async () => {
    const replies = Array.from({ length: 40 }, (_, i) => textReply(`reply ${i} `.repeat(400)));
    const stringify = vi.spyOn(JSON, "stringify");
    for (const reply of replies) {
      ctx.server.reply(reply);
      await send("Go on");
      await turnEnded(CHAT);
    }
    const written = stringify.mock.results.reduce((sum, { value }) => sum + (typeof value === "string" ? value.length : 0), 0);
    stringify.mockRestore();
    // The client library writes each body once to send it.
    const sent = ctx.server.requests.reduce((sum, request) => sum + request.body.length, 0);
    expect(written).toBeLessThan(1.5 * sent);
    const label = "OPENAI Request Params: ";
    const logged = useLogStore.getState().logs.filter((entry) => entry.message.startsWith(label));
    expect(logged.map((entry) => JSON.parse(entry.message.slice(label.length))[0])).toEqual(
      ctx.server.requests.map((request) => request.json),
    );
  });

  test("chunks that arrive in the last 150 ms are part of the stored text", async () => {
    const pieces = Array.from({ length: 30 }, (_, index) => `w${index} `);
    ctx.server.reply({ body: pieces.map((piece) => openaiStream([openaiText(piece)], { done: false })).concat(openaiStream([openaiFinish("stop")])), gapMs: 4 });
    await send("Count");
    await turnEnded(CHAT);
    const expected = pieces.join("");
    expect(threadMessages(CHAT)[1].content).toBe(expected);
    await expect.poll(() => storedContents(CHAT)).toEqual([
      ["user", "Count"],
      ["assistant", expected],
    ]);
  });

  test("a file attached to two messages is read once and appended to both; chat files go to the system text", async () => {
    const notes = projectFile(ctx.dir, "docs/notes.md", "NOTE");
    const empty = projectFile(ctx.dir, "empty.md", "");
    const chatFile = projectFile(ctx.dir, "chat.md", "");
    await dataActions.attachFilesToChat(CHAT, [chatFile]);
    ctx.server.reply(textReply("ok"), textReply("ok again"));
    await send("first", [notes, empty]);
    await turnEnded(CHAT);
    const readsBefore = host.calls.length;
    await send("second", [notes]);
    await turnEnded(CHAT);
    const reads = host.calls.slice(readsBefore).filter((call) => call.cmd === "plugin:fs|read_text_file");
    expect(reads.map((call) => call.args?.path)).toEqual([notes.absolute_path, empty.absolute_path, chatFile.absolute_path]);
    expect(ctx.server.requests[1].json.messages).toEqual([
      { role: "system", content: `You are a helpful assistant\n\n${chatFile.absolute_path}:\n\n\n` },
      { role: "user", content: `first\n\n${notes.absolute_path.split("/").pop()}:\nNOTE\n` },
      { role: "assistant", content: "ok" },
      { role: "user", content: `second\n\n${notes.absolute_path.split("/").pop()}:\nNOTE\n` },
    ]);
    expect(threadMessages(CHAT)[0].content).toBe("first");
  });

  test("two chats stream at once and both end with their whole texts", async () => {
    const second = await dataActions.createChat(useDataStore.getState().chats[CHAT].project_id, "Second", "Other");
    const lastUserText = (request: { json: any }) => request.json?.messages?.at(-1)?.content;
    ctx.server.reply(
      { ...textReply(..."first chat reply".split(" ")), match: (request) => lastUserText(request) === "to one", gapMs: 15 },
      { ...textReply(..."second chat answer".split(" ")), match: (request) => lastUserText(request) === "to two", gapMs: 15 },
    );
    await send("to one");
    await send("to two", [], second, second);
    expect([isSendingNow(CHAT), isSendingNow(second)]).toEqual([true, true]);
    await Promise.all([turnEnded(CHAT), turnEnded(second)]);
    expect(threadMessages(CHAT)[1].content).toBe("firstchatreply");
    expect(threadMessages(second)[1].content).toBe("secondchatanswer");
    await expect.poll(() => storedContents(second)).toEqual([
      ["user", "to two"],
      ["assistant", "secondchatanswer"],
    ]);
    await expect.poll(() => storedContents(CHAT)).toEqual([
      ["user", "to one"],
      ["assistant", "firstchatreply"],
    ]);
  });

  test("a failure after some text keeps that text stored and shows the error in the bubble until restart", async () => {
    ctx.server.reply({ body: openaiStream([openaiText("Partial "), openaiText("answer"), { error: { message: "Rate limited" } }]) });
    await send("Hi");
    await turnEnded(CHAT);
    const shown = "OpenAI API Error (no status): Rate limited";
    expect(ctx.toasts).toEqual([shown]);
    expect(threadMessages(CHAT)[1].content).toBe(`Partial answer${shown}`);
    await expect.poll(() => storedContents(CHAT)).toEqual([
      ["user", "Hi"],
      ["assistant", "Partial answer"],
    ]);
    expect(useLogStore.getState().logs.map((entry) => entry.message)).toContain(`Error in AI response: ["${shown}"]`);
    await restart();
    expect(threadMessages(CHAT).map((message) => message.content)).toEqual(["Hi", "Partial answer"]);
  });
});

describe("tools in the loop", () => {
  const repoId = "0195e826-98e2-7e9f-9056-1f0ae8fae499";
  const repo: DocsRepo = {
    id: repoId,
    url: "https://github.com/acme/widgets.git",
    dir: null,
    status: "completed",
    last_indexed_at: null,
    error_message: null,
    created_at: "2025-01-01 00:00:00",
  };

  test("a reply asking for two tools, one failing, continues once both settle with the error text", async () => {
    useEchoServer();
    useDataStore.setState({ docsRepos: { [repoId]: repo } });
    host.overrides.set("search_repository_content", () => {
      throw new Error("Index not found");
    });
    ctx.server.reply({ ...toolReply(["c1", `search_docs_${repoId.replaceAll("-", "_")}`, '{"query":"x"}'], ["c2", "echo", '{"a":1}']) }, textReply("Done"));
    await send("Look it up");
    await turnEnded(CHAT);
    expect(ctx.server.requests).toHaveLength(2);
    const [first, second] = ctx.server.requests;
    expect(first.json.tools.map((tool: { function: { name: string } }) => tool.function.name)).toEqual([
      `search_docs_${repoId.replaceAll("-", "_")}`,
      "echo",
      "fails",
    ]);
    expect(second.json.messages.slice(2)).toEqual([
      {
        role: "assistant",
        content: null,
        tool_calls: [
          { id: "c1", type: "function", function: { name: `search_docs_${repoId.replaceAll("-", "_")}`, arguments: '{"query":"x"}' } },
          { id: "c2", type: "function", function: { name: "echo", arguments: '{"a":1}' } },
        ],
      },
      { role: "tool", tool_call_id: "c1", content: `Error: Error while searching in ${repoId} repository: Index not found` },
      { role: "tool", tool_call_id: "c2", content: 'echo {"a":1}' },
    ]);
    const messages = threadMessages(CHAT);
    expect(messages.map((message) => message.content)).toEqual(["Look it up", "", "Done"]);
    expect(toolRowsOf(messages[1].id).map((row) => [row.response_success, row.response_error])).toEqual([
      [null, `Error while searching in ${repoId} repository: Index not found`],
      ['echo {"a":1}', null],
    ]);
  });

  test("a model that always asks for tools keeps the loop going, one assistant message per reply", async () => {
    useEchoServer();
    ctx.server.reply(toolReply(["a", "echo", "{}"]), toolReply(["b", "fails", "{}"]), toolReply(["c", "echo", "{}"]), textReply("Enough"));
    await send("Go");
    await turnEnded(CHAT);
    expect(ctx.server.requests).toHaveLength(4);
    expect(threadMessages(CHAT).map((message) => [message.role, message.content])).toEqual([
      ["user", "Go"],
      ["assistant", ""],
      ["assistant", ""],
      ["assistant", ""],
      ["assistant", "Enough"],
    ]);
    const lastRequestTools = ctx.server.requests[3].json.messages.filter((message: { role: string }) => message.role === "tool");
    expect(lastRequestTools.map((message: { content: string }) => message.content)).toEqual(["echo {}", "Error: Error invoking tool: boom", "echo {}"]);
  });

  test("the continuation uses the provider and model selected while the calls ran", async () => {
    useEchoServer(() => useAppStore.setState({ selectedProvider: "anthropic", selectedModel: "claude-3-5-haiku" }));
    ctx.server.reply(toolReply(["a", "echo", "{}"]), { body: anthropicStream(anthropicMessage([{ text: ["From Claude"] }], "end_turn")) });
    await send("Go");
    await turnEnded(CHAT);
    expect(ctx.server.requests.map((request) => request.path)).toEqual(["/v1/chat/completions", "/v1/messages"]);
    expect(ctx.server.requests[1].json.model).toBe("claude-3-5-haiku-20241022");
    expect(threadMessages(CHAT).at(-1)?.content).toBe("From Claude");
  });

  test("a reply that reported calls and then failed runs them but does not continue", async () => {
    useEchoServer();
    ctx.server.reply({
      body: openaiStream([openaiToolFragment(0, { id: "a", name: "echo", arguments: "{}" }), openaiFinish("tool_calls"), { error: { message: "Lost" } }]),
    });
    await send("Go");
    await turnEnded(CHAT);
    const [, reply] = threadMessages(CHAT);
    await expect.poll(() => toolRowsOf(reply.id).map((row) => row.response_success)).toEqual(["echo {}"]);
    expect(ctx.server.requests).toHaveLength(1);
    expect(ctx.toasts).toEqual(["OpenAI API Error (no status): Lost"]);
    expect(pendingToolCalls.has(reply.id)).toBe(false);
  });

  test("a Gemini call's thought signature goes back on the same part each time the turn goes on", async () => {
    useEchoServer();
    useAppStore.setState({ selectedProvider: "gemini", selectedModel: "gemini-2.0-flash" });
    const echo = (args: object, thoughtSignature?: string) => ({
      functionCall: { name: "echo", args },
      ...(thoughtSignature ? { thoughtSignature } : {}),
    });
    // Of calls made together only the first carries a signature.
    ctx.server.reply(
      { body: geminiStream([geminiChunk([echo({ a: 1 }, "sig-first"), echo({ b: 2 })], "STOP")]) },
      { body: geminiStream([geminiChunk([echo({ c: 3 }, "sig-second")], "STOP")]) },
      { body: geminiStream([geminiChunk([{ text: "Done" }], "STOP")]) },
    );
    await send("Go");
    await turnEnded(CHAT);
    expect(ctx.toasts).toEqual([]);
    expect(threadMessages(CHAT).at(-1)?.content).toBe("Done");
    const modelParts = ctx.server.requests[2].json.contents.filter((content: any) => content.role === "model").map((content: any) => content.parts);
    expect(modelParts).toEqual([[echo({ a: 1 }, "sig-first"), echo({ b: 2 })], [echo({ c: 3 }, "sig-second")]]);
  });
});

describe("the history sent", () => {
  // The request's conversation, without a system element, as role and text.
  const sentTurns = (json: any): [string, string][] => {
    if (json.contents) return json.contents.map((turn: any) => [turn.role === "model" ? "assistant" : "user", turn.parts[0].text]);
    return json.messages.filter((message: any) => message.role !== "system").map((message: any) => [message.role, message.content]);
  };

  test.each([
    ["openai", "gpt-4o", textReply("Fine")],
    ["anthropic", "claude-3-5-haiku", { body: anthropicStream(anthropicMessage([{ text: ["Fine"] }], "end_turn")) }],
    ["gemini", "gemini-2.0-flash", { body: geminiStream([geminiChunk([{ text: "Fine" }], "STOP")]) }],
  ])("%s: a reply that failed before its first chunk is left out of later requests", async (provider, model, reply) => {
    ctx.server.reply({ status: 400, body: JSON.stringify({ error: { message: "Bad request" } }) });
    useAppStore.setState({ selectedProvider: "openai", selectedModel: "gpt-4o" });
    await send("Hi");
    await turnEnded(CHAT);
    await restart();
    expect(threadMessages(CHAT).map((message) => [message.role, message.content])).toEqual([
      ["user", "Hi"],
      ["assistant", ""],
    ]);
    useAppStore.setState({ selectedProvider: provider, selectedModel: model });
    ctx.server.requests.length = 0;
    ctx.server.reply(reply);
    await send("Again");
    await turnEnded(CHAT);
    expect(sentTurns(ctx.server.requests[0].json)).toEqual([
      ["user", "Hi"],
      ["user", "Again"],
    ]);
    expect(threadMessages(CHAT).at(-1)?.content).toBe("Fine");
  });

  test("a thread copied for an edit is sent, after a restart, in the order the view shows", async () => {
    // Rows whose table order is the reverse of their id order, as inserts
    // that completed out of order leave them.
    const ids = Array.from({ length: 20 }, () => newId());
    for (const [index, id] of [...ids.entries()].reverse()) {
      hostSql(
        "INSERT INTO messages (id, thread_id, content, role, star, created_at, updated_at) VALUES ($1, $2, $3, $4, false, '2025-01-01 00:00:00', '2025-01-01 00:00:00')",
        [id, CHAT, `turn ${index}`, index % 2 ? "assistant" : "user"],
      );
    }
    const edited = newId();
    hostSql(
      "INSERT INTO messages (id, thread_id, content, role, star, created_at, updated_at) VALUES ($1, $2, 'to edit', 'user', false, '2025-01-01 00:10:00', '2025-01-01 00:10:00')",
      [edited, CHAT],
    );
    await restart();
    const copyThread = await dataActions.cloneThreadForEditing(edited);
    await restart();
    const shown = liveThreadMessages(useDataStore.getState().messages, copyThread).map((message) => [message.role, message.content]);
    expect(shown).toEqual(ids.map((_, index) => [index % 2 ? "assistant" : "user", `turn ${index}`]));
    ctx.server.reply(textReply("ok"));
    await send("edited", [], copyThread);
    await turnEnded(CHAT);
    expect(sentTurns(ctx.server.requests[0].json)).toEqual([...shown, ["user", "edited"]]);
  });

  // Replies that come back fast are stored within the second of the question
  // after them; creation times are kept to the second only.
  test.each([
    ["all in one second", (_index: number) => "2025-01-01 10:00:00"],
    ["each in a second of its own", (index: number) => `2025-01-01 10:00:${String(index).padStart(2, "0")}`],
  ])("a thread copied for an edit sends the model what the old thread held up to the edited message, %s", async (_, timeOf) => {
    useEchoServer();
    const notes = projectFile(ctx.dir, "docs/notes.md", "The notes say 42.");
    ctx.server.reply(textReply("Noted."), toolReply(["call_a", "echo", '{"x":1}']), textReply("Echoed."), textReply("Third."));
    for (const [question, files] of [["Read the notes", [notes]], ["Echo something", []], ["Third question", []]] as const) {
      await send(question, [...files]);
      await turnEnded(CHAT);
    }
    const heldBefore = ctx.server.requests.at(-1)!.json;
    const stored = liveThreadMessages(useDataStore.getState().messages, CHAT);
    stored.forEach(({ id }, index) => hostSql("UPDATE messages SET created_at = $1 WHERE id = $2", [timeOf(index), id]));
    await restart();
    const edited = stored.find((message) => message.content === "Third question")!;
    const copy = await dataActions.cloneThreadForEditing(edited.id);
    await restart();
    ctx.server.requests.length = 0;
    ctx.server.reply(textReply("Again."));
    await send("Third question", [], copy);
    await turnEnded(CHAT);
    expect(ctx.server.requests[0].json).toEqual(heldBefore);
  });
});

describe("a disk that fills up during a turn", () => {
  const disk = { dir: "", mounted: null as SmallDisk | null };
  const fill = () => disk.mounted!.fill();
  const unsaved = "The reply could not be saved: database or disk is full";
  // The turn's first request reaches the service once the user's message
  // and the empty reply are stored.
  const fillingAtRequest = (reply: ScriptedReply): ScriptedReply => ({
    ...reply,
    match: () => {
      fill();
      return true;
    },
  });
  const streamEnded = () =>
    vi.waitFor(() => expect(useLogStore.getState().logs.some((entry) => entry.message.startsWith("Stream complete:"))).toBe(true), {
      timeout: 10_000,
    });

  beforeEach(async () => {
    disk.dir = mkdtempSync(join(tmpdir(), "vemora-small-disk-"));
    disk.mounted = mountSmallDisk(disk.dir, 4 * 1024 * 1024);
    useSqlFile(disk.dir);
    await restart();
  });
  afterEach(() => {
    host.sql?.closeAll();
    disk.mounted?.unmount();
    disk.mounted = null;
    rmSync(disk.dir, { recursive: true, force: true });
  });

  const pieces = Array.from({ length: 20 }, (_, index) => `piece ${index}. `);
  // Each case gets a hold, let go once the turn has ended, for a stream
  // that must still run when its write fails.
  test.each<[string, (held: Promise<void>) => ScriptedReply, { text: string; whole: boolean }]>([
    ["the reply's text, shown whole", () => fillingAtRequest(textReply("Hel", "lo")), { text: "Hello", whole: true }],
    [
      "the reply's text while it streams",
      (held) =>
        fillingAtRequest({
          body: [...openaiEvents(pieces.map(openaiText), { done: false }), openaiStream([openaiText("The end."), openaiFinish("stop")])],
          gapMs: 20,
          holdLast: held,
        }),
      { text: `${pieces.join("")}The end.`, whole: false },
    ],
    ["a tool call's row", () => fillingAtRequest(toolReply(["a", "echo", "{}"])), { text: "", whole: true }],
    [
      "a tool call's outcome",
      () => {
        useEchoServer(fill);
        return toolReply(["a", "echo", "{}"]);
      },
      { text: "", whole: true },
    ],
  ])("%s that cannot be written ends the turn with the reason shown", { timeout: 30_000 }, async (_name, arrange, reply) => {
    let release = () => {};
    ctx.server.reply(arrange(new Promise<void>((resolve) => (release = resolve))));
    await send("Hi");
    await turnEnded(CHAT);
    release();
    await vi.waitFor(() => expect(ctx.toasts).toEqual([unsaved]));
    const shown = threadMessages(CHAT)[1].content;
    expect(shown.endsWith(unsaved)).toBe(true);
    const before = shown.slice(0, -unsaved.length);
    expect(reply.text.startsWith(before)).toBe(true);
    expect(before === reply.text).toBe(reply.whole);
    // No further request: the thread the service would be sent is not the stored one.
    expect(ctx.server.requests).toHaveLength(1);
    await streamEnded();
    expect(threadMessages(CHAT)[1].content).toBe(shown);
    expect(await storedContents(CHAT)).toEqual([
      ["user", "Hi"],
      ["assistant", ""],
    ]);
  });

  test("text stored while the reply streamed stays when the disk then fills", { timeout: 30_000 }, async () => {
    let release = () => {};
    const held = new Promise<void>((resolve) => (release = resolve));
    const stored = ["Stored ", "while ", "streaming. "];
    const rest = "Then the disk filled. ".repeat(2000);
    ctx.server.reply({
      body: [...openaiEvents(stored.map(openaiText), { done: false }), openaiStream([openaiText(rest), openaiFinish("stop")])],
      gapMs: 5,
      holdLast: held,
    });
    await send("Hi");
    await expect.poll(() => storedContents(CHAT), { timeout: 5000, interval: 20 }).toEqual([
      ["user", "Hi"],
      ["assistant", stored.join("")],
    ]);
    fill();
    release();
    await turnEnded(CHAT);
    await vi.waitFor(() => expect(ctx.toasts).toEqual([unsaved]));
    expect(threadMessages(CHAT)[1].content).toBe(stored.join("") + rest + unsaved);
    expect(await storedContents(CHAT)).toEqual([
      ["user", "Hi"],
      ["assistant", stored.join("")],
    ]);
    await restart();
    expect(threadMessages(CHAT).map((message) => message.content)).toEqual(["Hi", stored.join("")]);
  });

  test("the reply's row that cannot be written is reported, and nothing is asked of the service", async () => {
    // The attached file is read after the user's message is stored and
    // before the reply's row is.
    const notes = projectFile(ctx.dir, "notes.md", "NOTE");
    host.overrides.set("plugin:fs|read_text_file", ({ path }) => {
      fill();
      return readFileSync(String(path), "utf8");
    });
    await send("Hi", [notes]);
    expect(ctx.toasts).toEqual([unsaved]);
    expect(isSendingNow(CHAT)).toBe(false);
    expect(await storedContents(CHAT)).toEqual([["user", "Hi"]]);
    expect(ctx.server.requests).toEqual([]);
  });

  test("the user's message that cannot be written is reported and left to the input", async () => {
    fill();
    startSending(CHAT);
    expect(await sendMessage({ threadId: CHAT, message: "Hi", attachments: [] })).toBe("unsaved");
    expect(ctx.toasts).toEqual(["The message could not be saved: database or disk is full"]);
    expect(isSendingNow(CHAT)).toBe(false);
    expect(await storedContents(CHAT)).toEqual([]);
  });
});
