// The page's invoke channel on the real app: the SQL bridge, the access
// check, the refusals the page receives and the text it can store.
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";

import { PAGE_CALL, startApp } from "./harness.mjs";

describe("invoke channel", () => {
  let app;
  before(async () => {
    app = await startApp();
    await app.waitUntilReady();
  });
  after(async () => {
    await app.quit();
    app.profile.remove();
  });

  it("lets the page select through the SQL bridge", async () => {
    const db = "sqlite:vemora_chat.db";
    assert.deepEqual(await app.invoke("plugin:sql|load", { db }), { ok: true, value: db });
    const answer = await app.invoke("plugin:sql|select", {
      db,
      query: "SELECT name FROM sqlite_master WHERE type = 'index' AND name = $1",
      values: ["idx_files_filename"],
    });
    assert.deepEqual(answer, { ok: true, value: [{ name: "idx_files_filename" }] });
  });

  const refusals = [
    ["a plugin command without a grant", "plugin:fs|write_file", { path: "/tmp/x", data: [] },
      /^Command plugin:fs\|write_file not allowed by ACL$/],
    ["a read outside the home folder", "plugin:fs|read_text_file", { path: "/etc/hostname" },
      /^forbidden path: \/etc\/hostname/],
    ["an unknown command", "nope", {}, /^Command nope not found$/],
    ["a command name in the wrong letter case", "Index_files", { id: "x", pathStr: "/" },
      /^Command Index_files not found$/],
  ];
  for (const [what, cmd, args, error] of refusals) {
    it(`refuses ${what}`, async () => {
      const answer = await app.invoke(cmd, args);
      assert.equal(answer.ok, false);
      assert.match(answer.error, error);
    });
  }

  // A frame in the page shares the page's origin and sees the same channel,
  // but not the key the host gave the main frame alone: a call through the
  // frame's own channel, or through the main frame's reached from it, is
  // refused. (The page's content policy lets no script run inside a frame,
  // and a srcdoc frame never loads, its address not being the app's.)
  const frames = [
    ["its own channel", "frame.contentWindow"],
    ["the main frame's channel", "frame.contentWindow.parent"],
  ];
  for (const [what, owner] of frames) {
    it(`refuses a call from an about:blank frame through ${what}, and the page's own calls still work`, async () => {
      const secret = path.join(app.profile.home, "secret.txt");
      writeFileSync(secret, "the secret");
      const answer = await app.session.executeAsyncScript(
        `const done = arguments[arguments.length - 1];
         const frame = document.createElement("iframe");
         document.body.append(frame);
         ${owner}.webkit.messageHandlers.invoke
           .postMessage({cmd: "plugin:fs|read_text_file", args: {path: arguments[0]}})
           .then(done, (error) => done("rejected: " + error));`,
        secret,
      );
      assert.deepEqual(JSON.parse(answer), {
        ok: false,
        error: "invoke is only accepted from the main frame of the app's own page",
      });
      assert.deepEqual(await app.invoke("plugin:fs|read_text_file", { path: secret }), { ok: true, value: "the secret" });
    });
  }

  // Text the page can hold, written through the SQL bridge and read back. A
  // lone UTF-16 surrogate has no UTF-8 form: it is kept as U+FFFD instead of
  // failing the whole write. Each case is a pair of expressions in the page.
  const texts = [
    ["a NUL inside", String.raw`"before\u0000after"`, String.raw`"before\u0000after"`],
    ["text that reads as SQL", `"'); DROP TABLE projects; --"`, `"'); DROP TABLE projects; --"`],
    ["a megabyte", `"x".repeat(1 << 20)`, `"x".repeat(1 << 20)`],
    ["a lone high surrogate", String.raw`"cut \uD83D"`, String.raw`"cut \uFFFD"`],
    ["a lone low surrogate", String.raw`"\uDE00 then"`, String.raw`"\uFFFD then"`],
    ["a high surrogate before a pair", String.raw`"\uD83D\uD83D\uDE00"`, String.raw`"\uFFFD\uD83D\uDE00"`],
  ];
  for (const [what, written, read] of texts) {
    it(`keeps ${what}`, async () => {
      const seen = await app.session.executeAsyncScript(`const done = arguments[arguments.length - 1];
        const call = ${PAGE_CALL};
        const db = "sqlite:vemora_chat.db";
        const id = "bridge-value-" + Math.random();
        (async () => {
          const written = await call("plugin:sql|execute", {db, values: [id, ${written}],
            query: "INSERT INTO projects (id, name, created_at, updated_at) VALUES ($1, $2, datetime('now'), datetime('now'))"});
          if (!written.ok) return {written};
          const rows = await call("plugin:sql|select", {db, query: "SELECT name FROM projects WHERE id = $1", values: [id]});
          const name = rows.value[0].name, expected = ${read};
          return name === expected ? "same" : {length: name.length, expected: expected.length, start: name.slice(0, 40)};
        })().then(done, (error) => done({thrown: String(error)}));`);
      assert.equal(seen, "same", JSON.stringify(seen));
    });
  }
});
