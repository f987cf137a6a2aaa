// The page's one handle on the chat database, and the wrapper every database
// operation runs through.
//
//   const chat = await withDb((db) => sqlGetChatById(db, { id }));
import { sql, type ExecuteResult, type SqlRow, type SqlValue } from "../platform/sql";
import { logger } from "./logger";

export const databaseUrl = "sqlite:vemora_chat.db";

export interface Database {
  select(query: string, values?: SqlValue[]): Promise<SqlRow[]>;
  execute(query: string, values?: SqlValue[]): Promise<ExecuteResult>;
}

function handleFor(key: string): Database {
  return {
    select: (query, values = []) => sql.select(key, query, values),
    execute: (query, values = []) => sql.execute(key, query, values),
  };
}

let database: Promise<Database> | null = null;

// Loads the database on the first call and keeps the handle for the run; a
// failed load keeps nothing, so the next call tries again.
export function getDatabase(): Promise<Database> {
  if (!database) {
    const loading = sql.load(databaseUrl).then(handleFor);
    database = loading;
    loading.catch(() => {
      if (database === loading) database = null;
    });
  }
  return database;
}

// Runs one operation on the handle. A failure, of the load or of the
// operation, is logged once and passed on unchanged; nothing is retried.
export async function withDb<T>(operation: (db: Database) => Promise<T>): Promise<T> {
  try {
    return await operation(await getDatabase());
  } catch (error) {
    logger.error("Database operation failed:", error);
    throw error;
  }
}
