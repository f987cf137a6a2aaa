// The views with real content in the real window, at three window sizes and
// in both themes: where things are (measured), where the focus is
// (document.activeElement), which colours the text has (computed), and what a
// reply's image makes the page fetch (nothing). The workspace and the archive
// are photographed into e2e/artifacts/; the dialogs' own checks are in
// dialog_layout.test.mjs.
import assert from "node:assert/strict";
import path from "node:path";
import { after, before, describe, it } from "node:test";

import {
  By,
  CONDITION_WAIT_MS,
  Key,
  button,
  endFile,
  located,
  makeProfile,
  seedWorkspaceWithKey,
  startApp,
} from "./harness.mjs";
import { SIZES, THEMES, contrastFailures, indentedCode, attachedNames, openers, plainFence, seed, viewDriver } from "./layout_views.mjs";
import { isCompletion, openaiFinish, openaiStream, openaiText, startProviderServer } from "./provider_server_node.mjs";

const isImage = (request) => request.path.startsWith("/img/");

describe("layout, focus and safety of the views", () => {
  const profile = makeProfile();
  let server;
  let app;
  let chat;
  const { session, run, frames, dialogsGone, openDialog, dialogSettled, activeElement, press, hasFocus, setTheme, resize, photograph, photographDialog } =
    viewDriver(() => app);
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
    await session().wait(located(By.css('[data-message-id="m-9"]')), CONDITION_WAIT_MS);
  }

  before(async () => {
    server = await startProviderServer();
    await seedWorkspaceWithKey(profile, "sk-e2e-layout-5e2a");
    chat = seed(profile, server.baseUrl);
    app = await startApp({ profile, env: { VEMORA_OPENAI_BASE_URL: server.baseUrl } });
    await session().wait(located(By.css("#chat-input")), CONDITION_WAIT_MS);
    await resize(1280, 720);
  });
  after(() => endFile({ app, server, profile }));

  it("keeps the chat column full width up to its limit, with wide content scrolling inside its block", async () => {
    await session().wait(located(By.css('[data-message-id="m-4"]')), CONDITION_WAIT_MS);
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
    const panel = await session().wait(located(By.xpath(`//div[starts-with(normalize-space(), "Follow w")]`)), CONDITION_WAIT_MS);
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

  it("keeps a long file name inside the file search's list", async () => {
    const opener = await session().findElement(By.css('button[title="Attach File"]'));
    await opener.click();
    await openDialog();
    await session().findElement(By.css("#file-search")).sendKeys("snapshot");
    // The folder is indexed in the background once the chat shows.
    await session().wait(located(By.css("#file-option-0")), CONDITION_WAIT_MS);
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
      const search = await session().wait(located(By.css("#file-search")), CONDITION_WAIT_MS);
      await search.sendKeys(name.slice(-6));
      await session().wait(located(By.xpath(`//*[@id="file-option-0"]//*[normalize-space(text())=${JSON.stringify(name)}]`)), CONDITION_WAIT_MS);
      await search.sendKeys(Key.ENTER);
      await app.waitUntilGone("#file-search", CONDITION_WAIT_MS);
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
      await session().wait(async () => (await focused()) === "in-dialog", CONDITION_WAIT_MS, `${name}: the focus did not move into the dialog`);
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
    await session().wait(located(By.xpath(`//h2[contains(., " renamed")]`)), CONDITION_WAIT_MS);
  });

  it("Enter in the docs form adds as its button does", async () => {
    const opener = await session().findElement(By.css('button[title="Manage Docs Repositories"]'));
    await opener.click();
    await openDialog();
    await session().findElement(By.css("#repo-url")).sendKeys("not a url");
    await session().findElement(By.css("#repo-name")).sendKeys("docs", Key.ENTER);
    // The address is refused before anything is stored: the form answers.
    await session().wait(located(By.xpath('//*[@role="dialog"]//*[contains(@class,"text-destructive")]')), CONDITION_WAIT_MS);
    await (await activeElement()).sendKeys(Key.ESCAPE);
    await dialogsGone();
  });

  it("gives the focus back to the chat input once a reply has ended", async () => {
    const words = "Done, with **bold** text.".match(/\S+\s*/g);
    server.reply({ match: isCompletion, body: openaiStream([...words.map(openaiText), openaiFinish("stop")]), gapMs: 20 });
    const input = await session().findElement(By.css("#chat-input"));
    await input.sendKeys("One more", Key.ENTER);
    await session().wait(located(By.xpath('//*[@data-role="assistant"][.//strong[normalize-space()="bold"]]')), CONDITION_WAIT_MS);
    await session().wait(async () => (await input.isEnabled()) && (await run(`return document.activeElement?.id;`)) === "chat-input", CONDITION_WAIT_MS);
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
    await session().wait(located(By.css("#chat-input")), CONDITION_WAIT_MS);
  });

  it("Edit Project, opened from the project's menu, saves on Enter", async () => {
    const row = await session().findElement(By.css(`[data-project-id="${chat.project_id}"]`));
    await session().actions().contextClick(row).perform();
    await (await session().wait(located(By.xpath('//*[@role="menuitem"][normalize-space()="Rename"]')), CONDITION_WAIT_MS)).click();
    await photographDialog("edit-project");
    await session().findElement(By.css("#project-name")).sendKeys(Key.END, " renamed", Key.ENTER);
    await dialogsGone();
    await session().wait(
      located(By.xpath(`//*[@data-project-id="${chat.project_id}"]//span[contains(., " renamed")]`)),
      CONDITION_WAIT_MS,
    );
  });

  it("reaches the logs opener and the chat and project rows by Tab; Enter and Space activate them", async () => {
    await session().findElement(button("New Chat")).click();
    await session().wait(() => run(`return document.querySelectorAll("aside [data-chat-id]").length === 2;`), CONDITION_WAIT_MS);
    const other = await run(`return [...document.querySelectorAll("aside [data-chat-id]")].map((row) => row.dataset.chatId).find((id) => id !== arguments[0]);`, chat.id);
    const current = () => run(`return document.querySelector('aside [data-chat-id][aria-current="true"]')?.dataset.chatId;`);
    const expanded = () => run(`return document.querySelector("[data-project-id]").getAttribute("aria-expanded");`);

    const seen = await tabTo(`chat:${other}`);
    for (const stop of ["logs", `project:${chat.project_id}`, `chat:${chat.id}`]) assert.ok(seen.includes(stop), `${stop} not in ${JSON.stringify(seen)}`);
    for (const [id, key] of [[other, Key.ENTER], [chat.id, Key.SPACE]]) {
      await tabTo(`chat:${id}`);
      await press(key);
      await session().wait(async () => (await current()) === id, CONDITION_WAIT_MS, `${key === Key.ENTER ? "Enter" : "Space"} did not open ${id}`);
    }
    for (const [key, after] of [[Key.ENTER, "false"], [Key.SPACE, "true"]]) {
      await tabTo(`project:${chat.project_id}`);
      await press(key);
      await session().wait(async () => (await expanded()) === after, CONDITION_WAIT_MS);
    }
    for (const key of [Key.ENTER, Key.SPACE]) {
      await tabTo("logs");
      await press(key);
      await session().wait(located(By.xpath('//*[@role="dialog"]//*[normalize-space()="Application Logs"]')), CONDITION_WAIT_MS);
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
      await session().wait(async () => (await expanded()) === after, CONDITION_WAIT_MS);
    }
    for (const [stop, key, shown] of [[`chat:${other}`, Key.ENTER, false], ["all-projects", Key.SPACE, true], [`chat:${other}`, Key.SPACE, false], [`chat:${chat.id}`, Key.ENTER, true]]) {
      await tabTo(stop);
      await press(key);
      await session().wait(async () => (await archived()) === shown, CONDITION_WAIT_MS, `archive ${stop}`);
    }
    await session().findElement(button("Close Archive")).click();
    await session().wait(located(By.css("#chat-input")), CONDITION_WAIT_MS);
  });

  // Last, so every render of the image's reply (thread, archive, sizes,
  // themes) had its chance to ask for it.
  it("never fetched a reply's image", async () => {
    const ping = await run(`return fetch(arguments[0]).then((r) => r.status, (e) => String(e));`, `${server.baseUrl}/probe`);
    assert.ok(ping !== undefined);
    await session().wait(() => server.requests.some((request) => request.path === "/probe"), CONDITION_WAIT_MS);
    assert.deepEqual(server.requests.filter(isImage).map((request) => request.path), []);
  });
});