// A reply holding a table wider than the message column, in the real window
// at a small and a common size: the table scrolls sideways inside its own
// box, its words stay whole (each word's glyphs on one line), and the column
// keeps the width it was made (the chat header's).
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";

import { By, endFile, located, makeProfile, seedWorkspaceWithKey, startApp } from "./harness.mjs";
import { viewDriver } from "./layout_views.mjs";
import { addMessages } from "./profile.mjs";

const headers = [
  "Provider", "Throughput", "Availability", "Latency", "Deployment",
  "Compliance", "Encryption", "Monitoring", "Scalability", "Reliability",
];
const row = ["Google Cloud", "high", "regional zones", "low", "managed", "certified", "at rest", "built in", "automatic", "proven"];
const tableText = [
  "Compared:",
  "",
  `| ${headers.join(" | ")} |`,
  `|${headers.map(() => "---").join("|")}|`,
  `| ${row.join(" | ")} |`,
  "",
  "That is all.",
].join("\n");

// The table's box, each cell word that spans more than one line, the message
// column's width and whether the page scrolls sideways.
const measureTable = `
  const box = document.querySelector('[data-message-id="t-2"] table').parentElement;
  const broken = [];
  for (const cell of box.querySelectorAll("th, td")) {
    const text = cell.firstChild;
    for (const match of text.textContent.matchAll(/\\S+/g)) {
      const range = document.createRange();
      range.setStart(text, match.index);
      range.setEnd(text, match.index + match[0].length);
      const tops = new Set([...range.getClientRects()].map((r) => Math.round(r.top)));
      if (tops.size > 1) broken.push(match[0]);
    }
  }
  const column = document.querySelector('[data-message-id="t-2"]').closest(".message-block").parentElement;
  return {
    scrollWidth: box.scrollWidth,
    clientWidth: box.clientWidth,
    broken,
    column: column.getBoundingClientRect().width,
    // The chat header is as wide as the message column was made.
    header: document.querySelector(".message-area > div:first-child").getBoundingClientRect().width,
    bubbleRight: document.querySelector('[data-message-id="t-2"]').getBoundingClientRect().right,
    columnRight: column.getBoundingClientRect().right,
    pageScrollWidth: document.documentElement.scrollWidth,
  };`;

describe("a reply's wide table", () => {
  const profile = makeProfile();
  let app;
  const { session, run, resize, photograph } = viewDriver(() => app);

  before(async () => {
    await seedWorkspaceWithKey(profile, "sk-e2e-table-7f1c");
    addMessages(profile, [
      ["t-1", "Compare the providers in a table, please.", "user"],
      ["t-2", tableText, "assistant"],
    ]);
    app = await startApp({ profile });
    await session().wait(located(By.css('[data-message-id="t-2"] table')), 30_000);
  });
  after(() => endFile({ app, profile }));

  it("scrolls inside its own box with whole words, and the column keeps its width", async () => {
    for (const [width, height] of [[800, 600], [1280, 800]]) {
      await resize(width, height);
      const where = `${width}x${height}`;
      const m = await run(measureTable);
      assert.ok(m.scrollWidth > m.clientWidth, `${where}: the table's box does not scroll: ${JSON.stringify(m)}`);
      assert.deepEqual(m.broken, [], `${where}: words broken across lines`);
      assert.equal(m.column, m.header, `${where}: the column grew with the table`);
      assert.ok(m.bubbleRight <= m.columnRight, `${where}: the bubble spills out of the column: ${JSON.stringify(m)}`);
      assert.ok(m.pageScrollWidth <= width, `${where}: the page is ${m.pageScrollWidth} wide`);
      await photograph(`reply-table-${where}`);
    }
  });
});
