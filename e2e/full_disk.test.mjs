// A reply that cannot be stored because the disk of the configuration
// folder, which holds the database, is full: the real window shows the
// failure, the database keeps what was stored before, and the next start,
// on the still full disk, shows that.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { after, describe, it } from "node:test";

import { By, CONDITION_WAIT_MS, Key, endFile, makeProfile, seedWorkspaceWithKey, startApp } from "./harness.mjs";
import { configDir, selectRows } from "./profile.mjs";
import { openaiEvents, openaiFinish, openaiStream, openaiText, startProviderServer } from "./provider_server_node.mjs";
import { mountSmallDisk } from "./small_disk.mjs";

const key = "sk-e2e-full-disk-0c6e";
const unsaved = "The reply could not be saved: database or disk is full";
// However loaded the machine, the text shown is stored within this long.
const STORED_LIMIT_MS = 20_000;

const storedPart = Array.from({ length: 50 }, (_, index) => `w${index} `).join("");
// About 300 KB, arriving whole once the disk is full.
const restWords = Array.from({ length: 40_000 }, (_, index) => `w${50 + index} `);
const lastWord = restWords.at(-1).trim();
const messages = (profile) => selectRows(profile, "SELECT role, content FROM messages ORDER BY id").map((row) => [row.role, row.content]);
// Toasts go after a few seconds, and a page busy drawing a long reply may
// answer the driver only later: the page itself notes each toast shown.
const noteToasts = (app) =>
  app.session.executeScript(`
    window.toastsShown = [];
    new MutationObserver((changes) => {
      for (const change of changes)
        for (const node of change.addedNodes)
          for (const toast of [node, ...(node.querySelectorAll?.("*") ?? [])])
            if (toast.matches?.("[data-sonner-toast]")) window.toastsShown.push(toast.textContent);
    }).observe(document.body, { childList: true, subtree: true });`);
const toastsShown = (app) => app.session.executeScript("return window.toastsShown;");
const bubbleText = (app) =>
  app.session.executeScript(
    `return document.querySelector('[data-role="assistant"]')?.textContent.replace(/\\s+/g, " ").trim() ?? null;`,
  );

describe("a full disk under the database", () => {
  const profile = makeProfile();
  mkdirSync(configDir(profile), { recursive: true });
  const disk = mountSmallDisk(configDir(profile), 8 * 1024 * 1024);
  let server;
  let app;
  let release = () => {};
  const held = new Promise((resolve) => (release = resolve));
  after(async () => {
    release();
    try {
      await endFile({ app, server, profile: { remove: () => {} } });
    } finally {
      disk.unmount();
      profile.remove();
    }
  });

  it("shows the reply's failure and keeps what was stored before", async () => {
    server = await startProviderServer();
    await seedWorkspaceWithKey(profile, key);
    const env = { VEMORA_OPENAI_BASE_URL: server.baseUrl };
    app = await startApp({ profile, env });
    await app.waitForText("New Project");
    server.reply({
      body: [
        ...openaiEvents([openaiText(storedPart)], { done: false }),
        openaiStream([openaiText(restWords.join("")), openaiFinish("stop")]),
      ],
      holdLast: held,
    });
    const input = () => app.session.findElement(By.css("#chat-input"));
    await (await input()).sendKeys("Tell me", Key.ENTER);
    let stored = [];
    await app.session
      .wait(() => JSON.stringify((stored = messages(profile))) === JSON.stringify([["user", "Tell me"], ["assistant", storedPart]]), STORED_LIMIT_MS)
      .catch(() => assert.fail(`the text shown was not stored while the reply streamed: ${JSON.stringify(stored)}`));
    await noteToasts(app);
    disk.fill();
    release();
    let shown = "";
    await app.session
      .wait(async () => (shown = await bubbleText(app)).endsWith(unsaved), 60_000)
      .catch(() => assert.fail(`the bubble ends with ${JSON.stringify(shown.slice(-120))}`));
    assert.ok(shown.endsWith(`${lastWord} ${unsaved}`), `the bubble ends with ${JSON.stringify(shown.slice(-120))}`);
    assert.ok((await toastsShown(app)).some((text) => text.includes(unsaved)), "no toast told of the failure");
    await app.session.wait(async () => (await input()).isEnabled(), CONDITION_WAIT_MS, "the chat stayed sending");
    assert.deepEqual(messages(profile), [["user", "Tell me"], ["assistant", storedPart]]);
    await app.quit();

    app = await startApp({ profile, env });
    await app.waitForText("Tell me");
    await app.session.wait(async () => (await bubbleText(app)) === storedPart.trim(), CONDITION_WAIT_MS, "the bubble does not show the stored text");
    assert.deepEqual(selectRows(profile, "PRAGMA quick_check"), [{ quick_check: "ok" }]);
  });
});
