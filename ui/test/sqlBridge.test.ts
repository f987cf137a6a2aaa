// The page's test adapter must follow the bridge's rules exactly, or every
// statement test above it proves nothing about the real host.
import { afterEach, beforeEach, describe, expect, test } from "vitest";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { SqlBridge } from "./sqlBridge";
import { splitStatements } from "./sqlStatements";
import type { SqlValue } from "../platform/sql";

const db = "sqlite:vemora_chat.db";
let dir: string;
let bridge: SqlBridge;

beforeEach(() => {
  dir = mkdtempSync(join(tmpdir(), "vemora-bridge-"));
  bridge = new SqlBridge(join(dir, "vemora_chat.db"));
  bridge.handle("plugin:sql|load", { db });
  bridge.handle("plugin:sql|execute", {
    db,
    query: "CREATE TABLE kinds (id TEXT PRIMARY KEY, flag BOOLEAN, n INTEGER, r REAL, t TEXT, any_value)",
  });
});

afterEach(() => {
  bridge.closeAll();
  rmSync(dir, { recursive: true, force: true });
});

const select = (query: string, values: SqlValue[] = []) =>
  bridge.handle("plugin:sql|select", { db, query, values });
const execute = (query: string, values: SqlValue[] = []) =>
  bridge.handle("plugin:sql|execute", { db, query, values });

describe("binding", () => {
  test.each<[string, SqlValue, string, unknown]>([
    ["a boolean true binds as the text 'true'", true, "text", "true"],
    ["a boolean false binds as the text 'false'", false, "text", "false"],
    ["a text stays text", "abc", "text", "abc"],
    ["an integral number is REAL, kept as INTEGER by numeric affinity", 3, "integer", 3],
    ["a fraction stays REAL", 1.5, "real", 1.5],
    ["null binds as NULL", null, "null", null],
  ])("%s in a BOOLEAN column", (_name, value, storageClass, readBack) => {
    execute("INSERT INTO kinds (id, flag) VALUES ('k', $1)", [value]);
    expect(select("SELECT typeof(flag) AS class, flag FROM kinds")).toEqual([
      { class: storageClass, flag: readBack },
    ]);
  });

  test("a number in a column without affinity is stored as REAL", () => {
    execute("INSERT INTO kinds (id, any_value, t) VALUES ('k', $1, $1)", [7]);
    expect(select("SELECT typeof(any_value) AS class, t FROM kinds")).toEqual([{ class: "real", t: "7.0" }]);
  });

  test("SQL literals true and false are stored as integers", () => {
    execute("INSERT INTO kinds (id, flag, n) VALUES ('k', true, false)");
    expect(select("SELECT typeof(flag) AS class, flag, n FROM kinds")).toEqual([
      { class: "integer", flag: 1, n: 0 },
    ]);
  });

  test("$n takes the n-th value wherever it stands and however often", () => {
    execute("INSERT INTO kinds (id, t, n) VALUES ($2, $1, $3)", ["second", "first", 9]);
    expect(select("SELECT t FROM kinds WHERE id = $1 AND n = $2 AND t = $3", ["first", 9, "second"])).toEqual([
      { t: "second" },
    ]);
  });

  test("a statement naming a value the list lacks is refused", () => {
    expect(() => select("SELECT $2 AS x", ["only one"])).toThrow();
  });
});

describe("several statements", () => {
  test("share one values list", () => {
    execute("INSERT INTO kinds (id, t) VALUES ($1, $2); INSERT INTO kinds (id, t) VALUES ($1 || '-copy', $2);", [
      "a",
      "shared",
    ]);
    expect(select("SELECT id, t FROM kinds ORDER BY id")).toEqual([
      { id: "a", t: "shared" },
      { id: "a-copy", t: "shared" },
    ]);
  });

  test("run without a spanning transaction: a later failure keeps the earlier change", () => {
    expect(() => execute("INSERT INTO kinds (id) VALUES ($1); INSERT INTO kinds (id) VALUES ($1);", ["dup"])).toThrow(
      /UNIQUE/,
    );
    expect(select("SELECT id FROM kinds")).toEqual([{ id: "dup" }]);
  });

  test("report the rows affected by all of them", () => {
    expect(execute("INSERT INTO kinds (id) VALUES ('x'); INSERT INTO kinds (id) VALUES ('y');")).toEqual({
      rowsAffected: 2,
      lastInsertId: 2,
    });
  });
});

describe("select", () => {
  test("types values by storage class, not by declared type", () => {
    execute("INSERT INTO kinds (id, flag, n, r, t) VALUES ('a', 1, 2, 2.5, '3')");
    execute("INSERT INTO kinds (id, flag, n, r, t) VALUES ('b', $1, $2, $3, $4)", [true, "text in INTEGER", null, 4]);
    expect(select("SELECT flag, n, r, t FROM kinds ORDER BY id")).toEqual([
      { flag: 1, n: 2, r: 2.5, t: "3" },
      { flag: "true", n: "text in INTEGER", r: null, t: "4.0" },
    ]);
  });

  test("matching nothing gives an empty list", () => {
    expect(select("SELECT * FROM kinds WHERE id = $1", ["none"])).toEqual([]);
  });
});

test("the schema enforces foreign keys", () => {
  expect(() =>
    execute(
      "INSERT INTO chats (id, project_id, name, system_message, created_at, updated_at) VALUES ('c', 'missing', 'n', '', 'now', 'now')",
    ),
  ).toThrow(/FOREIGN KEY/);
});

test("an unloaded database is refused", () => {
  expect(() => bridge.handle("plugin:sql|select", { db: "sqlite:other.db", query: "SELECT 1" })).toThrow(
    /not loaded/,
  );
});

test.each<[string, string[]]>([
  ["SELECT 1; SELECT 2;", ["SELECT 1;", " SELECT 2;"]],
  ["INSERT INTO t VALUES ('a;b'); SELECT \"x;y\"", ["INSERT INTO t VALUES ('a;b');", ' SELECT "x;y"']],
  ["SELECT 'it''s;'; -- end; here\n", ["SELECT 'it''s;';"]],
  ["/* a; b */ SELECT 1", ["/* a; b */ SELECT 1"]],
  [";;", []],
])("splitStatements(%j)", (query, statements) => {
  expect(splitStatements(query)).toEqual(statements);
});
