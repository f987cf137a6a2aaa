// Start-up of the real app on a clean profile and on a used one.
import assert from "node:assert/strict";
import { existsSync, statSync } from "node:fs";
import { after, before, describe, it } from "node:test";

import { makeProfile, startApp } from "./harness.mjs";
import { SCHEMA_INDEXES, SCHEMA_TABLES, configDir, databasePath, indexBaseDir, inspectDatabase } from "./profile.mjs";

describe("start-up", () => {
  const profile = makeProfile();
  let first;
  let second;

  // Runs one start to its ready signal and records what it left behind.
  // The page's script runs after ready; its result is kept as `page`.
  async function start(script) {
    const app = await startApp({ profile });
    try {
      await app.waitUntilReady();
      const url = await app.session.getCurrentUrl();
      const page = await app.session.executeScript(script);
      await app.quit();
      return { url, page, stderr: app.stderr(), database: inspectDatabase(profile) };
    } finally {
      await app.quit();
    }
  }

  before(async () => {
    first = await start(`localStorage.setItem("vc-e2e", "kept"); return null;`);
    second = await start(`return localStorage.getItem("vc-e2e");`);
  });
  after(() => profile.remove());

  it("shows the embedded page on the app's own origin", () => {
    assert.equal(first.url, "app://localhost/");
  });

  it("creates the configuration folder and a migrated database on a clean profile", () => {
    assert.ok(statSync(configDir(profile)).isDirectory());
    assert.ok(existsSync(databasePath(profile)));
    assert.deepEqual(first.database.tables, SCHEMA_TABLES);
    assert.deepEqual(first.database.indexes.filter((name) => SCHEMA_INDEXES.includes(name)), SCHEMA_INDEXES);
    assert.equal(first.database.bookkeeping.length, 1);
    assert.equal(first.database.migrations.length, 1);
    const [migration] = first.database.migrations;
    assert.equal(migration.version, 1);
    assert.equal(migration.description, "Initialize DB structure");
    assert.ok(migration.success === 1 || migration.success === "true" || migration.success === true);
  });

  it("creates the index base folder and says so on standard error", () => {
    assert.ok(statSync(indexBaseDir(profile)).isDirectory());
    assert.match(first.stderr, new RegExp(`Created base index directory: ${indexBaseDir(profile).replace(/[.*+?^${}()|[\]\\]/g, "\\$&")}`));
  });

  it("keeps the page's web storage between starts", () => {
    assert.equal(second.page, "kept");
  });

  it("applies nothing and logs nothing for the setup step on the second start", () => {
    assert.deepEqual(second.database.migrations, first.database.migrations);
    assert.doesNotMatch(second.stderr, /base index directory/);
  });
});
