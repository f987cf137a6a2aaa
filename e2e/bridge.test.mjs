// The page's invoke channel on the real app: the SQL bridge, the access
// check and the refusals the page receives.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";

import { startApp } from "./harness.mjs";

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
});
