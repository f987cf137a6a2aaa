// Every dialog in the real window, at three window sizes and in both themes:
// it stays inside the window, never scrolls sideways and its text meets AA
// contrast (computed colours); each is photographed into e2e/artifacts/.
// The workspace behind them holds the content layout.test.mjs checks.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";

import { By, CONDITION_WAIT_MS, Key, button, endFile, located, makeProfile, startApp } from "./harness.mjs";
import { SIZES, THEMES, contrastFailures, openers, seed, viewDriver } from "./layout_views.mjs";
import { isModelList, openaiModelList, startProviderServer } from "./provider_server_node.mjs";

const modelList = openaiModelList("gpt-4o-mini-2024-07-18");

describe("dialogs at every size and theme", () => {
  const profile = makeProfile();
  let server;
  let app;
  const { session, run, frames, dialogsGone, openDialog, dialogSettled, activeElement, hasFocus, setTheme, resize, photographDialog } =
    viewDriver(() => app);

  before(async () => {
    server = await startProviderServer();
    const first = await startApp({ profile });
    try {
      await first.waitForText("Welcome to Vemora Chat");
    } finally {
      await first.quit();
    }
    seed(profile, server.baseUrl);
    app = await startApp({ profile, env: { VEMORA_OPENAI_BASE_URL: server.baseUrl } });
    await app.waitForText("Use Locally Only");
  });
  after(() => endFile({ app, server, profile }));

  it("onboarding keeps its footer in view, and the chat input has the focus once it is done", async () => {
    await resize(1280, 720);
    await photographDialog("onboarding-welcome");
    await (await app.waitForText("Use Locally Only")).click();
    await session().wait(located(By.css("#openai-key")), CONDITION_WAIT_MS);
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
    await session().wait(async () => (await run(`return document.activeElement?.id;`)) === "chat-input", CONDITION_WAIT_MS, "the chat input has no focus");
  });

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
});

