// API keys on a desktop without a Secret Service: the app runs on a session
// bus of its own that offers none. Saving a key from onboarding or from the
// settings is then refused: the dialog stays open with the host's text, and
// the key in memory stays what it was, so no key looks saved that would be
// gone after a restart.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";

import { By, CONDITION_WAIT_MS, button, makeProfile, startApp, startBareSessionBus } from "./harness.mjs";
import { authorizationOfNextRequest, enterVerifiedKey, keyField, openSettings, settingsKeyField, settingsText } from "./key_dialogs.mjs";
import { startProviderServer } from "./provider_server_node.mjs";

const refusal = "Could not store the API key for openai: the system keyring (Secret Service) is not available: ";

describe("API keys without a Secret Service", () => {
  const busDir = makeProfile();
  let bus;
  let server;
  const profiles = [];
  before(async () => {
    bus = await startBareSessionBus(busDir.dir);
    server = await startProviderServer();
  });
  after(async () => {
    await server?.close();
    await bus?.stop();
    for (const profile of [...profiles, busDir]) profile.remove();
  });

  const start = () => {
    const profile = makeProfile();
    profiles.push(profile);
    return startApp({ profile, env: { DBUS_SESSION_BUS_ADDRESS: bus.address, VEMORA_OPENAI_BASE_URL: server.baseUrl } });
  };

  // The text a dialog shows as its alert, once the user can see it: an
  // element just added may not count as shown yet.
  const dialogAlert = (app) =>
    app.session.wait(async () => {
      const [alert] = await app.session.findElements(By.xpath('//*[@role="dialog"]//*[@role="alert"]'));
      return (alert && (await alert.getText())) || false;
    }, CONDITION_WAIT_MS);

  it("onboarding stays on the key step with the host's text and keeps no key", async () => {
    const key = "sk-e2e-no-keyring-onboarding-5c1e";
    const app = await start();
    try {
      await (await app.waitForText("Use Locally Only")).click();
      await enterVerifiedKey(app, server, key);
      await app.session.findElement(button("Complete Setup")).click();

      const shown = await dialogAlert(app);
      assert.ok(shown.startsWith(refusal), shown);
      await app.waitForText("API Configuration");
      assert.equal(await app.session.findElement(keyField).getAttribute("value"), key);
      const read = await app.invoke("plugin:credentials|get", { provider: "openai" });
      assert.equal(read.ok, false, JSON.stringify(read));

      // The settings dialog starts from the keys in memory. Onboarding holds
      // the page, so its button is pressed from the script.
      await app.session.executeScript(`document.querySelector('button[aria-label="Settings"]').click();`);
      await app.waitForText(settingsText);
      assert.equal(await app.session.findElement(settingsKeyField).getAttribute("value"), "");
    } finally {
      await app.quit();
    }
    assert.ok(!app.stderr().includes(key));
  });

  it("the settings keep the key in memory as it was and the dialog open with the host's text", async () => {
    const oldKey = "sk-e2e-no-keyring-earlier-88a0";
    const newKey = "sk-e2e-no-keyring-settings-2b94";
    const app = await start();
    try {
      // A key that an earlier version kept in local storage is in memory at
      // start even when it cannot move into the keyring; it opens the
      // workspace without onboarding.
      await app.waitForText("Welcome to Vemora Chat");
      await app.session.executeScript(
        `localStorage.setItem("app-local-storage", JSON.stringify({ state: { apiKeys: { openai: arguments[0] } }, version: 0 }));`,
        oldKey,
      );
      await app.session.navigate().refresh();
      await app.waitForText("New Project");
      assert.equal(await app.session.executeScript(`return document.body.innerText.includes("Welcome to Vemora Chat");`), false);

      assert.equal(await (await openSettings(app)).getAttribute("value"), oldKey);
      await enterVerifiedKey(app, server, newKey);
      await app.session.findElement(button("Save changes")).click();
      const shown = await dialogAlert(app);
      assert.ok(shown.startsWith(refusal), shown);
      await app.waitForText(settingsText);
      assert.equal(await app.session.findElement(keyField).getAttribute("value"), newKey);

      await app.session.findElement(button("Cancel")).click();
      await app.waitUntilGone(".dialog-overlay");
      assert.equal(await (await openSettings(app)).getAttribute("value"), oldKey);
      await app.session.findElement(button("Cancel")).click();
      await app.waitUntilGone(".dialog-overlay");

      // The next request goes out with the key in memory, the earlier one.
      assert.equal(await authorizationOfNextRequest(app, server), `Bearer ${oldKey}`);
    } finally {
      await app.quit();
    }
    assert.ok(!app.stderr().includes(newKey));
    assert.ok(!app.stderr().includes(oldKey));
  });
});
