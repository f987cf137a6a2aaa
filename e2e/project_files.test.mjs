// A chat bound to a project folder on the real app: the host indexes the
// folder when the chat shows, the "@@" trigger of the Edit Chat dialog and of
// the chat input finds files of it, the picks show as chips, and a send
// carries both files' text to a local OpenAI server.
//
// The native folder chooser cannot be driven through WebDriver, so the test
// writes the rows a pick would leave (the folder row and the chat's and
// project's link to it) between two starts, the way the next start of a user
// who picked that folder finds them.
import assert from "node:assert/strict";
import { mkdirSync, renameSync, rmSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";

import {
  By,
  CONDITION_WAIT_MS,
  Key,
  button,
  located,
  makeProfile,
  seedWorkspaceWithKey,
  startApp,
} from "./harness.mjs";
import { Database, databasePath, selectRows } from "./profile.mjs";
import { isCompletion, openaiFinish, openaiStream, openaiText, startProviderServer } from "./provider_server_node.mjs";

const key = "sk-e2e-project-files-5c2e";
const dirId = "0195e900-2222-7abc-8def-0123456789ab";
const notesText = "The launch code is swordfish-7731.";
const styleText = "Answer in exactly three words.";

// A folder under the profile's home, where the page may read files.
function makeProjectFolder(profile) {
  const folder = path.join(profile.home, "work", "rocket");
  mkdirSync(path.join(folder, "src"), { recursive: true });
  mkdirSync(path.join(folder, "docs"), { recursive: true });
  writeFileSync(path.join(folder, "src", "notes.md"), `${notesText}\n`);
  writeFileSync(path.join(folder, "src", "main.ts"), "export const main = () => 0;\n");
  writeFileSync(path.join(folder, "docs", "style.md"), `${styleText}\n`);
  return folder;
}

// What binding the shown chat to the folder writes.
function bindFolder(profile, folder) {
  const db = new Database(databasePath(profile), { fileMustExist: true });
  try {
    db.prepare("INSERT INTO project_dirs (id, path, created_at) VALUES (?, ?, datetime('now'))").run(dirId, folder);
    db.prepare("UPDATE chats SET project_dir_id = ?, updated_at = datetime('now')").run(dirId);
    db.prepare("UPDATE projects SET project_dir_id = ?, updated_at = datetime('now') WHERE project_dir_id IS NULL").run(dirId);
  } finally {
    db.close();
  }
}

describe("project files", () => {
  const profile = makeProfile();
  let server;
  before(async () => {
    server = await startProviderServer();
  });
  after(async () => {
    await server?.close();
    profile.remove();
  });

  // Types a query into the open file search and picks the first match, once
  // the list shows that query's answer, whose only file is `name`: an earlier
  // keystroke's list may hold the same file among others.
  async function pickFile(app, query, name) {
    const search = await app.session.wait(located(By.css("#file-search")), CONDITION_WAIT_MS);
    await app.waitForText("Attach File");
    await search.sendKeys(query);
    await app.session.wait(
      () =>
        app.session.executeScript(
          `const options = [...document.querySelectorAll("#file-listbox [role=option] div:first-child")];
           return document.getElementById("file-search").value === arguments[0] &&
             options.length === 1 && options[0].textContent === arguments[1];`,
          query,
          name,
        ),
      CONDITION_WAIT_MS,
    );
    await search.sendKeys(Key.ENTER);
    await app.waitUntilGone("#file-search", CONDITION_WAIT_MS);
  }

  it("indexes the chat's folder, attaches files through @@ in both fields and sends their text", async () => {
    const folder = makeProjectFolder(profile);
    const env = { VEMORA_OPENAI_BASE_URL: server.baseUrl };
    // The first start seeds the chat that the folder is bound to; the ready
    // signal comes with the first screen, before the seed is written.
    await seedWorkspaceWithKey(profile, key, env);
    bindFolder(profile, folder);

    const app = await startApp({ profile, env });
    try {
      const { session } = app;
      // Showing the chat indexes its folder on the host. The start's focus
      // events start overlapping runs, and one may wait out another's lock.
      await session.wait(
        () => selectRows(profile, "SELECT path FROM project_dirs_files WHERE project_dir_id = ? AND is_dir = 0", dirId).length === 3,
        CONDITION_WAIT_MS,
      );
      assert.deepEqual(
        selectRows(profile, "SELECT path FROM project_dirs_files WHERE project_dir_id = ? AND is_dir = 0 ORDER BY path", dirId).map((row) => row.path),
        ["docs/style.md", "src/main.ts", "src/notes.md"],
      );
      const input = await session.wait(located(By.css('textarea[placeholder="Type your message here..."]')), CONDITION_WAIT_MS);

      // Edit Chat shows the folder; "@@" in its system message attaches a file to the chat.
      await session.findElement(By.css('button[title="Edit Chat"]')).click();
      await app.waitForText("Edit Chat");
      await app.waitForText(folder);
      await session.findElement(button("Change"));
      await app.waitForText("(You can use @@ to attach files)");
      const systemField = await session.findElement(By.css('textarea[placeholder="Enter system message for the AI"]'));
      await systemField.sendKeys(" Follow @@");
      await pickFile(app, "style", "style.md");
      await app.waitForText("Edit Chat");
      await session.findElement(By.css('button[title="Remove docs/style.md"]'));
      // The dialog hides while the search shows and comes back with its
      // fields kept, in elements that may be new: read the field in the page.
      const systemMessage = await session.executeScript(`return document.getElementById("chat-system-message").value;`);
      assert.match(systemMessage, /Follow style\.md$/);
      await session.findElement(button("Save changes")).click();
      await app.waitForText("Chat updated successfully");
      // Saving a chat with a folder indexes that folder again.
      await app.waitForText("Indexing has been completed");
      await app.waitUntilGone(".dialog-overlay");
      await session.wait(() => selectRows(profile, "SELECT absolute_path FROM chat_attachments").length === 1, CONDITION_WAIT_MS);
      assert.deepEqual(selectRows(profile, "SELECT absolute_path FROM chat_attachments"), [
        { absolute_path: path.join(folder, "docs", "style.md") },
      ]);

      // "@@" at the end of the chat input opens the search; the pick becomes a chip.
      await input.sendKeys("Read @@");
      await pickFile(app, "notes", "notes.md");
      const chip = await session.findElement(By.css('button[title="Remove src/notes.md"]'));
      assert.equal(await chip.findElement(By.xpath("..")).getAttribute("title"), "src/notes.md");
      assert.equal(await input.getAttribute("value"), "Read notes.md");

      server.reply({ match: isCompletion, body: openaiStream([openaiText("Swordfish, noted, done."), openaiFinish("stop")]) });
      await input.sendKeys(" please", Key.ENTER);
      await app.waitForText("Swordfish, noted, done.");
      const sent = server.requests.filter(isCompletion).at(-1).json.messages;
      assert.equal(sent[0].role, "system");
      assert.ok(sent[0].content.includes(styleText), sent[0].content);
      const question = sent.at(-1);
      assert.equal(question.role, "user");
      assert.ok(question.content.startsWith("Read notes.md please"), question.content);
      assert.ok(question.content.includes(notesText), question.content);
      assert.equal((await session.findElements(By.css('button[title="Remove src/notes.md"]'))).length, 0);
      assert.deepEqual(selectRows(profile, "SELECT name, absolute_path FROM message_attachments"), [
        { name: "notes.md", absolute_path: path.join(folder, "src", "notes.md") },
      ]);

      // A picked file deleted before the send: the send is refused with its
      // path, and nothing is stored.
      await input.sendKeys("Run @@");
      await pickFile(app, "main", "main.ts");
      rmSync(path.join(folder, "src", "main.ts"));
      await input.sendKeys(Key.ENTER);
      await app.waitForText("Error: src/main.ts does not exist");
      await app.waitUntilGone('button[title="Remove src/main.ts"]');
      assert.equal(selectRows(profile, "SELECT id FROM message_attachments").length, 1);
      assert.equal(server.requests.filter(isCompletion).length, 1);

      // The folder moved away: the next regain of the focus reports it.
      renameSync(folder, `${folder}-moved`);
      await session.executeScript(`window.dispatchEvent(new Event("focus"));`);
      await app.waitForText(`Indexing Error: Provided path is not a valid directory: ${folder}`);
    } finally {
      await app.invoke("plugin:credentials|set", { provider: "openai", key: "" }).catch(() => {});
      await app.quit();
    }
    assert.ok(!app.stderr().includes(key));
  });
});
