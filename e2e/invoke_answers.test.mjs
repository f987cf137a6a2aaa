// What the page receives through the invoke channel on the real app: answers
// in the key order the host wrote, a file's bytes while another call goes on,
// large answers handed over through shared memory, and the refusal of a file
// too large to answer.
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

  // A large answer goes through memory the host shares with the page's
  // process; what the page sees must be what a small answer would give.
  const largeRows = `
    const query = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 30000) " +
      "SELECT i AS id, printf('%d, \\"quoted\\" ], [ {', i) || $1 AS text, NULL AS gone FROM n";
    const rows = await call("plugin:sql|select", {db: "sqlite:vemora_chat.db", query, values: ["é—😀\\n\\u0001".repeat(150)]});
    if (!rows.ok) return rows;
    return {
      keys: Object.keys(rows),
      ids: rows.value.every((row, i) => row.id === i + 1) && rows.value.length,
      columns: Object.keys(rows.value[29999]),
      text: rows.value[41].text,
    };`;
  const expectedRows = {
    keys: ["ok", "value"],
    ids: 30000,
    columns: ["id", "text", "gone"],
    text: `42, "quoted" ], [ {${"é—😀\n\u0001".repeat(150)}`,
  };

  it("hands a large answer over whole, in the host's key order, and an error as large", async () => {
    assert.deepEqual(await app.session.executeAsyncScript(pageScript(largeRows)), expectedRows);
    const longPath = path.join(app.profile.home, "x".repeat(100_000));
    const failed = await app.invoke("plugin:fs|read_text_file", { path: longPath });
    assert.equal(failed.ok, false);
    assert.ok(failed.error.includes(longPath), failed.error.slice(0, 200));
  });

  it("keeps the hand-over away from the page's scripts and frames, and gives it to a reloaded page", async () => {
    const seen = await app.session.executeAsyncScript(
      pageScript(`
        const frame = document.createElement("iframe");
        document.body.append(frame);
        const inFrame = typeof frame.contentWindow.__VEMORA_TAKE_ANSWER__;
        frame.remove();
        return {inPage: typeof window.__VEMORA_TAKE_ANSWER__, inFrame};`),
    );
    assert.deepEqual(seen, { inPage: "undefined", inFrame: "undefined" });
    await app.session.navigate().refresh();
    await app.waitUntilReady();
    assert.deepEqual(await app.session.executeAsyncScript(pageScript(largeRows)), expectedRows);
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
