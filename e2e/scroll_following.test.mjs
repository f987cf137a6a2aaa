// Scrolling up while a reply streams, in the real window at a small and a
// common size, by each way a user has: a fast flick of the wheel, PageUp
// twice, dragging the scroll bar and a script's jump of 1,200 px. Each one
// stops the view following at once: it stays where the user put it while
// the reply keeps growing, and "Scroll to bottom" shows; the button brings
// the end back and the view follows again.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";

import { By, Key, endFile, located, makeProfile, seedWorkspaceWithKey, startApp } from "./harness.mjs";
import { viewDriver } from "./layout_views.mjs";
import { addMessages, storedMessageId } from "./profile.mjs";
import { isCompletion, openaiEvents, openaiFinish, openaiText, startProviderServer } from "./provider_server_node.mjs";

const LINES = 400;
const lastLine = `Line ${LINES - 1} of the streamed answer.`;
// How long the view is watched after a move, while the reply goes on.
const WATCH_MS = 700;

// The reply's end waits for `ended`, so it goes on growing until the test
// is done looking.
function streamedReply(ended) {
  const pieces = Array.from({ length: LINES }, (_, i) => openaiText(`Line ${i} of the streamed answer.\n\n`));
  return { match: isCompletion, body: openaiEvents([...pieces, openaiFinish("stop")]), gapMs: 20, holdLast: ended };
}

// Earlier questions and answers, so the thread is far taller than the window
// before the reply starts.
const stored = Array.from({ length: 20 }, (_, i) => [
  storedMessageId(i),
  i % 2 === 0 ? `Question ${i}?` : Array.from({ length: 8 }, (_, line) => `Answer ${i}, paragraph ${line}.`).join("\n\n"),
  i % 2 === 0 ? "user" : "assistant",
]);

const place = `const area = document.querySelector(".message-area");
  return { top: area.scrollTop, distance: area.scrollHeight - area.scrollTop - area.clientHeight, height: area.scrollHeight };`;
// Waits until the view has stood still for a few frames (a wheel's scroll
// and a drag take some), at most `arguments[0]` ms.
const settle = `
  const [ms, done] = [arguments[0], arguments[arguments.length - 1]];
  const area = document.querySelector(".message-area");
  const start = performance.now();
  let last = area.scrollTop, still = 0;
  const look = () => {
    still = area.scrollTop === last ? still + 1 : 0;
    last = area.scrollTop;
    if (still >= 10 || performance.now() - start > ms) done();
    else requestAnimationFrame(look);
  };
  requestAnimationFrame(look);`;
// Watches the view for `arguments[0]` ms: how far the bubble across its top
// moved in it at the most, and how far the end is at last. Rows above may
// change height as they render, and the view moves with them so that this
// bubble stays in place; following the end would move it up.
const watchPlace = `
  const [ms, done] = [arguments[0], arguments[arguments.length - 1]];
  const area = document.querySelector(".message-area");
  const view = area.getBoundingClientRect();
  const shown = document.elementFromPoint(view.left + view.width / 2, view.top + 4).closest("[data-message-id]")
    ?? document.elementFromPoint(view.left + view.width / 2, view.top + view.height / 2);
  const offset = () => shown.getBoundingClientRect().top - area.getBoundingClientRect().top;
  const first = offset();
  const height = area.scrollHeight;
  let moved = 0;
  const start = performance.now();
  const look = () => {
    moved = Math.max(moved, Math.abs(offset() - first));
    if (performance.now() - start < ms) return requestAnimationFrame(look);
    done({ shown: shown.dataset.messageId ?? shown.textContent.slice(0, 40), moved, grew: area.scrollHeight - height,
      distance: area.scrollHeight - area.scrollTop - area.clientHeight });
  };
  requestAnimationFrame(look);`;

describe("scrolling up during a streaming reply", () => {
  const profile = makeProfile();
  let server;
  let app;
  const { session, run, frames, resize, press } = viewDriver(() => app);
  const scrollButton = () => session().findElements(By.css('button[title="Scroll to bottom"]'));
  const area = () => session().findElement(By.css(".message-area"));
  // Whether the thread shows this text, in whatever element the reply has it.
  const shown = (text) => run(`return document.querySelector(".message-area").textContent.includes(arguments[0]);`, text);

  before(async () => {
    server = await startProviderServer();
    await seedWorkspaceWithKey(profile, "sk-e2e-scroll-3b9d");
    addMessages(profile, stored);
    app = await startApp({ profile, env: { VEMORA_OPENAI_BASE_URL: server.baseUrl } });
    await session().wait(located(By.css(`[data-message-id="${storedMessageId(19)}"]`)), 30_000);
  });
  after(() => endFile({ app, server, profile }));

  // Each way moves the view up from the end by a few hundred pixels or more.
  const ways = [
    ["a flick of six wheel notches", async () => {
      const { x, y } = await run(`const box = document.querySelector(".message-area").getBoundingClientRect();
        return { x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2) };`);
      // A second wheel action of a session reaches the page only once the
      // driver's input state from the first has been released.
      await session().actions().clear();
      await session().actions().scroll(x, y, 0, -6 * 120).perform();
    }],
    ["PageUp twice", async () => {
      // The keys scroll the area that holds the focus: a keyboard user's is
      // on a message's button, here the growing reply's own.
      await run(`[...document.querySelectorAll('[data-role="assistant"] button[title="Delete message"]')].at(-1).focus({ preventScroll: true });`);
      await press(Key.PAGE_UP, Key.PAGE_UP);
    }],
    ["dragging the scroll bar", async () => {
      // The thumb moved by as much as about 1,500 px of the thread.
      const thumb = await run(`const area = document.querySelector(".message-area");
        const box = area.getBoundingClientRect();
        const scale = area.clientHeight / area.scrollHeight;
        return { x: Math.round(box.right - 4), y: Math.round(box.top + (area.scrollTop + area.clientHeight / 2) * scale),
                 by: Math.max(4, Math.round(1500 * scale)) };`);
      await session().actions().move({ x: thumb.x, y: thumb.y }).press().move({ x: thumb.x, y: thumb.y - thumb.by, duration: 100 }).release().perform();
    }],
    ["a script's jump of 1,200 px", async () => {
      await run(`document.querySelector(".message-area").scrollTop -= 1200;`);
    }],
  ];

  for (const [width, height] of [[800, 600], [1280, 800]]) {
    for (const [way, move] of ways) {
      it(`${width}x${height}: ${way} stops the following at once; "Scroll to bottom" resumes it`, async () => {
        await resize(width, height);
        // A view left scrolled up by an earlier case starts at the end again.
        for (const button of await scrollButton()) await button.click();
        let end;
        server.reply(streamedReply(new Promise((resolve) => (end = resolve))));
        const input = await session().findElement(By.css("#chat-input"));
        await session().wait(async () => await input.isEnabled(), 15_000);
        await input.sendKeys(`Tell me more (${way}, ${width})`, Key.ENTER);
        await session().wait(() => shown("Line 120 of the streamed answer."), 20_000, "the reply does not stream");
        await session().wait(async () => (await run(place)).distance < 10, 5_000, "the view does not follow the reply before the move");

        try {
          await move();
          await session().executeAsyncScript(settle, 2_000);
          const watched = await session().executeAsyncScript(watchPlace, WATCH_MS);
          const where = `${width}x${height} ${way}: ${JSON.stringify(watched)}`;
          assert.ok(watched.moved <= 2, `the view did not stay where the user put it: ${where}`);
          assert.ok(watched.distance > 300, `the view went back to the end: ${where}`);
          await session().wait(async () => (await scrollButton()).length === 1, 2_000, `no "Scroll to bottom": ${where}`);
          assert.ok(watched.grew > 0, `the reply did not grow while the view was watched: ${where}`);

          await (await scrollButton())[0].click();
          await session().wait(async () => (await scrollButton()).length === 0, 2_000, "the button stays");
          await frames();
          const following = await session().executeAsyncScript(watchPlace, WATCH_MS);
          assert.ok(following.distance < 10, `the view does not follow again: ${JSON.stringify(following)}`);
        } finally {
          end();
        }
        await session().wait(() => shown(lastLine), 30_000, "the reply does not end");
        await session().wait(async () => (await run(place)).distance < 10, 5_000, "the view is not at the end of the reply");
      });
    }
  }
});
