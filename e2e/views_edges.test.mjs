// The workspace in the real window at its two common sizes, for what a user
// meets at the edges of the views: a chat without a project folder keeps what
// is typed and says why it cannot attach files.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";

import { By, CONDITION_WAIT_MS, Key, endFile, located, makeProfile, seedWorkspaceWithKey, startApp } from "./harness.mjs";
import { viewDriver } from "./layout_views.mjs";

const key = "sk-e2e-views-edges-41d8";
const SIZES = [
  [800, 600],
  [1280, 800],
];

describe("views at their edges", () => {
  const profile = makeProfile();
  let app;
  const { run, resize } = viewDriver(() => app);
  const input = () => app.session.findElement(By.css("#chat-input"));

  before(async () => {
    await seedWorkspaceWithKey(profile, key);
    app = await startApp({ profile });
    await app.session.wait(located(By.css("#chat-input")), CONDITION_WAIT_MS);
  });
  after(() => endFile({ app, profile }));

  it("in a chat without a project folder keeps a typed @@ and says where to set the folder", async () => {
    const notice = "To attach files, set a project folder for this chat in Edit Chat first.";
    for (const [width, height] of SIZES) {
      await resize(width, height);
      // The chord's Control is let go only at the end of its call.
      await (await input()).sendKeys(Key.chord(Key.CONTROL, "a"), Key.BACK_SPACE);
      await (await input()).sendKeys("look at @@");
      assert.equal(await (await input()).getAttribute("value"), "look at @@", `${width}x${height}`);
      assert.equal(await run(`return document.querySelectorAll("#file-search").length;`), 0);

      await app.waitUntilGone("[data-sonner-toast]");
      const attach = await app.session.findElement(By.css('button[title="Attach File: set a project folder in Edit Chat first"]'));
      await attach.click();
      await app.waitForText(notice);
      assert.equal(await run(`return document.querySelectorAll("#file-search").length;`), 0);
    }
  });
});
