// A host killed (SIGKILL) while a reply streams into the real window. The
// reply's text is written as it grows, so the next start of the same profile
// shows what was stored before the kill, not an empty reply.
import assert from "node:assert/strict";
import { after, describe, it } from "node:test";

import { By, CONDITION_WAIT_MS, Key, endFile, makeProfile, seedWorkspaceWithKey, startApp } from "./harness.mjs";
import { selectRows } from "./profile.mjs";
import { openaiEvents, openaiFinish, openaiStream, openaiText, startProviderServer } from "./provider_server_node.mjs";

const key = "sk-e2e-killed-mid-reply-93fa";
// However loaded the machine, the text shown is stored within this long.
const STORED_LIMIT_MS = 20_000;

const words = Array.from({ length: 2000 }, (_, index) => `w${index} `);
const replyText = words.join("");
const storedReply = (profile) => selectRows(profile, "SELECT content FROM messages WHERE role = 'assistant'").map((row) => row.content);
const bubbleText = (app) =>
  app.session.executeScript(`return document.querySelector('[data-role="assistant"]')?.innerText.trim() ?? null;`);

describe("a host killed mid-reply", () => {
  const profile = makeProfile();
  let server;
  let restarted;
  // The reply never ends before the kill: its finish waits for this.
  let release = () => {};
  const held = new Promise((resolve) => (release = resolve));
  after(async () => {
    release();
    await endFile({ app: restarted, server, profile });
  });

  it("shows after the next start the text stored before the kill", async () => {
    server = await startProviderServer();
    await seedWorkspaceWithKey(profile, key);
    const env = { VEMORA_OPENAI_BASE_URL: server.baseUrl };
    const app = await startApp({ profile, env });
    let shown;
    try {
      await app.waitForText("New Project");
      server.reply({
        body: [...openaiEvents(words.map(openaiText), { done: false }), openaiStream([openaiFinish("stop")])],
        gapMs: 10,
        holdLast: held,
      });
      await (await app.session.findElement(By.css("#chat-input"))).sendKeys("Count", Key.ENTER);
      await app.session.wait(async () => ((shown = await bubbleText(app)) ?? "").length > 0, CONDITION_WAIT_MS, "no reply text was shown");
      const shownAt = Date.now();
      let stored = [];
      await app.session
        .wait(() => (stored = storedReply(profile))[0]?.startsWith(shown), STORED_LIMIT_MS)
        .catch(() => assert.fail(`"${shown.slice(0, 80)}…" was shown, but the database held ${JSON.stringify(stored)}`));
      console.log(`# ${shown.length} characters shown were stored ${Date.now() - shownAt} ms later`);
    } finally {
      await app.quit({ signal: "SIGKILL" });
    }

    const [kept] = storedReply(profile);
    assert.ok(kept.startsWith(shown), `the stored text ${JSON.stringify(kept.slice(0, 80))} lost what was shown`);
    assert.ok(replyText.startsWith(kept), "the stored text is not what was streamed");
    restarted = await startApp({ profile, env });
    await restarted.waitForText("Count");
    await restarted.session.wait(async () => (await bubbleText(restarted)) === kept.trim(), CONDITION_WAIT_MS, "the bubble does not show the stored text");
  });
});
