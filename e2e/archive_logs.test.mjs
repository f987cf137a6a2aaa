// The archive and the logs viewer in the real app: a chat deleted in the
// workspace is found in the archive, by its day and by a search, the archive
// closes back to the workspace, and the logs viewer opened by the logo lists
// the archive's load.
import assert from "node:assert/strict";
import path from "node:path";
import { after, before, describe, it } from "node:test";

import { By, CONDITION_WAIT_MS, button, located, makeProfile, startApp, until } from "./harness.mjs";
import { Database, databasePath } from "./profile.mjs";
import { openaiModelList, startProviderServer } from "./provider_server_node.mjs";

const seededId = "0195e826-98e2-7e9f-9056-1f0ae8fae403";
const travelId = "0195e901-0000-7000-8000-000000000001";
const question = "Book a train to Lyon";

// A second chat of the seeded project with one message written just now.
function addTravelChat(profile) {
  const db = new Database(databasePath(profile), { fileMustExist: true });
  try {
    db.prepare(
      "INSERT INTO chats (id, project_id, name, star, system_message, created_at, updated_at) VALUES (?, ?, 'Travel Plans', 0, '', datetime('now'), datetime('now'))",
    ).run(travelId, seededId);
    db.prepare("INSERT INTO threads (id, chat_id, name, star, created_at, updated_at) VALUES (?, ?, '', 0, datetime('now'), datetime('now'))")
      .run(travelId, travelId);
    db.prepare(
      "INSERT INTO messages (id, thread_id, content, role, star, created_at, updated_at) VALUES (?, ?, ?, 'user', 0, datetime('now'), datetime('now'))",
    ).run("0195e901-0000-7000-8000-000000000002", travelId, question);
  } finally {
    db.close();
  }
}

function deletedChats(profile) {
  const db = new Database(databasePath(profile), { readonly: true, fileMustExist: true });
  try {
    return db.prepare("SELECT id FROM chats WHERE deleted_at IS NOT NULL").all().map((row) => row.id);
  } finally {
    db.close();
  }
}

// Onboarding ends only with a verified key: a local server answers the check.
const modelList = openaiModelList("gpt-4o-mini-2024-07-18");

describe("archive and logs", () => {
  const profile = makeProfile();
  let server;
  before(async () => {
    server = await startProviderServer();
  });
  after(async () => {
    await server?.close();
    profile.remove();
  });

  it("finds a deleted chat in the archive, closes back to the workspace and shows the log", async () => {
    const first = await startApp({ profile });
    try {
      await first.waitForText("Welcome to Vemora Chat");
    } finally {
      await first.quit();
    }
    addTravelChat(profile);

    const app = await startApp({ profile, env: { VEMORA_OPENAI_BASE_URL: server.baseUrl } });
    const { session } = app;
    const chatRowCss = (id) => `aside [data-chat-id="${id}"]`;
    const chatRow = (id) => By.css(chatRowCss(id));
    try {
      await (await app.waitForText("Use Locally Only")).click();
      await session.wait(located(By.css("#openai-key")), CONDITION_WAIT_MS);
      await session.findElement(By.css("#openai-key")).sendKeys("sk-e2e-archive-7c1f");
      server.reply({ match: (request) => request.path.startsWith("/v1/models"), body: modelList });
      await session.findElement(By.xpath('//input[@id="openai-key"]/following::button[normalize-space()="Verify Key"][1]')).click();
      await app.waitForText("Valid");
      await session.findElement(button("Complete Setup")).click();
      await app.waitUntilGone(".dialog-overlay");

      // Delete the chat from its row's menu in the workspace sidebar.
      const row = await session.wait(located(chatRow(travelId)), CONDITION_WAIT_MS);
      await session.wait(until.elementIsVisible(row), CONDITION_WAIT_MS);
      await session.actions().contextClick(row).perform();
      await (await session.wait(located(By.xpath('//*[@role="menuitem"][normalize-space()="Delete"]')), CONDITION_WAIT_MS)).click();
      await app.waitForText("Chat has been deleted");
      await app.waitUntilGone(chatRowCss(travelId), CONDITION_WAIT_MS);
      assert.deepEqual(deletedChats(profile), [travelId]);

      // The archive shows its message in today's window, its thread naming the chat.
      await session.findElement(button("Archive")).click();
      const block = await session.wait(
        located(By.xpath(`//*[@data-thread-id="${travelId}"][.//*[normalize-space(text())=${JSON.stringify(question)}]]`)),
        CONDITION_WAIT_MS,
      );
      assert.match(await block.getText(), /Chat: Travel Plans/);

      // A search lists the deleted chat among the matching chats.
      await session.findElement(By.css('input[placeholder="Search archives..."]')).sendKeys("travel");
      await app.waitForText("Matching Chats:");
      await session.wait(located(chatRow(travelId)), CONDITION_WAIT_MS);

      // Back in the workspace the deleted chat stays out of the sidebar.
      await session.findElement(button("Close Archive")).click();
      await session.wait(located(button("New Project")), CONDITION_WAIT_MS);
      assert.equal((await session.findElements(chatRow(travelId))).length, 0);

      // The logo opens the log, which holds the archive's load.
      await session.findElement(By.css('img[alt="Vemora Chat Logo"]')).click();
      await app.waitForText("Application Logs");
      await session.findElement(By.css('input[placeholder="Search logs..."]')).sendKeys("sqlLoadArchivedData");
      await session.wait(located(By.xpath('//td[normalize-space()="sqlLoadArchivedData []"]')), CONDITION_WAIT_MS);
      const footer = await session.findElement(By.xpath('//div[starts-with(normalize-space(text()), "Total:")]'));
      let total;
      await session
        .wait(async () => /^Total: 1 of \d+ logs$/.test((total = await footer.getAttribute("textContent"))), CONDITION_WAIT_MS)
        .catch(() => assert.fail(`footer reads ${JSON.stringify(total)}`));
    } finally {
      // The keyring outlives the profile.
      await app.invoke("plugin:credentials|set", { provider: "openai", key: "" }).catch(() => {});
      await app.quit();
    }
  });
});
