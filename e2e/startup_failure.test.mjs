// Start-up that cannot reach its event loop ends the process with status 101
// and says why on standard error, leaving the user's files as they were.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { createRequire } from "node:module";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { describe, it } from "node:test";

import { appBinary, makeProfile, profileEnv } from "./harness.mjs";
import { configDir, databasePath } from "./profile.mjs";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const Database = createRequire(path.join(root, "ui", "package.json"))("better-sqlite3");

function runApp(profile, env = {}) {
  return spawnSync(appBinary, [], { env: { ...profileEnv(profile), ...env }, encoding: "utf8", timeout: 20_000 });
}

describe("start-up failures", () => {
  it("a configuration folder that cannot be created", () => {
    const profile = makeProfile();
    try {
      const blocker = path.join(profile.dir, "not-a-folder");
      writeFileSync(blocker, "x");
      const run = runApp(profile, { XDG_CONFIG_HOME: blocker });
      assert.equal(run.status, 101);
      assert.match(run.stderr, /failed to initialize plugin `sql`: Couldn't create app config dir/);
    } finally {
      profile.remove();
    }
  });

  it("a database file that is not SQLite is refused and left untouched", () => {
    const profile = makeProfile();
    try {
      mkdirSync(configDir(profile), { recursive: true });
      const text = "these are somebody's notes, not a database\n".repeat(4);
      writeFileSync(databasePath(profile), text);
      const run = runApp(profile);
      assert.equal(run.status, 101);
      assert.match(run.stderr, /failed to initialize plugin `sql`: .*file is not a database/);
      assert.equal(readFileSync(databasePath(profile), "utf8"), text);
    } finally {
      profile.remove();
    }
  });

  it("a database whose recorded migration differs from ours is refused", () => {
    const profile = makeProfile();
    try {
      mkdirSync(configDir(profile), { recursive: true });
      const db = new Database(databasePath(profile));
      db.exec(`CREATE TABLE schema_migrations (version BIGINT PRIMARY KEY, description TEXT NOT NULL,
                 installed_on TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, success BOOLEAN NOT NULL,
                 checksum BLOB NOT NULL, execution_time BIGINT NOT NULL);
               INSERT INTO schema_migrations (version, description, success, checksum, execution_time)
                 VALUES (1, 'Initialize DB structure', 1, x'00', 0);`);
      db.close();
      const run = runApp(profile);
      assert.equal(run.status, 101);
      assert.match(run.stderr, /failed to initialize plugin `sql`: .*migration 1 was previously applied but has been modified/);
    } finally {
      profile.remove();
    }
  });
});
