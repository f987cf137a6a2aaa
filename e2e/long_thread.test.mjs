// A long stored thread in the real app window: it opens at its end, a streamed
// reply is followed while the user stays at the bottom, scrolling up stops the
// following and shows "Scroll to bottom", and the button brings the end back.
// Bubbles of very different heights (one-line questions, long code replies)
// make any estimate of unrendered heights show up as a view left off the end.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";

import { By, CONDITION_WAIT_MS, Key, makeProfile, seedWorkspaceWithKey, startApp, until } from "./harness.mjs";
import { Database, databasePath, storedMessageId } from "./profile.mjs";
import { isCompletion, openaiEvents, openaiFinish, openaiText, startProviderServer } from "./provider_server_node.mjs";

const key = "sk-e2e-long-thread-5c2e";
// The thread the first start seeds.
const threadId = "0195e826-98e2-7e9f-9056-1f0ae8fae403";
const messageCount = 400;

function codeLines(i, lines) {
  return Array.from({ length: lines }, (_, line) => `  total += values[${line}] * ${i};`).join("\n");
}

// Questions of one line; replies from a few lines to a long code listing, the
// last one the longest, so the end of the thread is far taller than a guess.
function storedContent(i) {
  if (i % 2 === 0) return `Question ${i}?`;
  const lines = i === messageCount - 1 ? 80 : (i * 7) % 30;
  return `Reply ${i} with **code**:\n\n\`\`\`ts\nlet total = 0;\n${codeLines(i, lines)}\n\`\`\`\n\nThe end of reply ${i}.`;
}

function seedThread(profile) {
  const db = new Database(databasePath(profile), { fileMustExist: true });
  try {
    const insert = db.prepare(
      "INSERT INTO messages (id, thread_id, star, content, role, created_at, updated_at) VALUES (?, ?, 'false', ?, ?, ?, ?)",
    );
    db.transaction(() => {
      for (let i = 0; i < messageCount; i++) {
        const at = new Date(Date.UTC(2025, 0, 1) + i * 1000).toISOString();
        insert.run(storedMessageId(i), threadId, storedContent(i), i % 2 === 0 ? "user" : "assistant", at, at);
      }
    })();
  } finally {
    db.close();
  }
}

function streamedReply(lines) {
  const pieces = Array.from({ length: lines }, (_, i) => openaiText(`Line ${i} of the streamed answer.\n\n`));
  return { match: isCompletion, body: openaiEvents([...pieces, openaiFinish("stop")]), gapMs: 25 };
}

// How far the message area is from its end, in pixels.
const distanceFromEnd = `
  const area = document.querySelector(".message-area");
  return Math.abs(area.scrollHeight - area.scrollTop - area.clientHeight);`;
// Scrolls to a place in the middle of the thread and returns the first bubble
// in view in the first frame there, with its distance from the top of the
// view, then the same bubble's distance once the page has drawn two more
// frames. It is read after the second frame is drawn, not in its animation
// callback: rows that changed height since the last frame are corrected for
// later in that frame, before it is painted.
const rowInViewAfterScroll = `
  const done = arguments[arguments.length - 1];
  const area = document.querySelector(".message-area");
  const offset = (row) => row.getBoundingClientRect().top - area.getBoundingClientRect().top;
  area.scrollTop = area.scrollHeight * arguments[0];
  requestAnimationFrame(() => {
    const bubble = [...area.querySelectorAll("[data-message-id]")].find((bubble) => offset(bubble) + bubble.offsetHeight > 0);
    const first = offset(bubble);
    requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(() => done([bubble.dataset.messageId, first, offset(bubble)]))));
  });`;
// The bubbles in view that do not take a hit in the middle of their visible
// part (a row skipped for layout or painting answers with its block
// instead), and whether any block in view is still unlaid.
const laidOutInView = `(area) => {
  const view = area.getBoundingClientRect();
  const inView = (box) => box.bottom > view.top && box.top < view.bottom;
  const missed = [...area.querySelectorAll("[data-message-id]")].flatMap((bubble) => {
    const box = bubble.getBoundingClientRect();
    if (!inView(box)) return [];
    const y = (Math.max(box.top, view.top) + Math.min(box.bottom, view.bottom)) / 2;
    const hit = document.elementFromPoint(box.left + box.width / 2, y);
    if (bubble.contains(hit) || hit?.closest('button[title="Scroll to bottom"]')) return [];
    return [bubble.dataset.messageId];
  });
  const unlaid = [...area.querySelectorAll(".message-block[data-unlaid]")].some((block) => inView(block.getBoundingClientRect()));
  return { missed, unlaid };
}`;
// Jumps to a share of the thread's height and checks the view in the
// animation callback of the first frame there: after the scroll is handled,
// before the frame is drawn.
const firstFrameAfterJump = `
  const done = arguments[arguments.length - 1];
  const area = document.querySelector(".message-area");
  area.scrollTop = (area.scrollHeight - area.clientHeight) * arguments[0];
  requestAnimationFrame(() => done((${laidOutInView})(area)));`;
// Searches the page for the text of the first bubble of a block not yet laid
// out, then checks the first frame of the view the search scrolled to.
const findInUnlaidBlock = `
  const done = arguments[arguments.length - 1];
  const area = document.querySelector(".message-area");
  const text = area.querySelector(".message-block[data-unlaid] [data-message-id]")?.textContent ?? "";
  window.getSelection().removeAllRanges();
  const found = text !== "" && window.find(text);
  requestAnimationFrame(() => done({ text, found, firstFrame: (${laidOutInView})(area) }));`;
// Bubbles fully in view whose "Delete message" button is missing or does not
// take a click at its centre: a row skipped for painting or hit-testing
// answers with its own container there instead. The floating "Scroll to
// bottom" button may cover one of them.
const deadButtonsInView = `
  const area = document.querySelector(".message-area");
  const view = area.getBoundingClientRect();
  return [...area.querySelectorAll("[data-message-id]")].flatMap((bubble) => {
    const whole = bubble.getBoundingClientRect();
    if (whole.top < view.top || whole.bottom > view.bottom) return [];
    const button = bubble.querySelector('button[title="Delete message"]');
    if (!button) return [bubble.dataset.messageId + " has no button"];
    const box = button.getBoundingClientRect();
    if (box.top < view.top || box.bottom > view.bottom) return [];
    const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
    if (button.contains(hit) || hit?.closest('button[title="Scroll to bottom"]')) return [];
    return [bubble.dataset.messageId];
  });`;
// Replies in view still showing their plain stand-in instead of Markdown.
const countStandInsInView = `
  const area = document.querySelector(".message-area");
  const view = area.getBoundingClientRect();
  return [...area.querySelectorAll('[data-testid="reply-stand-in"]')].filter((node) => {
    const box = node.getBoundingClientRect();
    return box.bottom > view.top && box.top < view.bottom;
  }).length;`;
const standInsInView = `return (() => {${countStandInsInView}})();`;
// The same, counted in the first frame that shows the whole thread.
const standInsInFirstFrame = `
  const done = arguments[arguments.length - 1];
  const look = () => document.querySelectorAll("[data-message-id]").length >= arguments[0]
    ? done((() => {${countStandInsInView}})())
    : requestAnimationFrame(look);
  look();`;
// Resolves after the smooth scroll and the 200 ms scroll check have settled.
const settled = `
  const done = arguments[arguments.length - 1];
  setTimeout(() => requestAnimationFrame(() => requestAnimationFrame(() => done())), 800);`;

// Waits for the rows in view to render in full; then every bubble wholly in
// view has a "Delete message" button that takes a click.
async function assertButtonsInView(session, where) {
  await session.wait(async () => (await session.executeScript(deadButtonsInView)).length === 0, CONDITION_WAIT_MS).catch(() => {});
  assert.deepEqual(await session.executeScript(deadButtonsInView), [], `buttons in view ${where}`);
}

describe("long thread", () => {
  const profile = makeProfile();
  let server;
  let env;
  before(async () => {
    server = await startProviderServer();
    env = { VEMORA_OPENAI_BASE_URL: server.baseUrl };
    // The thread is filled through the database file of the seeded workspace.
    await seedWorkspaceWithKey(profile, key, env);
    seedThread(profile);
  });
  after(async () => {
    await server?.close();
    profile.remove();
  });

  it("opens at the end, follows a reply, stops following while scrolled up and resumes from the button", async () => {
    const app = await startApp({ profile, env });
    try {
      const { session } = app;
      const scrollButton = () => session.findElements(By.css('button[title="Scroll to bottom"]'));
      await session.manage().setTimeouts({ script: 30_000 });
      assert.equal(
        await session.executeAsyncScript(standInsInFirstFrame, messageCount),
        0,
        "the first frame of the thread shows its replies rendered",
      );
      await session.wait(
        async () => (await session.executeScript(`return document.querySelectorAll("[data-message-id]").length;`)) === messageCount,
        CONDITION_WAIT_MS,
      );
      await session.executeAsyncScript(settled);
      assert.ok((await session.executeScript(distanceFromEnd)) < 10, "the thread opens at its end");
      assert.equal((await scrollButton()).length, 0);

      // Text in a block the view has not come near yet is in the page and
      // found by its search, which brings it into view laid out.
      const found = await session.executeAsyncScript(findInUnlaidBlock);
      assert.equal(found.found, true, `the search finds "${found.text}"`);
      assert.deepEqual(found.firstFrame, { missed: [], unlaid: false }, `the first frame at "${found.text}"`);
      // Back at the end, the view stays there while the rows around the
      // found text render.
      await session.executeScript(`const area = document.querySelector(".message-area"); area.scrollTop = area.scrollHeight;`);
      await session.executeAsyncScript(settled);
      assert.ok((await session.executeScript(distanceFromEnd)) < 10, "back at the end");
      assert.equal((await scrollButton()).length, 0);

      // A reply that grows well past the window is followed to its end.
      server.reply(streamedReply(40));
      await session.findElement(By.css("textarea")).sendKeys("Tell me more", Key.ENTER);
      await app.waitForText("Line 39 of the streamed answer.");
      await session.executeAsyncScript(settled);
      assert.ok((await session.executeScript(distanceFromEnd)) < 10, "the view follows the reply to its end");
      assert.equal((await scrollButton()).length, 0);

      // A jump anywhere draws its first frame with the rows there laid out
      // and taking clicks; once the rows there render in full, each one's
      // buttons do too.
      for (const share of [0, 0.75, 1]) {
        assert.deepEqual(
          await session.executeAsyncScript(firstFrameAfterJump, share),
          { missed: [], unlaid: false },
          `the first frame at ${share} of the thread`,
        );
        await assertButtonsInView(session, `after a jump to ${share} of the thread`);
      }
      await session.executeScript(`const area = document.querySelector(".message-area"); area.scrollTop = area.scrollHeight;`);
      await session.executeAsyncScript(settled);

      // Far up in the thread, what is in view stays where it is while the
      // page draws the rows around it, and every button in view takes a click.
      for (const share of [0.5, 0.25]) {
        const [id, before, after] = await session.executeAsyncScript(rowInViewAfterScroll, share);
        assert.ok(Math.abs(after - before) < 2, `bubble ${id} moved from ${before} to ${after}`);
        await assertButtonsInView(session, `at ${share} of the thread`);
      }

      // Scrolled to the top, the next reply is not followed.
      await session.executeScript(`document.querySelector(".message-area").scrollTop = 0;`);
      await session.wait(async () => (await scrollButton()).length === 1, CONDITION_WAIT_MS);
      server.reply(streamedReply(10));
      await session.findElement(By.css("textarea")).sendKeys("And again", Key.ENTER);
      await session.wait(
        async () => (await session.executeScript(`return document.querySelector(".message-area").textContent.split("Line 9 of the streamed answer.").length;`)) === 3,
        CONDITION_WAIT_MS,
      );
      await session.executeAsyncScript(settled);
      assert.equal(await session.executeScript(`return document.querySelector(".message-area").scrollTop;`), 0);
      assert.equal(await session.executeScript(standInsInView), 0, "the top of the thread shows its replies rendered");

      // The button goes back to the end, hides itself and resumes following.
      await (await scrollButton())[0].click();
      await session.executeAsyncScript(settled);
      assert.ok((await session.executeScript(distanceFromEnd)) < 10, "the button scrolls to the end");
      await session.wait(async () => (await scrollButton()).length === 0, CONDITION_WAIT_MS);
    } finally {
      await app.invoke("plugin:credentials|set", { provider: "openai", key: "" }).catch(() => {});
      await app.quit();
    }
  });
});
