// The views with real content in the real window, at three window sizes and
// in both themes: where things are (measured), where the focus is
// (document.activeElement), which colours the text has (computed), and what a
// reply's image makes the page fetch (nothing). Every dialog is photographed
// at every size in both themes into e2e/artifacts/.
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { after, before, describe, it } from "node:test";

import { located, makeProfile, startApp } from "./harness.mjs";
import { databasePath } from "./profile.mjs";
import { openaiFinish, openaiStream, openaiText, startProviderServer } from "./provider_server_node.mjs";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const requireUi = createRequire(path.join(root, "ui", "package.json"));
const { By, Key } = requireUi("selenium-webdriver");
const Database = requireUi("better-sqlite3");
const artifacts = path.join(root, "e2e", "artifacts", "layout");

const SIZES = [
  [800, 600],
  [1024, 700],
  [1280, 720],
];
const THEMES = ["light", "dark"];

const modelList = JSON.stringify({
  object: "list",
  data: [{ id: "gpt-4o-mini-2024-07-18", object: "model", created: 1700000000, owned_by: "openai" }],
});
const isModelList = (request) => request.method === "GET" && request.path.startsWith("/v1/models");
const isCompletion = (request) => request.method === "POST" && request.path.startsWith("/v1/chat/completions");
const isImage = (request) => request.path.startsWith("/img/");

const longWord = "w".repeat(180);
const longCodeLine = `const line = "${"y".repeat(200)}";`;
const plainFence = ["if (ready) {", "    start();", "}"];
const indentedCode = ["for (;;) {", "    step();", "}"];
const folderName = "a-rather-long-project-folder-name-bound-to-the-chat";
// More projects than any of the window sizes has room for in the sidebar.
const crowdSize = 30;
const longName = "n".repeat(160);
const longFileName = `snapshot-${"f".repeat(180)}.md`;
// More attachments than the chat input has room for at the smallest size.
const attachedNames = Array.from({ length: 14 }, (_, i) => `attached-component-note-${String(i).padStart(2, "0")}.md`);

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
function seed(profile, imageBase) {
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

// Runs in the page: every shown text of `scope` whose colour has less than
// the WCAG AA contrast with what lies beneath it. Beneath is the nearest
// opaque background; a gradient counts with each of its colours, so the
// worst spot of it decides. Colours are turned into sRGB by a canvas.
const contrastFailures = `
  const scope = arguments[0] ? document.querySelector(arguments[0]) : document.body;
  const canvas = document.createElement("canvas");
  canvas.width = canvas.height = 1;
  const ctx = canvas.getContext("2d", { willReadFrequently: true });
  const rgba = (css) => {
    ctx.clearRect(0, 0, 1, 1);
    ctx.fillStyle = "rgba(0,0,0,0)";
    ctx.fillStyle = css;
    ctx.fillRect(0, 0, 1, 1);
    const [r, g, b, a] = ctx.getImageData(0, 0, 1, 1).data;
    return [r, g, b, a / 255];
  };
  const over = (top, bottom) => [0, 1, 2].map((i) => top[i] * top[3] + bottom[i] * (1 - top[3])).concat(1);
  const luminance = (c) => {
    const [r, g, b] = c.slice(0, 3).map((v) => {
      v /= 255;
      return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const ratio = (a, b) => {
    const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
    return (hi + 0.05) / (lo + 0.05);
  };
  const colourFunctions = /(?:rgba?|oklch|oklab|lab|lch|hsla?|color)\\([^()]*\\)|#[0-9a-f]{3,8}\\b/gi;
  // The colours an element can show beneath its text, innermost layers last.
  const beneath = (element) => {
    const layers = [];
    for (let node = element; node; node = node.parentElement) {
      const style = getComputedStyle(node);
      const image = style.backgroundImage;
      const colour = rgba(style.backgroundColor);
      if (image.includes("gradient")) {
        const stops = (image.match(colourFunctions) ?? []).map(rgba).filter((c) => c[3] > 0);
        const bases = (colour[3] > 0 ? [colour] : []).concat(stops).map((c) => over(c, [255, 255, 255, 1]));
        return bases.map((base) => layers.reduceRight((acc, layer) => over(layer, acc), base));
      }
      if (colour[3] >= 1) return [layers.reduceRight((acc, layer) => over(layer, acc), colour)];
      if (colour[3] > 0) layers.push(colour);
    }
    return [layers.reduceRight((acc, layer) => over(layer, acc), [255, 255, 255, 1])];
  };
  const failures = [];
  for (const element of scope.querySelectorAll("*")) {
    const ownText = [...element.childNodes].filter((n) => n.nodeType === 3).map((n) => n.textContent).join("").trim();
    if (!ownText) continue;
    // Highlighted code has its own fixed scheme; avatars their fixed palette.
    if (element.closest("pre, .sr-only, option")) continue;
    if (ownText.length <= 2 && getComputedStyle(element).backgroundImage.includes("gradient")) continue;
    // Inactive controls are exempt, except the idle send button, which must read.
    const disabled = element.closest("button:disabled, [aria-disabled='true']");
    if (disabled && disabled.getAttribute("title") !== "Enter") continue;
    const rect = element.getBoundingClientRect();
    const style = getComputedStyle(element);
    if (rect.width < 2 || rect.height < 2 || style.visibility === "hidden") continue;
    let opacity = 1;
    for (let node = element; node; node = node.parentElement) opacity *= Number(getComputedStyle(node).opacity);
    if (opacity < 0.05) continue;
    const size = parseFloat(style.fontSize);
    const large = size >= 24 || (size >= 18.66 && Number(style.fontWeight) >= 700);
    const needed = large ? 3 : 4.5;
    const text = rgba(style.color);
    text[3] *= opacity;
    for (const base of beneath(element)) {
      const shown = ratio(over(text, base), base);
      if (shown < needed) {
        failures.push({ text: ownText.slice(0, 40), ratio: Math.round(shown * 100) / 100, needed, colour: style.color });
        break;
      }
    }
  }
  return failures;
`;

describe("layout, focus and safety of the views", () => {
  const profile = makeProfile();
  let server;
  let app;
  let chat;
  const session = () => app.session;

  const byText = (text) => By.xpath(`//*[normalize-space(text())=${JSON.stringify(text)}]`);
  const button = (text) => By.xpath(`//button[normalize-space()=${JSON.stringify(text)}]`);
  const run = (script, ...args) => session().executeScript(script, ...args);
  const frames = () =>
    session().executeAsyncScript(
      `const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => done()));`,
    );
  const dialogsGone = () => app.waitUntilGone(".dialog-overlay, [role=dialog]");
  const openDialog = () => session().wait(located(By.css('[role="dialog"]')), 10_000);
  // Waits until no dialog is moving: their fade and zoom take 200 ms.
  const dialogSettled = () =>
    session().wait(
      () => run(`return [...document.querySelectorAll('[role="dialog"]')].every((d) => d.getAnimations({ subtree: true }).every((a) => a.playState !== "running"))
                 && [...document.querySelectorAll('[role="dialog"]')].every((d) => getComputedStyle(d).opacity === "1");`),
      5_000,
      "a dialog is still moving",
    );
  const activeElement = () => run(`return document.activeElement;`);
  const press = (...keys) => session().actions().sendKeys(...keys).perform();
  const hasFocus = (element) =>
    session().wait(() => run(`return document.activeElement === arguments[0];`, element), 5_000, "the focus is not back on the opener");
  // What has the focus, named by what it is to the user.
  const focused = () =>
    run(`const a = document.activeElement;
      if (a?.dataset.chatId) return "chat:" + a.dataset.chatId;
      if (a?.dataset.projectId) return "project:" + a.dataset.projectId;
      if (a?.querySelector('img[alt="Vemora Chat Logo"]')) return "logs";
      if (a?.getAttribute("role") === "button" && a.textContent.endsWith("All Projects")) return "all-projects";
      return a?.closest('[role="dialog"]') ? "in-dialog" : (a?.getAttribute("aria-label") ?? a?.tagName);`);
  // Tab from the start of the page until `stop` has the focus; every stop
  // passed is returned, in order.
  async function tabTo(stop, limit = 40) {
    await run(`document.activeElement?.blur();`);
    const seen = [];
    while (seen.length < limit) {
      await press(Key.TAB);
      seen.push(await focused());
      if (seen.at(-1) === stop) return seen;
    }
    assert.fail(`Tab never reached ${stop}: ${JSON.stringify(seen)}`);
  }
  // A success toast sits over the header's right end, where the archive's
  // opener is, for its four seconds.
  async function openArchive() {
    await app.waitUntilGone("[data-sonner-toast]");
    await session().findElement(button("Open Archive")).click();
    await session().wait(located(By.css('[data-message-id="m-9"]')), 15_000);
  }
  // Colours change with a transition: measuring before it ends reads colours
  // between the two themes.
  const setTheme = async (theme) => {
    await run(`document.documentElement.classList.toggle("dark", arguments[0] === "dark");`, theme);
    await session().wait(
      () => run(`return document.getAnimations().every((a) => !(a instanceof CSSTransition) || a.playState !== "running");`),
      10_000,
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
        5_000,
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

  before(async () => {
    server = await startProviderServer();
    mkdirSync(artifacts, { recursive: true });
    const first = await startApp({ profile });
    try {
      await first.waitForText("Welcome to Vemora Chat");
    } finally {
      await first.quit();
    }
    chat = seed(profile, server.baseUrl);
    app = await startApp({ profile, env: { VEMORA_OPENAI_BASE_URL: server.baseUrl } });
    await app.waitForText("Use Locally Only");
  });
  after(async () => {
    // The keyring outlives this file: a key left there would skip onboarding
    // for every app started after it.
    await app?.invoke("plugin:credentials|set", { provider: "openai", key: "" }).catch(() => {});
    await app?.quit();
    await server?.close();
    profile.remove();
  });

  it("onboarding keeps its footer in view, and the chat input has the focus once it is done", async () => {
    await resize(1280, 720);
    await photographDialog("onboarding-welcome");
    await (await app.waitForText("Use Locally Only")).click();
    await session().wait(located(By.css("#openai-key")), 10_000);
    await photographDialog("onboarding-keys");
    for (const [width, height] of SIZES) {
      await resize(width, height);
      const place = await run(`const dialog = document.querySelector('[role="dialog"]').getBoundingClientRect();
        const footer = [...document.querySelectorAll("button")].filter((b) => ["Back", "Complete Setup"].includes(b.textContent.trim()))
          .map((b) => b.getBoundingClientRect());
        return { dialogBottom: dialog.bottom, buttons: footer.map((r) => [r.top, r.bottom]) };`);
      assert.equal(place.buttons.length, 2);
      for (const [top, bottom] of place.buttons) {
        assert.ok(top >= 0 && bottom <= place.dialogBottom && bottom <= height, `${width}x${height}: ${JSON.stringify(place)}`);
      }
    }
    await resize(1280, 720);
    // Enter in the key field checks the key, as its button does.
    server.reply({ match: isModelList, body: modelList });
    await session().findElement(By.css("#openai-key")).sendKeys("sk-e2e-layout-5e2a", Key.ENTER);
    await app.waitForText("Valid");
    await session().findElement(button("Complete Setup")).click();
    await dialogsGone();
    await session().wait(async () => (await run(`return document.activeElement?.id;`)) === "chat-input", 5_000, "the chat input has no focus");
  });

  it("keeps the chat column full width up to its limit, with wide content scrolling inside its block", async () => {
    await session().wait(located(By.css('[data-message-id="m-4"]')), 10_000);
    for (const theme of THEMES) {
      await setTheme(theme);
      for (const [width, height] of SIZES) {
        await resize(width, height);
        const m = await run(`
          const rect = (e) => { const r = e.getBoundingClientRect(); return { left: r.left, right: r.right, width: r.width }; };
          const main = document.querySelector(".message-area").parentElement;
          const header = document.querySelector(".message-area > div:first-child");
          const input = document.getElementById("chat-input").closest(".glass");
          const bubbles = [...document.querySelectorAll("[data-role]")];
          const code = document.querySelector('[data-message-id="m-2"] pre');
          const title = [...document.querySelectorAll("aside div")].find((d) => d.textContent === "Vemora Chat");
          return {
            main: rect(main), header: rect(header.firstElementChild), input: rect(input),
            list: rect(document.querySelector('[data-message-id]').closest(".message-block").parentElement),
            pieces: bubbles.flatMap((b) => [b, ...b.querySelectorAll("button")]).map((e) => ({ label: e.getAttribute("title") ?? e.dataset.messageId, ...rect(e) })),
            overflowingBubbles: bubbles.filter((b) => b.scrollWidth > b.clientWidth).map((b) => b.dataset.messageId),
            archive: rect([...header.querySelectorAll("button")].find((b) => b.textContent.includes("Open Archive"))),
            codeScrolls: code.scrollWidth > code.clientWidth,
            scrollBar: document.querySelector(".message-area").offsetWidth - document.querySelector(".message-area").clientWidth,
            pageScrollWidth: document.documentElement.scrollWidth,
            titleLines: Math.round(title.getBoundingClientRect().height / parseFloat(getComputedStyle(title).lineHeight)),
          };`);
        const where = `${width}x${height} ${theme}`;
        assert.equal(Math.round(m.main.right), width, where);
        const cap = width >= 1280 ? 72 * 16 : 56 * 16;
        const expected = Math.min(m.main.width, cap) - 64;
        // The header and the list sit in the scrolling area, beside its scroll bar.
        for (const part of ["header", "input", "list"]) {
          const width = part === "list" ? m.list.width - 64 : m[part].width;
          const slack = part === "input" ? 1 : 1 + m.scrollBar;
          assert.ok(Math.abs(width - expected) <= slack, `${where} ${part} is ${width}, not ${expected}`);
        }
        for (const piece of [...m.pieces, { label: "Open Archive", ...m.archive }]) {
          assert.ok(piece.left >= m.main.left && piece.right <= m.main.right, `${where} ${piece.label}: ${JSON.stringify(piece)} outside ${JSON.stringify(m.main)}`);
        }
        assert.deepEqual(m.overflowingBubbles, [], `${where}: text wider than its bubble`);
        assert.ok(m.codeScrolls, `${where}: the long code line does not scroll inside its block`);
        assert.ok(m.pageScrollWidth <= width, `${where}: the page is ${m.pageScrollWidth} wide`);
        assert.equal(m.titleLines, 1, `${where}: the sidebar title wraps`);
        await photograph(`workspace-${width}x${height}-${theme}`);
      }
    }
    await resize(1280, 720);
  });

  it("keeps the workspace inside the window when the sidebar lists more projects than it has room for", async () => {
    for (const [width, height] of SIZES) {
      await resize(width, height);
      const m = await run(`
        // Where it is, and whether a click on its middle reaches it.
        const rect = (e) => {
          const r = e.getBoundingClientRect();
          return { top: r.top, bottom: r.bottom, hit: e.contains(document.elementFromPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2)) };
        };
        const list = document.querySelector("aside > div");
        const byText = (text) => [...document.querySelectorAll("aside button")].find((b) => b.textContent.trim() === text);
        return {
          list: { scrolls: list.scrollHeight > list.clientHeight, ...rect(list) },
          parts: {
            sidebar: rect(document.querySelector("aside")),
            settings: rect(document.querySelector('button[aria-label="Settings"]')),
            Add: rect(document.querySelector('aside button[title="Add Project"]')),
            "New Project": rect(byText("New Project")),
            MCP: rect(byText("MCP")),
            Archive: rect(byText("Archive")),
            messages: rect(document.querySelector(".message-area")),
            input: rect(document.getElementById("chat-input").closest(".glass")),
          },
        };`);
      const where = `${width}x${height}`;
      assert.ok(m.list.scrolls, `${where}: the project list does not scroll inside the sidebar: ${JSON.stringify(m.list)}`);
      for (const [part, box] of Object.entries(m.parts)) {
        assert.ok(box.top >= 0 && box.bottom <= height && box.hit, `${where} ${part} is out of reach: ${JSON.stringify(box)}`);
      }
    }
    await resize(1280, 720);
  });

  it("wraps a long word of the system message inside the header's panel", async () => {
    const toggle = await session().findElement(By.css('button[aria-label="System message"]'));
    await toggle.click();
    const panel = await session().wait(located(By.xpath(`//div[starts-with(normalize-space(), "Follow w")]`)), 5_000);
    for (const [width, height] of SIZES) {
      await resize(width, height);
      const m = await run(`const r = arguments[0].getBoundingClientRect();
        return { right: r.right, scrolls: arguments[0].scrollWidth > arguments[0].clientWidth,
                 header: document.querySelector(".message-area > div:first-child").getBoundingClientRect().right };`, panel);
      assert.ok(!m.scrolls && m.right <= m.header, `${width}x${height}: ${JSON.stringify(m)}`);
    }
    await resize(1280, 720);
    await toggle.click();
    await app.waitUntilGone(".message-area > div:first-child .glass .glass");
  });

  // The lines of the plain code elements and whether the page shows them as written.
  const plainCodeLines = () =>
    run(`return [...document.querySelectorAll('[data-message-id] code')].filter((c) => !c.closest("pre") && getComputedStyle(c).display === "block")
           .map((c) => ({ lines: c.innerText.replace(/\\n$/, "").split("\\n"), whiteSpace: getComputedStyle(c).whiteSpace, height: c.getBoundingClientRect().height,
                          lineHeight: parseFloat(getComputedStyle(c).lineHeight) }));`);

  function assertPlainCode(blocks, where) {
    assert.deepEqual(blocks.map((b) => b.lines), [plainFence, indentedCode], where);
    for (const block of blocks) {
      assert.equal(block.whiteSpace, "pre", where);
      assert.ok(block.height >= 3 * block.lineHeight, `${where}: ${JSON.stringify(block)}`);
    }
  }

  it("shows untagged fences and indented code with their lines, task items with one marker, images as links", async () => {
    assertPlainCode((await plainCodeLines()).slice(0, 2), "thread");
    const tasks = await run(`return [...document.querySelectorAll('[data-message-id="m-2"] li')].map((li) => ({
        bullet: getComputedStyle(li).listStyleType, list: getComputedStyle(li.parentElement).listStyleType,
        boxes: li.querySelectorAll('input[type="checkbox"]').length }));`);
    assert.deepEqual(tasks, [
      { bullet: "none", list: "none", boxes: 1 },
      { bullet: "none", list: "none", boxes: 1 },
    ]);
    const link = await session().findElement(By.xpath(`//*[@data-message-id="m-2"]//a[normalize-space()="the chart"]`));
    assert.equal(await link.getAttribute("href"), `${server.baseUrl}/img/chart.png?leak=secret`);
    assert.equal((await session().findElements(By.css("[data-message-id] img"))).length, 0);
  });

  it("meets AA contrast with the computed colours of the workspace in both themes", async () => {
    for (const theme of THEMES) {
      await setTheme(theme);
      await frames();
      assert.deepEqual(await run(contrastFailures, null), [], theme);
    }
  });

  // Each opener, how it is used, and the dialog it opens.
  const openers = [
    ["settings", By.css('button[aria-label="Settings"]')],
    ["logs", By.css('img[alt="Vemora Chat Logo"]')],
    ["mcp", button("MCP")],
    ["edit-chat", By.css('button[aria-label="Edit Chat"]')],
    ["docs-repos", By.css('button[title="Manage Docs Repositories"]')],
    ["model-picker", By.css("button.rounded-full.bg-primary\\/10")],
    ["file-search", By.css('button[title="Attach File"]')],
  ];

  it("passes the contrast check in each dialog and fits it at every size", async () => {
    for (const [name, locator] of openers) {
      const element = await session().findElement(locator);
      // The logo's button is the control; the image only fills it.
      const opener = name === "logs" ? await element.findElement(By.xpath("..")) : element;
      await opener.click();
      await openDialog();
      await dialogSettled();
      for (const theme of THEMES) {
        await setTheme(theme);
        await frames();
        assert.deepEqual(await run(contrastFailures, '[role="dialog"]'), [], `${name} ${theme}`);
      }
      await photographDialog(name);
      await (await activeElement()).sendKeys(Key.ESCAPE);
      await dialogsGone();
      await hasFocus(opener);
    }
  });

  it("keeps a long file name inside the file search's list", async () => {
    const opener = await session().findElement(By.css('button[title="Attach File"]'));
    await opener.click();
    await openDialog();
    await session().findElement(By.css("#file-search")).sendKeys("snapshot");
    // The folder is indexed in the background once the chat shows.
    await session().wait(located(By.css("#file-option-0")), 30_000);
    for (const [width, height] of SIZES) {
      await resize(width, height);
      const m = await run(`const list = document.getElementById("file-listbox");
        const option = document.getElementById("file-option-0");
        return { list: list.getBoundingClientRect().right, scrolls: list.scrollWidth > list.clientWidth,
                 parts: [...option.children].map((e) => e.getBoundingClientRect().right) };`);
      assert.ok(!m.scrolls && m.parts.every((right) => right <= m.list), `${width}x${height}: ${JSON.stringify(m)}`);
    }
    await resize(1280, 720);
    await press(Key.ESCAPE);
    await dialogsGone();
  });

  it("keeps the chat input's text and buttons in the window, and every chip in reach, with many attached files", async () => {
    await resize(800, 600);
    const input = await session().findElement(By.css("#chat-input"));
    for (const name of attachedNames) {
      await input.sendKeys("@@");
      const search = await session().wait(located(By.css("#file-search")), 5_000);
      await search.sendKeys(name.slice(-6));
      await session().wait(located(By.xpath(`//*[@id="file-option-0"]//*[normalize-space(text())=${JSON.stringify(name)}]`)), 10_000);
      await search.sendKeys(Key.ENTER);
      await app.waitUntilGone("#file-search", 5_000);
    }
    await frames();
    const m = await run(`const inside = (element) => {
        const box = element.getBoundingClientRect();
        return box.top >= 0 && box.bottom <= innerHeight;
      };
      const controls = ["#chat-input", 'button[title="Enter"]', 'button[title="Attach File"]']
        .filter((css) => inside(document.querySelector(css)));
      const chips = [...document.querySelectorAll('button[title^="Remove "]')];
      const reached = chips.filter((chip) => {
        chip.scrollIntoView({ block: "nearest" });
        return inside(chip);
      });
      return { controls, chips: chips.length, reached: reached.length };`);
    assert.deepEqual(m, {
      controls: ["#chat-input", 'button[title="Enter"]', 'button[title="Attach File"]'],
      chips: attachedNames.length,
      reached: attachedNames.length,
    });
    await photograph("chat-input-attachments-800x600");

    // A removal renders the other chips anew.
    for (let left = attachedNames.length; left > 0; left--) await session().findElement(By.css('button[title^="Remove "]')).click();
    await app.waitUntilGone('button[title^="Remove "]');
    await input.sendKeys(Key.chord(Key.CONTROL, "a"), Key.BACK_SPACE);
    assert.equal(await input.getAttribute("value"), "");
    await resize(1280, 720);
  });

  it("keeps Tab inside each dialog opened by keyboard, and Escape gives the focus back to its opener", async () => {
    for (const [name, locator] of openers) {
      const element = await session().findElement(locator);
      const opener = name === "logs" ? await element.findElement(By.xpath("..")) : element;
      await run(`arguments[0].focus();`, opener);
      await press(Key.ENTER);
      await openDialog();
      await dialogSettled();
      await session().wait(async () => (await focused()) === "in-dialog", 5_000, `${name}: the focus did not move into the dialog`);
      const stops = [];
      for (const key of [...Array(8).fill(Key.TAB), ...Array(4).fill(Key.chord(Key.SHIFT, Key.TAB))]) {
        await press(key);
        stops.push(await focused());
      }
      assert.deepEqual(stops.filter((stop) => stop !== "in-dialog"), [], `${name}: Tab left the dialog`);
      await press(Key.ESCAPE);
      await dialogsGone();
      await hasFocus(opener);
    }
  });

  it("Edit Chat with a long folder path stays inside its panel; Enter in the name saves", async () => {
    await session().findElement(By.css('button[aria-label="Edit Chat"]')).click();
    await openDialog();
    await dialogSettled();
    for (const [width, height] of SIZES) {
      await resize(width, height);
      const m = await run(`const d = document.querySelector('[role="dialog"]');
        const r = d.getBoundingClientRect();
        const parts = [...d.querySelectorAll("button, textarea, input")].map((e) => ({ label: e.textContent.trim() || e.id, ...e.getBoundingClientRect().toJSON() }));
        return { right: r.right, left: r.left, scrollWidth: d.scrollWidth, clientWidth: d.clientWidth, parts };`);
      assert.ok(m.scrollWidth <= m.clientWidth, `${width}x${height}: ${m.scrollWidth} > ${m.clientWidth}`);
      for (const part of m.parts.filter((p) => p.width > 0)) {
        assert.ok(part.left >= m.left && part.right <= m.right, `${width}x${height} ${part.label}: ${JSON.stringify(part)}`);
      }
    }
    await resize(1280, 720);
    const name = await session().findElement(By.css("#chat-name"));
    await name.sendKeys(Key.END, " renamed", Key.ENTER);
    await app.waitForText("Chat updated successfully");
    await dialogsGone();
    await session().wait(located(By.xpath(`//h2[contains(., " renamed")]`)), 5_000);
  });

  it("Enter in the docs form adds as its button does", async () => {
    const opener = await session().findElement(By.css('button[title="Manage Docs Repositories"]'));
    await opener.click();
    await openDialog();
    await session().findElement(By.css("#repo-url")).sendKeys("not a url");
    await session().findElement(By.css("#repo-name")).sendKeys("docs", Key.ENTER);
    // The address is refused before anything is stored: the form answers.
    await session().wait(located(By.xpath('//*[@role="dialog"]//*[contains(@class,"text-destructive")]')), 10_000);
    await (await activeElement()).sendKeys(Key.ESCAPE);
    await dialogsGone();
  });

  it("gives the focus back to the chat input once a reply has ended", async () => {
    const words = "Done, with **bold** text.".match(/\S+\s*/g);
    server.reply({ match: isCompletion, body: openaiStream([...words.map(openaiText), openaiFinish("stop")]), gapMs: 20 });
    const input = await session().findElement(By.css("#chat-input"));
    await input.sendKeys("One more", Key.ENTER);
    await session().wait(located(By.xpath('//*[@data-role="assistant"][.//strong[normalize-space()="bold"]]')), 15_000);
    await session().wait(async () => (await input.isEnabled()) && (await run(`return document.activeElement?.id;`)) === "chat-input", 10_000);
  });

  it("shows the archive's plain code with its lines", async () => {
    await openArchive();
    const blocks = await run(`return [...document.querySelectorAll('[data-message-id="m-9"] code')].filter((c) => getComputedStyle(c).display === "block" && !c.closest("pre"))
           .map((c) => ({ lines: c.innerText.replace(/\\n$/, "").split("\\n"), whiteSpace: getComputedStyle(c).whiteSpace, height: c.getBoundingClientRect().height,
                          lineHeight: parseFloat(getComputedStyle(c).lineHeight) }));`);
    assertPlainCode(blocks, "archive");
    for (const [width, height] of SIZES) {
      await resize(width, height);
      const m = await run(`const card = document.querySelector('[data-thread-id="thread-gone"]');
        const column = card.closest(".overflow-y-auto");
        return { card: card.getBoundingClientRect().right, cardScrolls: card.scrollWidth > card.clientWidth,
                 column: column.getBoundingClientRect().right, columnScrolls: column.scrollWidth > column.clientWidth };`);
      assert.ok(!m.cardScrolls && !m.columnScrolls && m.card <= m.column, `${width}x${height}: the long thread name spills out: ${JSON.stringify(m)}`);
    }
    await resize(1280, 720);
    for (const theme of THEMES) {
      await setTheme(theme);
      await photograph(`archive-1280x720-${theme}`);
      assert.deepEqual(await run(contrastFailures, null), [], `archive ${theme}`);
    }
    await session().findElement(button("Close Archive")).click();
    await session().wait(located(By.css("#chat-input")), 10_000);
  });

  it("Edit Project, opened from the project's menu, saves on Enter", async () => {
    const row = await session().findElement(By.css(`[data-project-id="${chat.project_id}"]`));
    await session().actions().contextClick(row).perform();
    await (await session().wait(located(By.xpath('//*[@role="menuitem"][normalize-space()="Rename"]')), 5_000)).click();
    await photographDialog("edit-project");
    await session().findElement(By.css("#project-name")).sendKeys(Key.END, " renamed", Key.ENTER);
    await dialogsGone();
    await session().wait(
      located(By.xpath(`//*[@data-project-id="${chat.project_id}"]//span[contains(., " renamed")]`)),
      5_000,
    );
  });

  it("reaches the logs opener and the chat and project rows by Tab; Enter and Space activate them", async () => {
    await session().findElement(button("New Chat")).click();
    await session().wait(() => run(`return document.querySelectorAll("aside [data-chat-id]").length === 2;`), 5_000);
    const other = await run(`return [...document.querySelectorAll("aside [data-chat-id]")].map((row) => row.dataset.chatId).find((id) => id !== arguments[0]);`, chat.id);
    const current = () => run(`return document.querySelector('aside [data-chat-id][aria-current="true"]')?.dataset.chatId;`);
    const expanded = () => run(`return document.querySelector("[data-project-id]").getAttribute("aria-expanded");`);

    const seen = await tabTo(`chat:${other}`);
    for (const stop of ["logs", `project:${chat.project_id}`, `chat:${chat.id}`]) assert.ok(seen.includes(stop), `${stop} not in ${JSON.stringify(seen)}`);
    for (const [id, key] of [[other, Key.ENTER], [chat.id, Key.SPACE]]) {
      await tabTo(`chat:${id}`);
      await press(key);
      await session().wait(async () => (await current()) === id, 5_000, `${key === Key.ENTER ? "Enter" : "Space"} did not open ${id}`);
    }
    for (const [key, after] of [[Key.ENTER, "false"], [Key.SPACE, "true"]]) {
      await tabTo(`project:${chat.project_id}`);
      await press(key);
      await session().wait(async () => (await expanded()) === after, 5_000);
    }
    for (const key of [Key.ENTER, Key.SPACE]) {
      await tabTo("logs");
      await press(key);
      await session().wait(located(By.xpath('//*[@role="dialog"]//*[normalize-space()="Application Logs"]')), 5_000);
      await press(Key.ESCAPE);
      await dialogsGone();
      assert.equal(await focused(), "logs");
    }

    // The archive's rows: the chosen chat's deleted thread shows, the other chat has none.
    await openArchive();
    const archived = () => run(`return document.querySelector('[data-message-id="m-9"]') !== null;`);
    for (const [key, after] of [[Key.SPACE, "true"], [Key.ENTER, "false"], [Key.ENTER, "true"]]) {
      await tabTo(`project:${chat.project_id}`);
      await press(key);
      await session().wait(async () => (await expanded()) === after, 5_000);
    }
    for (const [stop, key, shown] of [[`chat:${other}`, Key.ENTER, false], ["all-projects", Key.SPACE, true], [`chat:${other}`, Key.SPACE, false], [`chat:${chat.id}`, Key.ENTER, true]]) {
      await tabTo(stop);
      await press(key);
      await session().wait(async () => (await archived()) === shown, 10_000, `archive ${stop}`);
    }
    await session().findElement(button("Close Archive")).click();
    await session().wait(located(By.css("#chat-input")), 10_000);
  });

  // Last, so every render of the image's reply (thread, archive, sizes,
  // themes) had its chance to ask for it.
  it("never fetched a reply's image", async () => {
    const ping = await run(`return fetch(arguments[0]).then((r) => r.status, (e) => String(e));`, `${server.baseUrl}/probe`);
    assert.ok(ping !== undefined);
    await session().wait(() => server.requests.some((request) => request.path === "/probe"), 5_000);
    assert.deepEqual(server.requests.filter(isImage).map((request) => request.path), []);
  });
});
