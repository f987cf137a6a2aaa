// An API key lives in the user's keyring: it survives a restart, keeps
// onboarding closed, and never lands in the page's storage or the app's log.
// The keyring is shared by the whole test session, so this file cleans up
// after itself and the E2E files run one at a time.
import assert from "node:assert/strict";
import { after, describe, it } from "node:test";

import { makeProfile, startApp } from "./harness.mjs";

const key = "sk-e2e-keyring-7f3a9c";

describe("API keys", () => {
  const profile = makeProfile();
  after(() => profile.remove());

  it("a stored key survives a restart and appears in neither local storage nor the log", async () => {
    const first = await startApp({ profile });
    try {
      await first.waitForText("Welcome to Vemora Chat");
      assert.deepEqual(await first.invoke("plugin:credentials|set", { provider: "openai", key }), { ok: true, value: null });
    } finally {
      await first.quit();
    }

    const second = await startApp({ profile });
    try {
      // With a key stored, start-up goes straight to the workspace.
      await second.waitForText("New Project");
      assert.equal(await second.session.executeScript(`return document.body.innerText.includes("Welcome to Vemora Chat");`), false);
      assert.deepEqual(await second.invoke("plugin:credentials|get", { provider: "openai" }), { ok: true, value: key });
      const stored = await second.session.executeScript(`return JSON.stringify({...localStorage});`);
      assert.ok(stored.includes("app-local-storage"), stored);
      assert.ok(!stored.includes(key));
    } finally {
      await second.invoke("plugin:credentials|set", { provider: "openai", key: "" });
      await second.quit();
    }
    assert.ok(!first.stderr().includes(key));
    assert.ok(!second.stderr().includes(key));
  });
});
