// What the layout files share: the content they seed, the window sizes and
// themes they check at, the page's contrast check, and the ways they drive
// the window (its size, the theme, dialogs, photographs into e2e/artifacts/).
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";

import { By, CONDITION_WAIT_MS, button, located, root } from "./harness.mjs";
import { Database, databasePath } from "./profile.mjs";

const artifacts = path.join(root, "e2e", "artifacts", "layout");

export const SIZES = [
  [800, 600],
  [1024, 700],
  [1280, 720],
];
export const THEMES = ["light", "dark"];

// Each dialog's opener, and the dialog it opens.
export const openers = [
  ["settings", By.css('button[aria-label="Settings"]')],
  ["logs", By.css('img[alt="Vemora Chat Logo"]')],
  ["mcp", button("MCP")],
  ["edit-chat", By.css('button[aria-label="Edit Chat"]')],
  ["docs-repos", By.css('button[title="Manage Docs Repositories"]')],
  ["model-picker", By.css("button.rounded-full.bg-primary\\/10")],
  ["file-search", By.css('button[title="Attach File"]')],
];

const longWord = "w".repeat(180);
const longCodeLine = `const line = "${"y".repeat(200)}";`;
export const plainFence = ["if (ready) {", "    start();", "}"];
export const indentedCode = ["for (;;) {", "    step();", "}"];
const folderName = "a-rather-long-project-folder-name-bound-to-the-chat";
// More projects than any of the window sizes has room for in the sidebar.
const crowdSize = 30;
const longName = "n".repeat(160);
const longFileName = `snapshot-${"f".repeat(180)}.md`;
// More attachments than the chat input has room for at the smallest size.
export const attachedNames = Array.from({ length: 14 }, (_, i) => `attached-component-note-${String(i).padStart(2, "0")}.md`);

function replyText(imageBase) {
  return [
    "A long line:",
    "```js",
    longCodeLine,
    "```",
    "Untagged:",
    "```",
    ...plainFence,
    "```",
    "Indented:",
    "",
    ...indentedCode.map((line) => `    ${line}`),
    "",
    "- [x] done",
    "- [ ] open",
    "",
    `![the chart](${imageBase}/img/chart.png?leak=secret)`,
  ].join("\n");
}

// The chat the first start seeded gets a long conversation, a folder with a
// long path and a deleted thread holding the same reply for the archive.
export function seed(profile, imageBase) {
  const db = new Database(databasePath(profile), { fileMustExist: true });
  try {
    const chat = db.prepare("SELECT id, project_id FROM chats WHERE deleted_at IS NULL").get();
    const thread = db.prepare("SELECT id FROM threads WHERE chat_id = ? AND deleted_at IS NULL").get(chat.id);
    const folder = path.join(profile.dir, folderName);
    mkdirSync(folder, { recursive: true });
    writeFileSync(path.join(folder, longFileName), "# notes\n");
    for (const name of attachedNames) writeFileSync(path.join(folder, name), "# attached\n");
    db.prepare("INSERT INTO project_dirs (id, path, created_at) VALUES ('dir-long', ?, datetime('now'))").run(folder);
    db.prepare("UPDATE chats SET project_dir_id = 'dir-long', system_message = ? WHERE id = ?").run(`Follow ${longWord}`, chat.id);
    db.prepare(
      "INSERT INTO threads (id, chat_id, name, created_at, updated_at, deleted_at) " +
        "VALUES ('thread-gone', ?, ?, datetime('now'), datetime('now'), datetime('now'))",
    ).run(chat.id, longName);
    // Their ids sort before the seeded ones: the archive lists the newest id
    // first, so these come after the seeded project there as in the workspace.
    const project = db.prepare("INSERT INTO projects (id, name, created_at, updated_at) VALUES (?, ?, datetime('now'), datetime('now'))");
    for (let i = 0; i < crowdSize; i++) project.run(`00-crowd-${String(i).padStart(2, "0")}`, i === 0 ? longName : `Crowd ${i}`);
    const message = db.prepare(
      "INSERT INTO messages (id, thread_id, content, role, created_at, updated_at) VALUES (?, ?, ?, ?, datetime('now'), datetime('now'))",
    );
    message.run("m-1", thread.id, `Look at this: ${longWord}`, "user");
    message.run("m-2", thread.id, replyText(imageBase), "assistant");
    message.run("m-3", thread.id, "ok", "user");
    message.run("m-4", thread.id, "Fine.", "assistant");
    message.run("m-9", "thread-gone", replyText(imageBase), "assistant");
    return chat;
  } finally {
    db.close();
  }
}

// The page's contrast check: the rows of measureContrast (e2e/contrast.mjs)
// below what they need.
export { contrastFailures } from "./contrast.mjs";

// The ways a layout test drives the window of `currentApp()` (the app the
// file's `before` started).
export function viewDriver(currentApp) {
  const session = () => currentApp().session;
  const run = (script, ...args) => session().executeScript(script, ...args);
  const frames = () =>
    session().executeAsyncScript(
      `const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => done()));`,
    );
  const dialogsGone = () => currentApp().waitUntilGone(".dialog-overlay, [role=dialog]");
  const openDialog = () => session().wait(located(By.css('[role="dialog"]')), CONDITION_WAIT_MS);
  // Waits until no dialog is moving: their fade and zoom take 200 ms.
  const dialogSettled = () =>
    session().wait(
      () => run(`return [...document.querySelectorAll('[role="dialog"]')].every((d) => d.getAnimations({ subtree: true }).every((a) => a.playState !== "running"))
                 && [...document.querySelectorAll('[role="dialog"]')].every((d) => getComputedStyle(d).opacity === "1");`),
      CONDITION_WAIT_MS,
      "a dialog is still moving",
    );
  const activeElement = () => run(`return document.activeElement;`);
  const press = (...keys) => session().actions().sendKeys(...keys).perform();
  const hasFocus = (element) =>
    session().wait(() => run(`return document.activeElement === arguments[0];`, element), CONDITION_WAIT_MS, "the focus is not back on the opener");
  // Colours change with a transition: measuring before it ends reads colours
  // between the two themes.
  const setTheme = async (theme) => {
    await run(`document.documentElement.classList.toggle("dark", arguments[0] === "dark");`, theme);
    await session().wait(
      () => run(`return document.getAnimations().every((a) => !(a instanceof CSSTransition) || a.playState !== "running");`),
      CONDITION_WAIT_MS,
    );
  };

  // Sets the view (the page's own area) to exactly this size. The page learns
  // of a new window size a moment after the driver has set it, and of its
  // view's new size later still (on a loaded machine, seconds later): its
  // sizes are read only once its window is as large as the driver's and, if
  // the window changed, its view has changed too, or a stale view would make
  // the correction for the window's frame wrong.
  async function resize(width, height) {
    const setWindow = async (rect) => {
      const before = await run(`return [outerWidth, outerHeight, innerWidth, innerHeight];`);
      const set = await session().manage().window().setRect(rect);
      const changed = set.width !== before[0] || set.height !== before[1];
      await session().wait(
        () =>
          run(
            `const [width, height, changed, oldInnerWidth, oldInnerHeight] = arguments;
             return outerWidth === width && outerHeight === height &&
               (!changed || innerWidth !== oldInnerWidth || innerHeight !== oldInnerHeight);`,
            set.width,
            set.height,
            changed,
            before[2],
            before[3],
          ),
        CONDITION_WAIT_MS,
        `the page never saw its window and view at ${set.width}x${set.height}`,
      );
      return run(`return [innerWidth, innerHeight];`);
    };
    const [innerWidth, innerHeight] = await setWindow({ width, height });
    if (innerWidth !== width || innerHeight !== height) {
      const inner = await setWindow({ width: 2 * width - innerWidth, height: 2 * height - innerHeight });
      assert.deepEqual(inner, [width, height], "the view has another size than asked");
    }
    await frames();
  }

  async function photograph(name) {
    await frames();
    mkdirSync(artifacts, { recursive: true });
    writeFileSync(path.join(artifacts, `${name}.png`), await session().takeScreenshot(), "base64");
  }

  // Photographs the open dialog at every size in both themes, checking on each
  // that it stays inside the window and never scrolls sideways.
  async function photographDialog(name) {
    await openDialog();
    await dialogSettled();
    for (const theme of THEMES) {
      await setTheme(theme);
      for (const [width, height] of SIZES) {
        await resize(width, height);
        const box = await run(`const d = document.querySelector('[role="dialog"]');
          const r = d.getBoundingClientRect();
          return { left: r.left, right: r.right, top: r.top, bottom: r.bottom, scrollWidth: d.scrollWidth, clientWidth: d.clientWidth };`);
        assert.ok(box.left >= 0 && box.right <= width && box.top >= 0 && box.bottom <= height, `${name} ${width}x${height}: ${JSON.stringify(box)}`);
        assert.ok(box.scrollWidth <= box.clientWidth, `${name} ${width}x${height} scrolls sideways: ${JSON.stringify(box)}`);
        await photograph(`${name}-${width}x${height}-${theme}`);
      }
    }
    await resize(1280, 720);
  }

  return { session, run, frames, dialogsGone, openDialog, dialogSettled, activeElement, press, hasFocus, setTheme, resize, photograph, photographDialog };
}
