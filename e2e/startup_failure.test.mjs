// Start-up that cannot reach its event loop ends the process with status 101
// and says why on standard error, leaving the user's files as they were. A
// database it cannot open is also told in a dialog of its own, naming the
// file and the reason, which the process waits on before it ends.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { once } from "node:events";
import { copyFileSync, mkdirSync, readFileSync, statSync, truncateSync, writeFileSync } from "node:fs";
import path from "node:path";
import { describe, it } from "node:test";

import { CONDITION_WAIT_MS, appBinary, makeProfile, profileEnv, root } from "./harness.mjs";
import { Database, configDir, databasePath } from "./profile.mjs";

const readAlert = path.join(root, "e2e", "read_alert.py");

// Runs the app as the test harness does (automation on) and reads the notice
// it shows through the accessibility bus, pressing its button. The app is
// killed should no notice come; it is then not the app this test expects.
async function runApp(profile, env = {}) {
  const app = spawn(appBinary, ["--automation"], {
    env: { ...profileEnv(profile), ...env },
    stdio: ["ignore", "ignore", "pipe"],
  });
  let stderr = "";
  app.stderr.setEncoding("utf8").on("data", (text) => (stderr += text));
  const ended = once(app, "exit");
  const reader = spawn("/usr/bin/python3", [readAlert, String(app.pid), String(CONDITION_WAIT_MS / 1000)], {
    stdio: ["ignore", "pipe", "inherit"],
  });
  let output = "";
  reader.stdout.setEncoding("utf8").on("data", (text) => (output += text));
  const [readerStatus] = await once(reader, "exit");
  if (readerStatus !== 0) app.kill("SIGKILL");
  const [status] = await ended;
  const notice = JSON.parse(output);
  return { status, stderr, notice };
}

function assertNotice(notice, file, reason) {
  assert.equal(notice.error, undefined, notice.error);
  const [headline, details] = notice.texts;
  assert.equal(headline, "Vemora Chat cannot open its database");
  assert.ok(details.includes(file), details);
  assert.match(details, reason);
  assert.match(details, /The file was left as it is\./);
  assert.deepEqual(notice.buttons, ["Close"]);
}

describe("start-up failures", () => {
  it("a configuration folder that cannot be created", async () => {
    const profile = makeProfile();
    try {
      const blocker = path.join(profile.dir, "not-a-folder");
      writeFileSync(blocker, "x");
      const run = await runApp(profile, { XDG_CONFIG_HOME: blocker });
      assert.equal(run.status, 101);
      assert.match(run.stderr, /failed to initialize plugin `sql`: Couldn't create app config dir/);
      assertNotice(run.notice, path.join(blocker, "com.vemora.chat", "vemora_chat.db"), /Couldn't create app config dir/);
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
      name: "a damaged schema",
      prepare: (file) => {
        const db = new Database(file);
        db.unsafeMode(true);
        db.exec(`CREATE TABLE projects (id TEXT PRIMARY KEY); PRAGMA writable_schema = ON;
          UPDATE sqlite_master SET sql = 'CREATE TABLE projects (broken' WHERE name = 'projects';`);
        db.close();
      },
      refusal: /malformed database schema \(projects\)/,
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
    it(`refuses ${name}, says so and leaves it untouched`, async () => {
      const profile = makeProfile();
      let release;
      try {
        mkdirSync(configDir(profile), { recursive: true });
        prepare(databasePath(profile));
        const before = readFileSync(databasePath(profile));
        // Taken only now: closing any descriptor of the file in this process,
        // as reading it does, gives up the process's locks on it.
        release = hold?.(databasePath(profile));
        const run = await runApp(profile);
        assert.equal(run.status, 101, run.stderr);
        assert.match(run.stderr, /failed to initialize plugin `sql`: sqlite:vemora_chat\.db: /);
        assert.match(run.stderr, refusal);
        assertNotice(run.notice, databasePath(profile), refusal);
        assert.deepEqual(readFileSync(databasePath(profile)), before);
      } finally {
        release?.();
        profile.remove();
      }
    });
  }

  // The engine loads the extension that takes large answers from beside the
  // executable; without it a long history could never reach the page.
  it("an executable without its page extension beside it", async () => {
    const profile = makeProfile();
    try {
      const alone = path.join(profile.dir, "vemora-chat");
      copyFileSync(appBinary, alone);
      const app = spawn(alone, ["--automation"], { env: profileEnv(profile), stdio: ["ignore", "ignore", "pipe"] });
      let stderr = "";
      app.stderr.setEncoding("utf8").on("data", (text) => (stderr += text));
      const [status] = await once(app, "exit");
      assert.equal(status, 101, stderr);
      assert.match(stderr, new RegExp(`the page's extension is missing: ${path.join(profile.dir, "page-extension")} is not a folder`));
    } finally {
      profile.remove();
    }
  });
});
