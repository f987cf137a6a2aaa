// The contrast of what the views show, in the real window in both themes:
// the workspace (sidebar, chat header with its system message, messages with
// Markdown of every kind, tool rows opened, the input) and the archive. Every
// text, list marker and icon is measured against its background over the
// page gradient's lightest and darkest spots (e2e/contrast.mjs); the ratios
// measured are written to e2e/artifacts/contrast/.
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";

import { By, artifacts, button, endFile, located, makeProfile, seedWorkspaceWithKey, startApp } from "./harness.mjs";
import { belowNeeded, measureContrast } from "./contrast.mjs";
import { THEMES, viewDriver } from "./layout_views.mjs";
import { Database, addMessages, databasePath } from "./profile.mjs";

const reply = [
  "A paragraph with **bold**, _emphasis_, `inline code` and [a link](https://example.com).",
  "",
  "- first point",
  "- second point",
  "",
  "1. one",
  "2. two",
  "",
  "> a quoted line",
  "",
  "| Name | Value |",
  "|---|---|",
  "| alpha | 1 |",
  "",
  "```json",
  '{ "a": 1 }',
  "```",
  "",
  "- [x] done",
].join("\n");

function seed(profile) {
  addMessages(profile, [
    ["c-1", "Show me everything you can draw.", "user"],
    ["c-2", reply, "assistant"],
    ["c-3", "", "assistant"],
  ]);
  const db = new Database(databasePath(profile), { fileMustExist: true });
  try {
    const tool = db.prepare(
      "INSERT INTO message_tools (id, message_id, tool_id, tool_args, response_success, response_error, created_at, updated_at) " +
        "VALUES (?, 'c-3', ?, ?, ?, ?, datetime('now'), datetime('now'))",
    );
    tool.run("tool-ok", "search_docs", '{"query":"x"}', '{"hits":2}', null);
    tool.run("tool-raw", "read_file", "not json", "plain text result", null);
    tool.run("tool-failed", "fetch", '{"url":"u"}', null, "boom");
    tool.run("tool-running", "slow_tool", "", null, null);
    const chat = db.prepare("SELECT id, project_id FROM chats WHERE deleted_at IS NULL").get();
    db.prepare("UPDATE chats SET star = 'true', system_message = 'Be brief.' WHERE id = ?").run(chat.id);
    db.prepare(
      "INSERT INTO threads (id, chat_id, name, created_at, updated_at, deleted_at) VALUES ('thread-old', ?, 'An old thread', datetime('now'), datetime('now'), datetime('now'))",
    ).run(chat.id);
    db.prepare(
      "INSERT INTO messages (id, thread_id, content, role, created_at, updated_at) VALUES ('c-9', 'thread-old', ?, 'assistant', datetime('now'), datetime('now'))",
    ).run(reply);
  } finally {
    db.close();
  }
}

const out = path.join(artifacts, "contrast");

describe("contrast of the views", () => {
  const profile = makeProfile();
  let app;
  const { session, run, frames, setTheme, resize } = viewDriver(() => app);

  // Measures the page in both themes; every row is kept for the record.
  async function measureBothThemes(view) {
    const failures = [];
    for (const theme of THEMES) {
      await setTheme(theme);
      await frames();
      const rows = await run(measureContrast, null);
      mkdirSync(out, { recursive: true });
      writeFileSync(path.join(out, `${view}-${theme}.json`), JSON.stringify(rows, null, 1));
      failures.push(...belowNeeded(rows).map((row) => ({ theme, ...row })));
    }
    return failures;
  }

  before(async () => {
    await seedWorkspaceWithKey(profile, "sk-e2e-contrast-8d2a");
    seed(profile);
    app = await startApp({ profile });
    await session().wait(located(By.css('[data-message-id="c-3"] [aria-controls="tool-details-tool-running"]')), 30_000);
    await resize(1280, 800);
  });
  after(() => endFile({ app, profile }));

  it("the workspace's text, markers and icons reach their ratio", async () => {
    for (const id of ["tool-ok", "tool-raw", "tool-failed"]) {
      await session().findElement(By.css(`[aria-controls="tool-details-${id}"]`)).click();
    }
    await session().findElement(By.css('button[aria-label="System message"]')).click();
    await app.waitForText("Result:");
    await app.waitForText("Be brief.");
    await app.waitUntilSettled("[id^='tool-details-']");
    assert.deepEqual(await measureBothThemes("workspace"), []);
  });

  it("the archive's text, markers and icons reach their ratio", async () => {
    await app.waitUntilGone("[data-sonner-toast]");
    await session().findElement(button("Open Archive")).click();
    await session().wait(located(By.css('[data-message-id="c-9"]')), 15_000);
    assert.deepEqual(await measureBothThemes("archive"), []);
  });
});
