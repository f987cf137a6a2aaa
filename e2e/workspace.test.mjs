// The workspace of the real app: the first start seeds the default project
// and opens onboarding; a restart loads the same rows without seeding again.
import assert from "node:assert/strict";
import { after, describe, it } from "node:test";

import { makeProfile, startApp } from "./harness.mjs";
import { Database, databasePath } from "./profile.mjs";

const seededId = "0195e826-98e2-7e9f-9056-1f0ae8fae403";

function rows(profile, query) {
  const db = new Database(databasePath(profile), { readonly: true, fileMustExist: true });
  try {
    return db.prepare(query).all();
  } finally {
    db.close();
  }
}

describe("workspace", () => {
  const profile = makeProfile();
  after(() => profile.remove());

  it("first start seeds one project, chat and thread and opens onboarding on its welcome step", async () => {
    const app = await startApp({ profile });
    try {
      await app.waitForText("Welcome to Vemora Chat");
      assert.deepEqual(rows(profile, "SELECT id, name FROM projects"), [{ id: seededId, name: "VemoraChat" }]);
      assert.deepEqual(rows(profile, "SELECT id, name FROM chats"), [{ id: seededId, name: "Personal" }]);
      assert.deepEqual(rows(profile, "SELECT id, chat_id FROM threads"), [{ id: seededId, chat_id: seededId }]);
    } finally {
      await app.quit();
    }
  });

  it("a restart shows the same workspace without seeding again", async () => {
    const app = await startApp({ profile });
    try {
      // Still no key stored, so onboarding opens again over the workspace.
      await app.waitForText("Welcome to Vemora Chat");
      const names = await app.session.executeScript(
        `return [...document.querySelectorAll("[data-project-id], [data-chat-id]")].map((row) => row.textContent);`,
      );
      assert.ok(names.some((text) => text.includes("VemoraChat")), names.join(", "));
      assert.ok(names.some((text) => text.includes("Personal")), names.join(", "));
      assert.equal(rows(profile, "SELECT id FROM projects").length, 1);
    } finally {
      await app.quit();
    }
  });
});
