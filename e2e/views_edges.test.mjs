// The workspace in the real window at its two common sizes, for what a user
// meets at the edges of the views: a chat without a project folder keeps what
// is typed and says why it cannot attach files, and what the mouse does in
// the sidebar and the thread the keyboard does too.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";

import { By, CONDITION_WAIT_MS, Key, endFile, located, makeProfile, seedWorkspaceWithKey, startApp } from "./harness.mjs";
import { viewDriver } from "./layout_views.mjs";
import { Database, databasePath } from "./profile.mjs";

const key = "sk-e2e-views-edges-41d8";
const SIZES = [
  [800, 600],
  [1280, 800],
];
const thread = [
  ["m-1", "user", "first question"],
  ["m-2", "assistant", "first answer"],
  ["m-3", "user", "second question"],
];

// The seeded chat's thread holds a short exchange.
function seedThread(profile) {
  const db = new Database(databasePath(profile), { fileMustExist: true });
  try {
    const { id } = db.prepare("SELECT id FROM threads WHERE deleted_at IS NULL").get();
    const insert = db.prepare(
      "INSERT INTO messages (id, thread_id, content, role, created_at, updated_at) VALUES (?, ?, ?, ?, datetime('now'), datetime('now'))",
    );
    for (const [messageId, role, content] of thread) insert.run(messageId, id, content, role);
  } finally {
    db.close();
  }
}

// What has the focus: a menu item, a message's button, or an element by id.
const focusedScript = `const active = document.activeElement;
  const bubble = active.closest("[data-message-id]");
  if (bubble) return [bubble.dataset.messageId, active.title];
  if (active.getAttribute("role") === "menuitem") return ["menuitem", active.textContent];
  return [active.id || active.dataset.chatId || active.dataset.projectId || active.tagName, null];`;

describe("views at their edges", () => {
  const profile = makeProfile();
  let app;
  const { run, resize, press } = viewDriver(() => app);
  const focused = () => run(focusedScript);
  const until = (what, expected) =>
    app.session.wait(async () => JSON.stringify(await what()) === JSON.stringify(expected), CONDITION_WAIT_MS, `never ${JSON.stringify(expected)}`);
  const focusOn = (css) => run(`document.querySelector(arguments[0]).focus();`, css);
  const messageButton = (messageId, title) => `[data-message-id="${messageId}"] [data-message-actions] button[title="${title}"]`;
  const input = () => app.session.findElement(By.css("#chat-input"));

  before(async () => {
    await seedWorkspaceWithKey(profile, key);
    seedThread(profile);
    app = await startApp({ profile });
    await app.session.wait(located(By.css("#chat-input")), CONDITION_WAIT_MS);
  });
  after(() => endFile({ app, profile }));

  it("in a chat without a project folder keeps a typed @@ and says where to set the folder", async () => {
    const notice = "To attach files, set a project folder for this chat in Edit Chat first.";
    for (const [width, height] of SIZES) {
      await resize(width, height);
      // The chord's Control is let go only at the end of its call.
      await (await input()).sendKeys(Key.chord(Key.CONTROL, "a"), Key.BACK_SPACE);
      await (await input()).sendKeys("look at @@");
      assert.equal(await (await input()).getAttribute("value"), "look at @@", `${width}x${height}`);
      assert.equal(await run(`return document.querySelectorAll("#file-search").length;`), 0);

      await app.waitUntilGone("[data-sonner-toast]");
      const attach = await app.session.findElement(By.css('button[title="Attach File: set a project folder in Edit Chat first"]'));
      await attach.click();
      await app.waitForText(notice);
      assert.equal(await run(`return document.querySelectorAll("#file-search").length;`), 0);
    }
  });

  it("opens a chat's and a project's menu from the keyboard, with the focus inside and arrows moving", async () => {
    const chatId = await run(`return document.querySelector("aside [data-chat-id]").dataset.chatId;`);
    const projectId = await run(`return document.querySelector("aside [data-project-id]").dataset.projectId;`);
    const rows = [
      [`aside [data-chat-id="${chatId}"]`, chatId, ["Star", "Rename Chat"]],
      [`aside [data-project-id="${projectId}"]`, projectId, ["Star", "Rename"]],
    ];
    for (const [width, height] of SIZES) {
      await resize(width, height);
      for (const [css, id, [first, second]] of rows) {
        await focusOn(css);
        await app.session.actions().keyDown(Key.SHIFT).keyDown(Key.F10).keyUp(Key.F10).keyUp(Key.SHIFT).perform();
        await until(focused, ["menuitem", first]);
        const menu = await run(`const box = document.querySelector('[role="menu"]').getBoundingClientRect();
          return box.left >= 0 && box.top >= 0 && box.right <= innerWidth && box.bottom <= innerHeight;`);
        assert.ok(menu, `${width}x${height}: the menu of ${css} leaves the window`);
        await press(Key.ARROW_DOWN);
        await until(focused, ["menuitem", second]);
        await press(Key.ESCAPE);
        await app.waitUntilGone('[role="menu"]');
        await until(focused, [id, null]);
      }
    }
  });

  it("Escape ends an edit as Cancel does, from the input and from the button that began it", async () => {
    for (const [[width, height], from] of [
      [SIZES[0], "the Edit message button"],
      [SIZES[1], "the chat input"],
    ]) {
      await resize(width, height);
      const before = await (await input()).getAttribute("value");
      await focusOn(messageButton("m-3", "Edit message"));
      await press(Key.ENTER);
      await app.waitForText("Editing message...");
      assert.equal(await (await input()).getAttribute("value"), "second question");
      if (from === "the chat input") await focusOn("#chat-input");
      await press(Key.ESCAPE);
      await until(() => run(`return document.body.innerText.includes("Editing message...");`), false);
      assert.equal(await (await input()).getAttribute("value"), before, `${width}x${height}, from ${from}`);
    }
  });

  it("after a message is deleted from the keyboard the focus goes to the next message's actions, after the last to the input", async () => {
    const steps = [
      [SIZES[0], "m-1", ["m-2", "Delete message"]],
      [SIZES[1], "m-2", ["m-3", "Copy message"]],
      [SIZES[0], "m-3", ["chat-input", null]],
    ];
    for (const [[width, height], deleted, next] of steps) {
      await resize(width, height);
      await focusOn(messageButton(deleted, "Delete message"));
      await press(Key.ENTER);
      await app.waitUntilGone(`[data-message-id="${deleted}"]`);
      await until(focused, next);
    }
  });
});
