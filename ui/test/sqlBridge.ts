// The host's SQL plugin as the page's tests meet it: "plugin:sql|load",
// "select", "execute" and "close" served from a real SQLite file through
// better-sqlite3, with the bridge's rules for values:
//
//   - `$n` in the text takes the n-th element of `values`;
//   - a text binds as TEXT, a number as REAL, a boolean as the TEXT "true" or
//     "false", null as NULL;
//   - a text of several ";"-separated statements runs them in order, each
//     taking its `$n` from the same list, with no transaction around them;
//   - a selected value is typed by its storage class (INTEGER and REAL give a
//     number, TEXT a string, NULL null);
//   - ATTACH, DETACH and VACUUM INTO are refused (the host's authorizer);
//   - every failure rejects with the error's text.
import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import Database from "better-sqlite3";
import type { SqlRow, SqlValue } from "../platform/sql";
import { splitStatements } from "./sqlStatements";

const schemaPath = join(
  dirname(fileURLToPath(import.meta.url)),
  "../../schema/0001_initialize_db_structure.sql",
);

export const schemaText = readFileSync(schemaPath, "utf8");

type BoundValue = string | number | null;

const otherFilesRefused = "not authorized: the page's SQL may not attach, detach or write other database files";
// better-sqlite3 has no authorizer, so the statement's leading words decide.
const reachesOtherFiles = /^(?:\s|--[^\n]*(?:\n|$)|\/\*[\s\S]*?\*\/)*(?:ATTACH|DETACH|VACUUM\b[^;]*\bINTO)\b/i;

// better-sqlite3 binds a JS number with sqlite3_bind_double, which is the
// bridge's REAL rule; only booleans need translating.
function bindValue(value: SqlValue): BoundValue {
  if (typeof value === "boolean") return value ? "true" : "false";
  return value;
}

function namedValues(values: SqlValue[]): Record<string, BoundValue> {
  const named: Record<string, BoundValue> = {};
  values.forEach((value, index) => {
    named[String(index + 1)] = bindValue(value);
  });
  return named;
}

function storageClassValue(value: unknown): string | number | null {
  if (value === null || typeof value === "string" || typeof value === "number") return value;
  if (typeof value === "bigint") return Number(value);
  throw new Error(`unsupported value of type ${typeof value} in a selected row`);
}

function typedRow(row: Record<string, unknown>): SqlRow {
  const typed: SqlRow = {};
  for (const [column, value] of Object.entries(row)) typed[column] = storageClassValue(value);
  return typed;
}

export interface SqlBridgeArgs {
  db?: string;
  query?: string;
  values?: SqlValue[];
}

export class SqlBridge {
  private readonly loaded = new Map<string, Database.Database>();

  // `file` is the database every loaded URL maps to, created holding
  // `schema` (the app's schema unless told otherwise); the `preload` URLs are
  // opened at once, as the host opens its preload list before the page starts.
  constructor(
    private readonly file: string,
    { schema = schemaText, preload = [] }: { schema?: string; preload?: string[] } = {},
  ) {
    const db = this.open();
    db.exec(schema);
    db.close();
    for (const key of preload) this.loaded.set(key, this.open());
  }

  private open(): Database.Database {
    const db = new Database(this.file, { timeout: 5000 });
    db.pragma("foreign_keys = ON");
    return db;
  }

  private connection(key: string | undefined): Database.Database {
    const db = key === undefined ? undefined : this.loaded.get(key);
    if (!db) throw new Error(`database ${key} not loaded`);
    return db;
  }

  private run(db: Database.Database, query: string, values: SqlValue[]) {
    const named = namedValues(values);
    const rows: SqlRow[] = [];
    let rowsAffected = 0;
    let lastInsertId = 0;
    for (const text of splitStatements(query)) {
      if (reachesOtherFiles.test(text)) throw new Error(otherFilesRefused);
      const statement = db.prepare(text);
      if (statement.reader) {
        for (const row of statement.all(named) as Record<string, unknown>[]) rows.push(typedRow(row));
      } else {
        const outcome = statement.run(named);
        rowsAffected += outcome.changes;
        lastInsertId = Number(outcome.lastInsertRowid);
      }
    }
    return { rows, rowsAffected, lastInsertId };
  }

  // Serves one command; the answer or the rejection text, as the host gives them.
  handle(cmd: string, args: SqlBridgeArgs): unknown {
    switch (cmd) {
      case "plugin:sql|load": {
        const key = String(args.db);
        if (!this.loaded.has(key)) this.loaded.set(key, this.open());
        return key;
      }
      case "plugin:sql|select":
        return this.run(this.connection(args.db), String(args.query), args.values ?? []).rows;
      case "plugin:sql|execute": {
        const { rowsAffected, lastInsertId } = this.run(
          this.connection(args.db),
          String(args.query),
          args.values ?? [],
        );
        return { rowsAffected, lastInsertId };
      }
      case "plugin:sql|close": {
        const keys = args.db === undefined ? [...this.loaded.keys()] : [args.db];
        for (const key of keys) {
          this.loaded.get(key)?.close();
          this.loaded.delete(key);
        }
        return true;
      }
      default:
        throw new Error(`unknown command ${cmd}`);
    }
  }

  closeAll(): void {
    this.handle("plugin:sql|close", {});
  }
}
