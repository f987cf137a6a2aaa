// The page's SQL on the real app cannot change how the database file is
// stored or where SQLite writes, whatever script runs in the page: such a
// pragma is refused, and the next start still shows the workspace.
import assert from "node:assert/strict";
import { mkdirSync, readdirSync } from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";

import { makeProfile, startApp } from "./harness.mjs";
import { SCHEMA_TABLES, inspectDatabase, selectRows } from "./profile.mjs";

const db = "sqlite:vemora_chat.db";
const refused = "not authorized: the page's SQL may not attach, detach or write other database files";

describe("the page's SQL and the database's storage", () => {
  const profile = makeProfile();
  const elsewhere = path.join(profile.dir, "elsewhere");
  let app;
  before(async () => {
    mkdirSync(elsewhere);
    app = await startApp({ profile });
    await app.waitForText("Welcome to Vemora Chat");
  });
  after(async () => {
    await app?.quit();
    profile.remove();
  });

  const pragmas = [
    ["a writable schema and an edit of it",
      "PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = 'CREATE TABLE projects (broken' WHERE name = 'projects'"],
    ["temporary files in another folder", `PRAGMA temp_store_directory = '${elsewhere}'`],
    ["no rollback journal", "PRAGMA journal_mode = OFF"],
    ["writes that skip the disk's flush", "PRAGMA synchronous = OFF"],
    ["a changed schema version", "PRAGMA schema_version = 1"],
  ];
  for (const [what, query] of pragmas) {
    it(`refuses ${what}`, async () => {
      assert.deepEqual(await app.invoke("plugin:sql|execute", { db, query, values: [] }), { ok: false, error: refused });
    });
  }

  it("still answers the page's reads of the schema", async () => {
    const answer = await app.invoke("plugin:sql|select", {
      db, query: "SELECT count(*) AS n FROM pragma_table_info('projects')", values: [],
    });
    assert.equal(answer.ok, true, JSON.stringify(answer));
    assert.ok(answer.value[0].n > 0);
  });

  it("leaves the workspace to the next start, with no file written elsewhere", async () => {
    // A sort bigger than SQLite's cache spills to temporary files.
    const sorted = await app.invoke("plugin:sql|select", {
      db, values: [],
      query: `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200000)
              SELECT count(*) AS n FROM (SELECT hex(randomblob(64)) AS h FROM n ORDER BY h)`,
    });
    assert.equal(sorted.ok, true, JSON.stringify(sorted));
    await app.quit();
    assert.deepEqual(readdirSync(elsewhere), []);
    assert.deepEqual(selectRows(profile, "PRAGMA quick_check"), [{ quick_check: "ok" }]);
    assert.deepEqual(inspectDatabase(profile).tables, SCHEMA_TABLES);

    app = await startApp({ profile });
    await app.waitForText("Welcome to Vemora Chat");
    const names = await app.session.executeScript(
      `return [...document.querySelectorAll("[data-project-id], [data-chat-id]")].map((row) => row.textContent);`,
    );
    assert.ok(names.some((text) => text.includes("VemoraChat")), names.join(", "));
  });
});
