// A reply whose connection drops in the real web view. The web view reads a
// chunked answer whose connection closes between two pieces as a body that
// simply ends, unlike Node's fetch, so only the real app shows whether such a
// reply ends as the failure it is: the text received stays in the bubble and
// in the file, and the error is shown.
import assert from "node:assert/strict";
import { after, describe, it } from "node:test";

import { By, CONDITION_WAIT_MS, Key, makeProfile, seedWorkspaceWithKey, startApp } from "./harness.mjs";
import { selectRows } from "./profile.mjs";
import { openaiEvents, openaiText, startProviderServer } from "./provider_server_node.mjs";

const key = "sk-e2e-dropped-reply-5e2b";

const storedReplies = (profile) =>
  selectRows(profile, "SELECT content FROM messages WHERE role = 'assistant' ORDER BY id").map((row) => row.content);

describe("a dropped reply", () => {
  const profile = makeProfile();
  after(() => profile.remove());

  it("keeps the text received and shows the failure", async () => {
    const server = await startProviderServer();
    await seedWorkspaceWithKey(profile, key);
    const app = await startApp({ profile, env: { VEMORA_OPENAI_BASE_URL: server.baseUrl } });
    const input = () => app.session.findElement(By.css("#chat-input"));
    try {
      await app.waitForText("New Project");
      // Each event is one piece of the chunked answer; the connection closes
      // after the last one.
      server.reply({ body: openaiEvents([openaiText("Half of "), openaiText("the answer")], { done: false }), gapMs: 20, cut: true });
      await (await input()).sendKeys("Tell me", Key.ENTER);
      await app.waitForText("OpenAI API Error (no status): Connection error.");
      await app.session.wait(async () => (await input()).isEnabled(), CONDITION_WAIT_MS, "the chat stayed sending");
      let stored;
      await app.session
        .wait(() => JSON.stringify((stored = storedReplies(profile))) === JSON.stringify(["Half of the answer"]), CONDITION_WAIT_MS)
        .catch(() => assert.deepEqual(stored, ["Half of the answer"]));
    } finally {
      // The keyring outlives this file: a key left there would skip
      // onboarding for every app started after it.
      await app.invoke("plugin:credentials|set", { provider: "openai", key: "" }).catch(() => {});
      await app.quit();
      await server.close();
    }
  });
});
