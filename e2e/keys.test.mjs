// An API key lives in the user's keyring: it survives a restart, keeps
// onboarding closed, and never lands in the page's storage or the app's log.
// A key saved from the settings replaces the stored one and goes out with
// the next request.
// The keyring is shared by the whole test session, so this file cleans up
// after itself and the E2E files run one at a time.
import assert from "node:assert/strict";
import { after, describe, it } from "node:test";

import { button, endFile, makeProfile, seedWorkspaceWithKey, startApp } from "./harness.mjs";
import { authorizationOfNextRequest, enterVerifiedKey, openSettings } from "./key_dialogs.mjs";
import { startProviderServer } from "./provider_server_node.mjs";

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

  it("Save changes in the settings stores the new key, closes the dialog, and the next request carries it", async () => {
    const earlier = "sk-e2e-settings-earlier-31c0";
    const newer = "sk-e2e-settings-newer-9d4e";
    const server = await startProviderServer();
    const settingsProfile = makeProfile();
    const env = { VEMORA_OPENAI_BASE_URL: server.baseUrl };
    let app;
    try {
      await seedWorkspaceWithKey(settingsProfile, earlier, env);
      app = await startApp({ profile: settingsProfile, env });
      await app.waitForText("New Project");
      assert.equal(await (await openSettings(app)).getAttribute("value"), earlier);
      await enterVerifiedKey(app, server, newer);
      await app.session.findElement(button("Save changes")).click();
      await app.waitUntilGone(".dialog-overlay");

      assert.deepEqual(await app.invoke("plugin:credentials|get", { provider: "openai" }), { ok: true, value: newer });
      assert.equal(await authorizationOfNextRequest(app, server), `Bearer ${newer}`);
    } finally {
      await endFile({ app, server, profile: settingsProfile });
    }
    for (const key of [earlier, newer]) assert.ok(!app.stderr().includes(key));
  });
});
