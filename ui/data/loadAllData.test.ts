// The start-up load over histories of every size: the store holds every live
// row as selected, with the flags mapped and the columns in their order.
import "../test/host";
import Database from "better-sqlite3";
import { beforeEach, expect, test, vi } from "vitest";
import { hostSelect, quietConsole } from "../test/fixtures";
import { resetHost, useSqlFile } from "../test/host";

const fixedId = "0195e826-98e2-7e9f-9056-1f0ae8fae403";

let file = "";

beforeEach(() => {
  vi.restoreAllMocks();
  quietConsole();
  resetHost();
  file = useSqlFile();
  localStorage.clear();
});

async function pageLoad() {
  vi.resetModules();
  return { ...(await import("./startup")), ...(await import("./dataStore")) };
}

const odd = [
  "plain",
  "emoji 😀 and 𝄞, CJK 漢字, RTL שלום, combining é",
  "quotes \" ' \\ and control \u0001\t\n\r",
  "</script><!-- -->",
];
const largeText = "x".repeat(1_000_000);

// `chats` chats of `perChat` messages each; every odd value lands in a
// message, a name and a nullable column, and a few rows are soft-deleted.
// With `large`, the first message holds a text of 1 MB.
function fill(chats: number, perChat: number, large: boolean) {
  const db = new Database(file);
  const insert = (query: string, values: (string | number | null)[]) => db.prepare(query).run(...values);
  db.transaction(() => fillWith(insert, chats, perChat, large))();
  db.close();
}

function fillWith(
  insert: (query: string, values: (string | number | null)[]) => unknown,
  chats: number,
  perChat: number,
  large: boolean,
) {
  for (let c = 0; c < chats; c++) {
    const chat = `chat-${String(c).padStart(5, "0")}`;
    const name = odd[c % odd.length].slice(0, 100);
    insert(
      "INSERT INTO chats (id, project_id, project_dir_id, name, star, system_message, created_at, updated_at, deleted_at) VALUES (?, ?, NULL, ?, ?, '', '2025-01-01 00:00:00', '2025-01-01 00:00:00', ?)",
      [chat, fixedId, name, c % 3 === 0 ? "true" : 1, c % 7 === 6 ? "2025-02-01 00:00:00" : null],
    );
    insert("INSERT INTO threads (id, chat_id, name, star, created_at, updated_at) VALUES (?, ?, '', 'false', '2025-01-01 00:00:00', '2025-01-01 00:00:00')", [chat, chat]);
    for (let m = 0; m < perChat; m++) {
      const id = `${chat}-${String(m).padStart(4, "0")}`;
      insert(
        "INSERT INTO messages (id, thread_id, star, content, role, created_at, updated_at, deleted_at) VALUES (?, ?, ?, ?, ?, '2025-01-01 00:00:00', '2025-01-01 00:00:00', ?)",
        [id, chat, m % 2 === 0 ? 0 : "true", large && c + m === 0 ? largeText : odd[(c + m) % odd.length], m % 2 === 0 ? "user" : "assistant", m % 5 === 4 ? "2025-02-01 00:00:00" : null],
      );
      if (m % 10 === 0) {
        insert(
          "INSERT INTO message_attachments (id, message_id, absolute_path, name, ext, is_dir) VALUES (?, ?, ?, ?, ?, ?)",
          [`${id}-a`, id, `/home/u/${name}`, name, m % 20 === 0 ? null : "md", m % 20 === 0 ? "true" : 0],
        );
        insert(
          "INSERT INTO message_tools (id, message_id, call_id, tool_id, tool_args, response_success, response_error, created_at, updated_at) VALUES (?, ?, NULL, 'read', ?, ?, NULL, '2025-01-01 00:00:00', '2025-01-01 00:00:00')",
          [`${id}-t`, id, JSON.stringify({ path: name }), odd[m % odd.length]],
        );
      }
    }
  }
}

// What the store must hold: the rows as selected, flags read as set only
// from the text "true", grouped or keyed as the store keeps them.
function expected() {
  const flagged = (rows: Record<string, unknown>[], column: string) =>
    rows.map((row) => ({ ...row, [column]: row[column] === "true" }));
  const byId = (rows: Record<string, unknown>[]) => Object.fromEntries(rows.map((row) => [row.id, row]));
  const grouped = (rows: Record<string, unknown>[], column: string) => {
    const groups: Record<string, unknown[]> = {};
    for (const row of rows) (groups[String(row[column])] ??= []).push(row);
    return groups;
  };
  const live = "m.deleted_at IS NULL AND t.deleted_at IS NULL AND c.deleted_at IS NULL";
  const joins = "JOIN messages m on m.id = x.message_id JOIN threads t on m.thread_id = t.id JOIN chats c on t.chat_id = c.id";
  return {
    projects: byId(flagged(hostSelect("SELECT * FROM projects WHERE deleted_at IS NULL"), "star")),
    chats: byId(flagged(hostSelect("SELECT * FROM chats WHERE deleted_at IS NULL"), "star")),
    threads: byId(flagged(hostSelect("SELECT * FROM threads WHERE deleted_at IS NULL"), "star")),
    messages: byId(flagged(hostSelect("SELECT * FROM messages WHERE deleted_at IS NULL"), "star")),
    messageAttachments: grouped(flagged(hostSelect(`SELECT x.* FROM message_attachments x ${joins} WHERE ${live}`), "is_dir"), "message_id"),
    messageTools: grouped(hostSelect(`SELECT x.* FROM message_tools x ${joins} WHERE ${live}`), "message_id"),
    chatAttachments: {},
    projectDirs: {},
    docsRepos: {},
  };
}

const columnOrders = (maps: Record<string, Record<string, unknown>>) =>
  Object.fromEntries(
    Object.entries(maps).map(([name, map]) => [
      name,
      Object.values(map).flatMap((entry) => (Array.isArray(entry) ? entry : [entry])).map((row) => Object.keys(row as object).join(",")),
    ]),
  );

test.each<[string, number, number, boolean]>([
  ["an empty history", 0, 0, false],
  ["one chat of one message", 1, 1, false],
  ["a few chats", 3, 4, false],
  ["one message of 1 MB among small ones", 3, 4, true],
  ["40 chats of 30 messages", 40, 30, false],
  ["many chats of one message", 1000, 1, false],
])("%s is in the store as selected", async (_what, chats, perChat, large) => {
  // Seeded by a first start, then filled as a long-time user's file is.
  await (await pageLoad()).initDatabase();
  fill(chats, perChat, large);

  const page = await pageLoad();
  expect(await page.initDatabase()).toBe(true);

  const { initialized, ...maps } = page.useDataStore.getState();
  const want = expected();
  expect(initialized).toBe(true);
  expect(maps).toEqual(want);
  // Same records, same column order, same map order.
  expect(columnOrders(maps as never)).toEqual(columnOrders(want as never));
  expect(Object.keys(maps.messages)).toEqual(Object.keys(want.messages));
});
