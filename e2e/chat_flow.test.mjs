// One user's way through the real app, clicked and typed through WebDriver
// against a local OpenAI server: onboarding with a verified key, a streamed
// Markdown reply, an edit into a new thread, clearing the context, deleting a
// message and taking it back, a restart that shows the chat as it was, and a
// documentation-search tool call whose row goes from running to its outcome.
// Screenshots of the main steps land in e2e/artifacts/.
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";

import {
  By,
  CONDITION_WAIT_MS,
  Key,
  artifacts,
  button,
  clickWhenStill,
  located,
  makeProfile,
  startApp,
} from "./harness.mjs";
import { Database, databasePath } from "./profile.mjs";
import { isCompletion, isModelList, openaiEvents, openaiFinish, openaiModelList, openaiStream, openaiText, openaiToolFragment, startProviderServer } from "./provider_server_node.mjs";

const key = "sk-e2e-chat-flow-41d7";
const modelList = openaiModelList("gpt-4o-mini-2024-07-18");

// A reply streamed in small pieces with pauses, so the page renders it while
// it grows.
function streamedReply(text) {
  const words = text.match(/\S+\s*|\s+/g);
  return { match: isCompletion, body: openaiEvents([...words.map(openaiText), openaiFinish("stop")]), gapMs: 10 };
}

const codeReply = "Here is **one** way:\n\n```js\nconst answer = 42;\nconsole.log(answer);\n```\n";

// A documentation repository whose search tool every request offers. It was
// never indexed, so the row may end in either outcome; what matters is that
// it leaves the running state and shows the outcome's text.
const docsRepoId = "0195e900-1111-7abc-8def-0123456789ab";
const searchTool = `search_docs_${docsRepoId.replaceAll("-", "_")}`;

function addDocsRepo(profile) {
  const db = new Database(databasePath(profile), { fileMustExist: true });
  try {
    db.prepare("INSERT INTO docs_repos (id, url, dir, status, created_at) VALUES (?, ?, NULL, 'pending', datetime('now'))")
      .run(docsRepoId, "http://127.0.0.1:9/owner/docs.git");
  } finally {
    db.close();
  }
}

function threadsOfChats(profile) {
  const db = new Database(databasePath(profile), { readonly: true, fileMustExist: true });
  try {
    return db.prepare("SELECT chat_id, COUNT(*) AS threads FROM threads GROUP BY chat_id").all();
  } finally {
    db.close();
  }
}

describe("chat flow", () => {
  const profile = makeProfile();
  let server;
  let env;
  before(async () => {
    server = await startProviderServer();
    env = { VEMORA_OPENAI_BASE_URL: server.baseUrl };
    mkdirSync(artifacts, { recursive: true });
  });
  after(async () => {
    await server?.close();
    profile.remove();
  });

  // Two animation frames let the page paint what the last step changed.
  const screenshot = async (app, name) => {
    await app.session.executeAsyncScript(
      `const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => done()));`,
    );
    writeFileSync(path.join(artifacts, `chat_flow-${name}.png`), await app.session.takeScreenshot(), "base64");
  };
  const byText = (text) => By.xpath(`//*[normalize-space(text())=${JSON.stringify(text)}]`);
  const bubbles = (app, role) =>
    app.session.executeScript(
      `return [...document.querySelectorAll('[data-role="' + arguments[0] + '"]')].map((bubble) => bubble.innerText.trim());`,
      role,
    );
  const waitForBubbles = async (app, role, expected, timeoutMs = CONDITION_WAIT_MS) => {
    let seen;
    await app.session
      .wait(async () => {
        seen = await bubbles(app, role);
        return JSON.stringify(seen) === JSON.stringify(expected);
      }, timeoutMs)
      .catch(() => assert.deepEqual(seen, expected));
  };
  const input = (app) => app.session.findElement(By.css('textarea[placeholder="Type your message here..."]'));
  // Rows are rendered again as the thread changes, so each element is found
  // in one lookup right before it is used.
  const userAction = async (app, text, label) => {
    await app.session
      .findElement(
        By.xpath(`//*[@data-role="user"][.//*[normalize-space(text())=${JSON.stringify(text)}]]//button[@title=${JSON.stringify(label)}]`),
      )
      .click();
  };

  it("onboards, streams Markdown, edits into a new thread, clears, deletes with undo and survives a restart", async () => {
    const first = await startApp({ profile, env });
    let firstDone = false;
    try {
      const { session } = first;
      // Onboarding: the welcome step, then the key step with a verified key.
      await (await first.waitForText("Use Locally Only")).click();
      await session.wait(located(By.css("#openai-key")), CONDITION_WAIT_MS);
      await session.findElement(By.css("#openai-key")).sendKeys(key);
      server.reply({ match: isModelList, body: modelList });
      await session.findElement(By.xpath(`//input[@id="openai-key"]/following::button[normalize-space()="Verify Key"][1]`)).click();
      await first.waitForText("Valid");
      assert.equal(server.requests.find(isModelList)?.headers.authorization, `Bearer ${key}`);
      await screenshot(first, "1-key-verified");
      await session.findElement(button("Complete Setup")).click();
      await first.waitUntilGone(".dialog-overlay");

      // The key's provider comes with its first model; the picker offers the
      // others now that a key is stored.
      await (await session.wait(located(button("gpt-4.5")), CONDITION_WAIT_MS)).click();
      await first.waitForText("Select AI Model");
      await (await first.waitForText("gpt-4o-mini")).click();
      await first.waitUntilGone(".dialog-overlay");
      await session.wait(located(By.xpath(`//button[normalize-space()="gpt-4o-mini"]`)), CONDITION_WAIT_MS);

      // A message sent with Enter; the reply streams in as Markdown.
      server.reply(streamedReply(codeReply));
      await input(first).sendKeys("Show me some code", Key.ENTER);
      await waitForBubbles(first, "user", ["Show me some code"]);
      const replyBubble = `//*[@data-role="assistant"][.//code[contains(., "console.log")]]`;
      await session.wait(located(By.xpath(`${replyBubble}//*[contains(@class, "token")]`)), CONDITION_WAIT_MS);
      assert.equal(await session.findElement(By.xpath(`${replyBubble}//strong`)).getText(), "one");
      assert.match(await session.findElement(By.xpath(replyBubble)).getText(), /const answer = 42;/);
      const sent = server.requests.filter(isCompletion);
      assert.equal(sent.length, 1);
      assert.equal(sent[0].json.model, "gpt-4o-mini-2024-07-18");
      assert.equal(sent[0].json.stream, true);
      assert.deepEqual(sent[0].json.messages.at(-1), { role: "user", content: "Show me some code" });
      await screenshot(first, "2-markdown-reply");

      // Editing the first message sends it in a new thread of the same chat.
      await userAction(first, "Show me some code", "Edit message");
      await session.wait(located(button("Update")), CONDITION_WAIT_MS);
      assert.equal(await input(first).getAttribute("value"), "Show me some code");
      // The driver keeps Control held to the end of the call it was pressed in.
      await input(first).sendKeys(Key.chord(Key.CONTROL, "a"));
      await input(first).sendKeys("Show me some Python");
      assert.equal(await input(first).getAttribute("value"), "Show me some Python");
      server.reply(streamedReply("Sure: `print(42)`"));
      await session.findElement(button("Update")).click();
      await waitForBubbles(first, "user", ["Show me some Python"]);
      await waitForBubbles(first, "assistant", ["Sure: print(42)"]);
      assert.deepEqual(server.requests.filter(isCompletion).at(-1).json.messages.at(-1), {
        role: "user",
        content: "Show me some Python",
      });
      assert.deepEqual(threadsOfChats(profile).map((row) => row.threads), [2]);
      await screenshot(first, "3-edited-thread");

      // Clearing the context starts an empty thread.
      await session.findElement(By.css('button[title="⌘ + R | Clear Context"]')).click();
      await first.waitForText("What are you up to?");
      await waitForBubbles(first, "user", []);
      await screenshot(first, "4-cleared");

      // A message in the new thread, deleted and taken back.
      server.reply(streamedReply("Hello **again**."));
      await input(first).sendKeys("Hello once more", Key.ENTER);
      await waitForBubbles(first, "assistant", ["Hello again."]);
      await userAction(first, "Hello once more", "Delete message");
      // "Undo" works only while its toast shows, 4 s from its start, and a
      // pointer over the toasts holds them. The pointer goes there at once,
      // as a user's does on the way to the button: the steps before the click
      // took over 2 s on two loaded cores, close enough to the 4 s for the
      // toast to leave under the click now and then.
      const notice = await first.waitForText("Message deleted");
      await session.actions().move({ origin: notice }).perform();
      assert.equal(
        await session.executeScript(`return arguments[0].closest("[data-sonner-toast]").dataset.removed;`, notice),
        "false",
        "the toast had timed out before the pointer reached it",
      );
      await waitForBubbles(first, "user", []);
      await screenshot(first, "5-deleted");
      await clickWhenStill(session, await session.findElement(button("Undo")));
      await waitForBubbles(first, "user", ["Hello once more"]);
      await screenshot(first, "6-undone");
      firstDone = true;
    } finally {
      // The keyring outlives the profile: a failed run takes its key back.
      if (!firstDone) await screenshot(first, "failed").catch(() => {});
      if (!firstDone) await first.invoke("plugin:credentials|set", { provider: "openai", key: "" }).catch(() => {});
      await first.quit();
    }

    // The same profile again: the key keeps onboarding closed and the chat
    // opens where it was left.
    addDocsRepo(profile);
    const second = await startApp({ profile, env });
    try {
      await waitForBubbles(second, "user", ["Hello once more"]);
      await waitForBubbles(second, "assistant", ["Hello again."]);
      assert.equal(await second.session.executeScript(`return document.body.innerText.includes("Welcome to Vemora Chat");`), false);
      await screenshot(second, "7-after-restart");

      // The model asks for the documentation search; its row in the reply
      // shows the call running, then how it ended.
      await second.session.executeScript(`
        window.__toolStatuses = [];
        new MutationObserver(() => {
          for (const icon of document.querySelectorAll("[data-role=assistant] [data-status]")) {
            const status = icon.getAttribute("data-status");
            if (window.__toolStatuses.at(-1) !== status) window.__toolStatuses.push(status);
          }
        }).observe(document.body, { subtree: true, childList: true, attributes: true });`);
      server.reply(
        {
          match: isCompletion,
          body: openaiStream([
            openaiToolFragment(0, { id: "call_docs_1", name: searchTool, arguments: "" }),
            openaiToolFragment(0, { arguments: '{"query":' }),
            openaiToolFragment(0, { arguments: '"streaming"}' }),
            openaiFinish("tool_calls"),
          ]),
        },
        streamedReply("Nothing found in the docs."),
      );
      await input(second).sendKeys("Search the docs", Key.ENTER);
      const toolRow = By.xpath(`//*[@data-role="assistant"]//button[.//*[normalize-space(text())=${JSON.stringify(searchTool)}]]`);
      await second.session.wait(located(toolRow), CONDITION_WAIT_MS);
      await second.session.wait(located(By.xpath(`//*[normalize-space(text())="Nothing found in the docs."]`)), CONDITION_WAIT_MS);
      const statuses = await second.session.executeScript(`return window.__toolStatuses;`);
      assert.equal(statuses[0], "loading", statuses.join(", "));
      const outcome = statuses.at(-1);
      assert.ok(outcome === "success" || outcome === "error", statuses.join(", "));
      const answered = server.requests.filter(isCompletion).at(-1).json.messages;
      const toolMessage = answered.find((message) => message.role === "tool");
      assert.equal(toolMessage?.tool_call_id, "call_docs_1");
      await second.session.findElement(toolRow).click();
      await second.waitForText(outcome === "success" ? "Result:" : "Error:");
      if (outcome === "error") assert.match(toolMessage.content, /Error while searching in/);
      await screenshot(second, "8-tool-call");

      // The keyboard clears the context too.
      await input(second).sendKeys(Key.chord(Key.CONTROL, "r"));
      await second.waitForText("What are you up to?");
      await waitForBubbles(second, "user", []);
    } finally {
      await second.invoke("plugin:credentials|set", { provider: "openai", key: "" });
      await second.quit();
    }
    assert.ok(!first.stderr().includes(key));
    assert.ok(!second.stderr().includes(key));
  });
});
