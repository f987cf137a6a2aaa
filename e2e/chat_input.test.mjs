// The chat input in the real window when the user moves to another chat in
// the middle of an edit: the edit stays with its own chat, and the chat now
// shown sends and becomes usable again as any other.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";

import { By, CONDITION_WAIT_MS, Key, button, endFile, located, makeProfile, startApp } from "./harness.mjs";
import { Database, databasePath } from "./profile.mjs";
import { isCompletion, isModelList, openaiFinish, openaiModelList, openaiStream, openaiText, startProviderServer } from "./provider_server_node.mjs";

const key = "sk-e2e-chat-input-7c31";
const modelList = openaiModelList("gpt-4o-2024-08-06");
const otherChatId = "0195e900-2222-7abc-8def-0123456789ab";

// The seeded chat gets a question to edit; a second chat of the same project
// stands beside it.
function seed(profile) {
  const db = new Database(databasePath(profile), { fileMustExist: true });
  try {
    const chat = db.prepare("SELECT id, project_id FROM chats WHERE deleted_at IS NULL").get();
    const thread = db.prepare("SELECT id FROM threads WHERE chat_id = ? AND deleted_at IS NULL").get(chat.id);
    db.prepare(
      "INSERT INTO messages (id, thread_id, content, role, created_at, updated_at) VALUES ('m-1', ?, 'The old question', 'user', datetime('now'), datetime('now'))",
    ).run(thread.id);
    db.prepare(
      "INSERT INTO chats (id, project_id, name, system_message, created_at, updated_at) VALUES (?, ?, 'Elsewhere', 'Be brief', datetime('now'), datetime('now'))",
    ).run(otherChatId, chat.project_id);
    db.prepare("INSERT INTO threads (id, chat_id, name, created_at, updated_at) VALUES (?, ?, '', datetime('now'), datetime('now'))").run(
      otherChatId,
      otherChatId,
    );
    return { chatId: chat.id, threadId: thread.id };
  } finally {
    db.close();
  }
}

function storedState(profile) {
  const db = new Database(databasePath(profile), { readonly: true, fileMustExist: true });
  try {
    return {
      liveThreads: db.prepare("SELECT chat_id, COUNT(*) AS n FROM threads WHERE deleted_at IS NULL GROUP BY chat_id ORDER BY chat_id").all(),
      otherMessages: db
        .prepare("SELECT m.role, m.content FROM messages m JOIN threads t ON t.id = m.thread_id WHERE t.chat_id = ? ORDER BY m.id")
        .all(otherChatId),
    };
  } finally {
    db.close();
  }
}

describe("chat input across chats", () => {
  const profile = makeProfile();
  let server;
  let app;
  let seeded;
  const input = () => app.session.findElement(By.css("#chat-input"));
  const countOf = (xpath) =>
    app.session.executeScript(
      `return document.evaluate(arguments[0], document, null, XPathResult.ORDERED_NODE_SNAPSHOT_TYPE, null).snapshotLength;`,
      xpath,
    );

  before(async () => {
    server = await startProviderServer();
    const first = await startApp({ profile });
    try {
      await first.waitForText("Welcome to Vemora Chat");
    } finally {
      await first.quit();
    }
    seeded = seed(profile);
    app = await startApp({ profile, env: { VEMORA_OPENAI_BASE_URL: server.baseUrl } });
  });
  after(() => endFile({ app, server, profile }));

  it("ends an edit when another chat shows; that chat sends, gets its reply and is usable again", async () => {
    const { session } = app;
    await (await app.waitForText("Use Locally Only")).click();
    await session.wait(located(By.css("#openai-key")), CONDITION_WAIT_MS);
    server.reply({ match: isModelList, body: modelList });
    await session.findElement(By.css("#openai-key")).sendKeys(key, Key.ENTER);
    await app.waitForText("Valid");
    await session.findElement(button("Complete Setup")).click();
    await app.waitUntilGone(".dialog-overlay, [role=dialog]");

    await session
      .findElement(By.xpath(`//*[@data-role="user"][.//*[normalize-space(text())="The old question"]]//button[@title="Edit message"]`))
      .click();
    await session.wait(located(button("Update")), CONDITION_WAIT_MS);
    await session.findElement(By.css(`[data-chat-id="${otherChatId}"]`)).click();
    await session.wait(async () => (await countOf(`//*[normalize-space(text())="Editing message..."]`)) === 0, CONDITION_WAIT_MS, "the edit went on");
    assert.equal(await (await input()).getAttribute("value"), "");

    server.reply({ match: isCompletion, body: openaiStream([openaiText("Fine here."), openaiFinish("stop")]) });
    await (await input()).sendKeys("Hello over here", Key.ENTER);
    await app.waitForText("Fine here.");
    await session.wait(async () => (await input()).isEnabled(), CONDITION_WAIT_MS, "the chat input stayed disabled");
    assert.equal(await session.findElement(By.css('button[title="Enter"]')).getText(), "Send");
    const sent = server.requests.filter(isCompletion);
    assert.equal(sent.length, 1);
    assert.deepEqual(sent[0].json.messages.at(-1), { role: "user", content: "Hello over here" });
    // The reply's text reaches the file just after the reply has ended.
    const expected = [
      { role: "user", content: "Hello over here" },
      { role: "assistant", content: "Fine here." },
    ];
    let stored;
    await session
      .wait(() => JSON.stringify((stored = storedState(profile)).otherMessages) === JSON.stringify(expected), CONDITION_WAIT_MS)
      .catch(() => assert.deepEqual(stored.otherMessages, expected));
    assert.deepEqual(
      stored.liveThreads,
      [
        { chat_id: seeded.chatId, n: 1 },
        { chat_id: otherChatId, n: 1 },
      ].sort((a, b) => a.chat_id.localeCompare(b.chat_id)),
    );
  });
});
