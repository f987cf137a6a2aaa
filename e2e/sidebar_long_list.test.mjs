// A project of a thousand chats in the real window: the sidebar mounts only
// the rows near what it shows, and what a user does with the list still
// reaches every chat: scrolling to the end, clicking there, moving with Tab
// and Shift+Tab past the rows first mounted, and a focused row that the
// panel scrolls away.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";

import { By, CONDITION_WAIT_MS, Key, endFile, located, makeProfile, seedWorkspaceWithKey, startApp } from "./harness.mjs";
import { viewDriver } from "./layout_views.mjs";
import { Database, databasePath } from "./profile.mjs";

const key = "sk-e2e-sidebar-long-list-7c2e";
const chatCount = 1000;
const SIZES = [
  [800, 600],
  [1280, 800],
];

// The seeded project gets `chatCount` chats more; returns every chat id of
// the project in the order the sidebar lists them (store order, none starred).
function seedChats(profile) {
  const db = new Database(databasePath(profile), { fileMustExist: true });
  try {
    const { id: projectId } = db.prepare("SELECT id FROM projects WHERE deleted_at IS NULL").get();
    const insert = db.prepare(
      "INSERT INTO chats (id, project_id, name, system_message, created_at, updated_at) VALUES (?, ?, ?, '', datetime('now'), datetime('now'))",
    );
    db.transaction(() => {
      for (let i = 1; i <= chatCount; i++) insert.run(`long-list-${String(i).padStart(4, "0")}`, projectId, `Long list chat ${i}`);
    })();
    return db.prepare("SELECT id FROM chats WHERE project_id = ? AND deleted_at IS NULL ORDER BY rowid").all(projectId).map((row) => row.id);
  } finally {
    db.close();
  }
}

// The chat rows mounted in the sidebar, in document order, and whether each
// lies inside the panel's shown part.
const mountedRowsScript = `const panel = document.querySelector("aside .sidebar-list").getBoundingClientRect();
  return [...document.querySelectorAll("aside [data-chat-id]")].map((row) => {
    const box = row.getBoundingClientRect();
    return [row.dataset.chatId, box.bottom > panel.top && box.top < panel.bottom];
  });`;

describe("a sidebar of a thousand chats", () => {
  const profile = makeProfile();
  let app;
  let order;
  const { run, resize, press } = viewDriver(() => app);
  const mounted = () => run(mountedRowsScript);
  const scrollPanel = (to) => run(`const panel = document.querySelector("aside .sidebar-list"); panel.scrollTop = arguments[0] === "end" ? panel.scrollHeight : 0;`, to);
  const focusedChat = () => run(`return document.activeElement.dataset.chatId ?? document.activeElement.tagName;`);
  const untilHeader = (name) =>
    app.session.wait(async () => (await run(`return document.querySelector("main h2, h2")?.title;`)) === name, CONDITION_WAIT_MS, `${name} never opened`);
  const untilMounted = (chatId) =>
    app.session.wait(async () => (await mounted()).some(([id, inView]) => id === chatId && inView), CONDITION_WAIT_MS, `${chatId} never shown`);

  before(async () => {
    await seedWorkspaceWithKey(profile, key);
    order = seedChats(profile);
    app = await startApp({ profile });
    await app.session.wait(located(By.css("aside [data-chat-id]")), CONDITION_WAIT_MS);
  });
  after(() => endFile({ app, profile }));

  it("mounts the rows in view and a few more, in the list's order, at each window size", async () => {
    for (const [width, height] of SIZES) {
      await resize(width, height);
      await scrollPanel("top");
      await untilMounted(order[0]);
      const rows = await mounted();
      assert.ok(rows.length < 100, `${width}x${height}: ${rows.length} rows mounted`);
      assert.deepEqual(rows.map(([id]) => id), order.slice(0, rows.length), `${width}x${height}`);
      // More than the shown rows are mounted below them, none above.
      const inView = rows.filter(([, shown]) => shown).length;
      assert.ok(inView >= 5 && rows.length > inView, `${width}x${height}: ${inView} of ${rows.length} in view`);
    }
  });

  it("shows the last chat when the panel is scrolled to the end, and a click there opens it", async () => {
    const last = order.at(-1);
    await scrollPanel("end");
    await untilMounted(last);
    const rows = await mounted();
    assert.ok(rows.length < 100, `${rows.length} rows mounted at the end`);
    assert.deepEqual(rows.map(([id]) => id), order.slice(order.length - rows.length));
    await app.session.findElement(By.css(`aside [data-chat-id="${last}"]`)).click();
    await untilHeader(`Long list chat ${chatCount}`);
    assert.equal(await run(`return document.querySelector('aside [data-chat-id="${last}"]').getAttribute("aria-current");`), "true");
  });

  // From three rows inside the run of rows mounted at one end of the list,
  // twenty steps into the rows not mounted at first. The keys come faster
  // than a loaded machine's frames, in which the panel's scroll moves the
  // mounted window.
  const tabCases = [
    ["Tab", () => press(Key.TAB), "top", 1],
    ["Shift+Tab", () => app.session.actions().keyDown(Key.SHIFT).sendKeys(Key.TAB).keyUp(Key.SHIFT).perform(), "end", -1],
  ];
  for (const [name, pressKeys, end, step] of tabCases) {
    it(`moves with ${name} from row to row past the rows first mounted`, async () => {
      await scrollPanel(end);
      await untilMounted(end === "top" ? order[0] : order.at(-1));
      // The mounted rows' places in the list; a row focused by an earlier
      // case stays mounted too, apart from them.
      const rows = (await mounted()).map(([id]) => order.indexOf(id));
      const atEnd = step > 0 ? rows : [...rows].reverse();
      const edge = step > 0 ? 0 : order.length - 1;
      const runLength = atEnd.findIndex((row, i) => row !== edge + i * step);
      const from = edge + ((runLength < 0 ? atEnd.length : runLength) - 3) * step;
      await run(`document.querySelector('aside [data-chat-id="${order[from]}"]').focus();`);
      for (let taken = 1; taken <= 20; taken++) {
        await pressKeys();
        assert.equal(await focusedChat(), order[from + taken * step], `${name} ${taken} from row ${from}`);
      }
    });
  }

  it("keeps a focused row when the panel scrolls it away, and Enter there still opens its chat", async () => {
    await scrollPanel("top");
    await untilMounted(order[1]);
    await run(`document.querySelector('aside [data-chat-id="${order[1]}"]').focus();`);
    await scrollPanel("end");
    await untilMounted(order.at(-1));
    assert.equal(await focusedChat(), order[1]);
    await press(Key.ENTER);
    await untilHeader("Long list chat 1");
    assert.equal(await run(`return document.querySelector('aside [data-chat-id="${order[1]}"]').getAttribute("aria-current");`), "true");
  });
});
