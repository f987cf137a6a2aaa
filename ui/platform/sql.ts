// Typed calls of the host's SQL plugin.
import { invoke } from "./invoke";

export type SqlValue = string | number | boolean | null;
export type SqlRow = Record<string, string | number | null>;

export interface ExecuteResult {
  rowsAffected: number;
  lastInsertId: number;
}

export const sql = {
  load: (db: string) => invoke<string>("plugin:sql|load", { db }),
  select: (db: string, query: string, values: SqlValue[] = []) =>
    invoke<SqlRow[]>("plugin:sql|select", { db, query, values }),
  execute: (db: string, query: string, values: SqlValue[] = []) =>
    invoke<ExecuteResult>("plugin:sql|execute", { db, query, values }),
  close: (db?: string) => invoke<boolean>("plugin:sql|close", db === undefined ? {} : { db }),
};
