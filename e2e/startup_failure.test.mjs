// Start-up that cannot reach its event loop ends the process with status 101
// and says why on standard error, leaving the user's files as they were.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdirSync, readFileSync, statSync, truncateSync, writeFileSync } from "node:fs";
import path from "node:path";
import { describe, it } from "node:test";

import { appBinary, makeProfile, profileEnv } from "./harness.mjs";
import { Database, configDir, databasePath } from "./profile.mjs";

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

  // A database this build cannot take as its own stops the start before the
  // page can read or seed it, and keeps every byte of the file.
  const bookkeeping = `CREATE TABLE schema_migrations (version BIGINT PRIMARY KEY, description TEXT NOT NULL,
                         installed_on TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, success BOOLEAN NOT NULL,
                         checksum BLOB NOT NULL, execution_time BIGINT NOT NULL);`;
  const withSql = (sql) => (file) => {
    const db = new Database(file);
    db.exec(sql);
    db.close();
  };
  const refusedDatabases = [
    {
      name: "a file that is not SQLite",
      prepare: (file) => writeFileSync(file, "these are somebody's notes, not a database\n".repeat(4)),
      refusal: /file is not a database/,
    },
    {
      name: "a recorded migration that differs from ours",
      prepare: withSql(`${bookkeeping}
        INSERT INTO schema_migrations (version, description, success, checksum, execution_time)
          VALUES (1, 'Initialize DB structure', 1, x'00', 0);`),
      refusal: /migration 1 was previously applied but has been modified/,
    },
    {
      name: "a migration of a newer version",
      prepare: withSql(`${bookkeeping}
        INSERT INTO schema_migrations (version, description, success, checksum, execution_time)
          VALUES (2, 'A later schema', 1, x'00', 0);`),
      refusal: /migration 2 was previously applied but is missing from the known migrations/,
    },
    {
      name: "a migration that did not finish",
      prepare: withSql(`${bookkeeping}
        INSERT INTO schema_migrations (version, description, success, checksum, execution_time)
          VALUES (1, 'Initialize DB structure', 0, x'00', 0);`),
      refusal: /migration 1 is recorded as unsuccessful; the database is partially migrated/,
    },
    {
      name: "a file cut off in the middle of a page",
      prepare: (file) => {
        withSql(`CREATE TABLE notes (body TEXT);
          WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50)
          INSERT INTO notes SELECT hex(randomblob(400)) FROM n;`)(file);
        truncateSync(file, statSync(file).size - 1500);
      },
      refusal: /database disk image is malformed/,
    },
    {
      name: "a database another process holds locked",
      prepare: withSql("CREATE TABLE notes (body TEXT);"),
      hold: (file) => {
        const holder = new Database(file);
        holder.exec("BEGIN EXCLUSIVE; INSERT INTO notes VALUES ('being written');");
        return () => holder.close();
      },
      refusal: /database is locked/,
    },
  ];

  for (const { name, prepare, hold, refusal } of refusedDatabases) {
    it(`refuses ${name} and leaves it untouched`, () => {
      const profile = makeProfile();
      let release;
      try {
        mkdirSync(configDir(profile), { recursive: true });
        prepare(databasePath(profile));
        const before = readFileSync(databasePath(profile));
        // Taken only now: closing any descriptor of the file in this process,
        // as reading it does, gives up the process's locks on it.
        release = hold?.(databasePath(profile));
        const run = runApp(profile);
        assert.equal(run.status, 101, run.stderr);
        assert.match(run.stderr, /failed to initialize plugin `sql`: sqlite:vemora_chat\.db: /);
        assert.match(run.stderr, refusal);
        assert.deepEqual(readFileSync(databasePath(profile)), before);
      } finally {
        release?.();
        profile.remove();
      }
    });
  }
});
