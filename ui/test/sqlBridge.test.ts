// The page's test adapter must follow the bridge's rules exactly, or every
// statement test above it proves nothing about the real host. The rules are
// the table of cases that the host's SQL plugin tests run as well.
import { afterEach, describe, expect, test } from "vitest";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { SqlBridge } from "./sqlBridge";
import { splitStatements } from "./sqlStatements";
import type { SqlRow, SqlValue } from "../platform/sql";

interface BridgeCase {
  name: string;
  execute: string;
  values: SqlValue[];
  result?: { rowsAffected: number; lastInsertId: number };
  error?: string;
  stored: { column: string; rows: [string, unknown][] };
  select: { query: string; values: SqlValue[]; rows: SqlRow[] };
}

const casesFile = join(
  dirname(fileURLToPath(import.meta.url)),
  "../../src/platform/plugins/sql/bridge_cases.json",
);
const shared = JSON.parse(readFileSync(casesFile, "utf8")) as { setup: string; cases: BridgeCase[] };

const db = "sqlite:vemora_chat.db";
let dirs: string[] = [];

function bridgeHolding(schema?: string): SqlBridge {
  const dir = mkdtempSync(join(tmpdir(), "vemora-bridge-"));
  dirs.push(dir);
  return new SqlBridge(join(dir, "vemora_chat.db"), { schema, preload: [db] });
}

afterEach(() => {
  for (const dir of dirs) rmSync(dir, { recursive: true, force: true });
  dirs = [];
});

describe("shared bridge cases", () => {
  test.each(shared.cases.map((c) => [c.name, c] as const))("%s", (_name, c) => {
    const bridge = bridgeHolding(shared.setup);
    const run = () => bridge.handle("plugin:sql|execute", { db, query: c.execute, values: c.values });
    if (c.error !== undefined) {
      expect(run).toThrow(c.error);
    } else {
      const result = run();
      if (c.result) expect(result).toEqual(c.result);
    }
    const stored = bridge.handle("plugin:sql|select", {
      db,
      query: `SELECT typeof(${c.stored.column}) AS class, ${c.stored.column} AS value FROM t ORDER BY rowid`,
      values: [],
    }) as { class: string; value: unknown }[];
    expect(stored.map((row) => [row.class, row.value])).toEqual(c.stored.rows);
    expect(bridge.handle("plugin:sql|select", { db, query: c.select.query, values: c.select.values })).toEqual(
      c.select.rows,
    );
    bridge.closeAll();
  });
});

describe("adapter", () => {
  test("a statement naming a value the list lacks is refused", () => {
    const bridge = bridgeHolding();
    expect(() => bridge.handle("plugin:sql|select", { db, query: "SELECT $2 AS x", values: ["one"] })).toThrow();
    bridge.closeAll();
  });

  test("the app's schema enforces foreign keys", () => {
    const bridge = bridgeHolding();
    expect(() =>
      bridge.handle("plugin:sql|execute", {
        db,
        query:
          "INSERT INTO chats (id, project_id, name, system_message, created_at, updated_at) VALUES ('c', 'missing', 'n', '', 'now', 'now')",
        values: [],
      }),
    ).toThrow("FOREIGN KEY constraint failed");
    bridge.closeAll();
  });

  test("a database that was not loaded is refused", () => {
    const bridge = bridgeHolding();
    expect(() => bridge.handle("plugin:sql|select", { db: "sqlite:other.db", query: "SELECT 1" })).toThrow(/not loaded/);
    expect(bridge.handle("plugin:sql|load", { db: "sqlite:other.db" })).toBe("sqlite:other.db");
    bridge.closeAll();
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
});
