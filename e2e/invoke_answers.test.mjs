// What the page receives through the invoke channel on the real app: answers
// in the key order the host wrote, a file's bytes while another call goes on,
// a large answer fetched once, a large list in parts, and the refusal of a file too large to answer.
import assert from "node:assert/strict";
import { createHash, randomFillSync } from "node:crypto";
import { closeSync, ftruncateSync, mkdirSync, openSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";

import { PAGE_CALL, root, startApp } from "./harness.mjs";

const everythingServer = path.join(root, "ui", "node_modules", "@modelcontextprotocol", "server-everything", "dist", "index.js");

// Posts one call from the page and parses the answer there, as the page's
// invoke() does; returns what the page's script sees.
const pageScript = (body) => `const done = arguments[arguments.length - 1];
  const call = ${PAGE_CALL};
  (async () => { ${body} })().then(done, (error) => done({thrown: String(error)}));`;

describe("invoke answers", () => {
  let app;
  before(async () => {
    app = await startApp();
    await app.waitUntilReady();
  });
  after(async () => {
    await app?.quit();
    app?.profile.remove();
  });

  it("keeps the host's key order in answers, a real tool server's listing included", async () => {
    const seen = await app.session.executeAsyncScript(
      pageScript(`
        const launched = await call("mcp_client_launch", {clientId: "order", command: arguments[0], args: [arguments[1], "stdio"]});
        if (!launched.ok) return {launched};
        const listed = await call("mcp_client_list_tools", {clientId: "order"});
        await call("mcp_client_remove", {clientId: "order"});
        const withSchema = listed.value.find((tool) => Object.keys(tool.inputSchema).includes("required"));
        return {
          answer: Object.keys(listed),
          tools: listed.value.map((tool) => Object.keys(tool).join(",")),
          schema: Object.keys(withSchema.inputSchema),
        };`),
      "/usr/bin/node",
      everythingServer,
    );
    assert.deepEqual(seen.answer, ["ok", "value"], JSON.stringify(seen));
    assert.ok(seen.tools.length > 0);
    for (const keys of seen.tools) assert.equal(keys, "description,inputSchema,name");
    assert.deepEqual(seen.schema, ["properties", "required", "type"]);
  });

  it("answers a 20 MB file's bytes, and a call made meanwhile does not wait for it", async () => {
    const dir = path.join(app.profile.home, "files");
    mkdirSync(dir, { recursive: true });
    const big = path.join(dir, "big.bin");
    const bytes = randomFillSync(Buffer.alloc(20 * 1024 * 1024));
    writeFileSync(big, bytes);
    writeFileSync(path.join(dir, "small.txt"), "small");
    const seen = await app.session.executeAsyncScript(
      pageScript(`
        const order = [];
        const read = call("plugin:fs|read_file", {path: arguments[0]}).then((answer) => (order.push("read_file"), answer));
        const other = call("plugin:fs|read_text_file", {path: arguments[1]}).then((answer) => (order.push("read_text_file"), answer));
        const [file, text] = await Promise.all([read, other]);
        if (!file.ok) return {file};
        const binary = atob(file.value);
        const decoded = new Uint8Array(binary.length);
        for (let i = 0; i < binary.length; i++) decoded[i] = binary.charCodeAt(i);
        const digest = await crypto.subtle.digest("SHA-256", decoded);
        return {order, text, length: decoded.length, sha256: [...new Uint8Array(digest)].map((b) => b.toString(16).padStart(2, "0")).join("")};`),
      big,
      path.join(dir, "small.txt"),
    );
    assert.deepEqual(seen.text, { ok: true, value: "small" }, JSON.stringify(seen).slice(0, 500));
    assert.equal(seen.length, bytes.length);
    assert.equal(seen.sha256, createHash("sha256").update(bytes).digest("hex"));
    assert.deepEqual(seen.order, ["read_text_file", "read_file"]);
  });

  it("gives a large answer to one fetch of the page's own, and nothing for a token it never gave", async () => {
    const seen = await app.session.executeAsyncScript(
      pageScript(`
        const reply = JSON.parse(await window.__VEMORA_INVOKE__({cmd: "plugin:sql|select",
          args: {db: "sqlite:vemora_chat.db", query: "SELECT $1 AS v", values: ["x".repeat(100000)]}}));
        const first = await fetch("/answers/" + reply.body);
        const answer = await first.json();
        const again = await fetch("/answers/" + reply.body);
        const guessed = await fetch("/answers/" + "0".repeat(64));
        return {keys: Object.keys(reply), length: answer.value[0].v.length, first: first.status, again: again.status, guessed: guessed.status};`),
    );
    assert.deepEqual(seen, { keys: ["body"], length: 100000, first: 200, again: 404, guessed: 404 });
  });

  it("gives a large list as parts, each a list of consecutive rows fetched once", async () => {
    const seen = await app.session.executeAsyncScript(
      pageScript(`
        const query = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 30000) " +
          "SELECT i AS id, printf('%d, \\"quoted\\" ], [ {', i) || $1 AS text, NULL AS gone FROM n";
        const reply = JSON.parse(await window.__VEMORA_INVOKE__({cmd: "plugin:sql|select",
          args: {db: "sqlite:vemora_chat.db", query, values: ["é—".repeat(150)]}}));
        const parts = [];
        for (const token of reply.parts) parts.push(await (await fetch("/answers/" + token)).json());
        const again = await fetch("/answers/" + reply.parts[0]);
        const rows = parts.flat();
        return {
          keys: Object.keys(reply),
          parts: parts.length,
          ids: rows.every((row, i) => row.id === i + 1) && rows.length,
          columns: Object.keys(rows[29999]),
          text: rows[41].text,
          again: again.status,
        };`),
    );
    assert.equal(seen.keys.join(), "parts");
    assert.ok(seen.parts >= 2, `${seen.parts} parts`);
    assert.equal(seen.ids, 30000);
    assert.deepEqual(seen.columns, ["id", "text", "gone"]);
    assert.equal(seen.text, `42, "quoted" ], [ {${"é—".repeat(150)}`);
    assert.equal(seen.again, 404);
  });

  it("refuses a file too large to answer", async () => {
    const huge = path.join(app.profile.home, "huge.bin");
    const fd = openSync(huge, "w");
    ftruncateSync(fd, 64 * 1024 * 1024 + 1);  // sparse
    closeSync(fd);
    const answer = await app.invoke("plugin:fs|read_file", { path: huge });
    assert.deepEqual(answer, {
      ok: false,
      error: `failed to read ${huge}: the file holds 67108865 bytes, more than the 67108864 bytes a read may return`,
    });
  });
});
