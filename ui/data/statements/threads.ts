import type { Database } from "../db";
import { logger } from "../logger";
import { mapById, toThread, type Thread } from "../records";

export async function sqlGetThreadById(db: Database, args: { id: string }): Promise<Thread | undefined> {
  logger.debug("sqlGetThreadById", args);
  const rows = await db.select("SELECT * FROM threads WHERE id = $1", [args.id]);
  return rows.length > 0 ? toThread(rows[0]) : undefined;
}

export async function sqlCreateThread(
  db: Database,
  args: { id: string; chat_id: string; name: string },
): Promise<void> {
  logger.debug("sqlCreateThread", args);
  await db.execute(
    "INSERT INTO threads (id, chat_id, name, star, created_at, updated_at) VALUES ($1, $2, $3, false, datetime('now'), datetime('now'));",
    [args.id, args.chat_id, args.name],
  );
}

export async function sqlGetAllThreads(db: Database): Promise<Record<string, Thread>> {
  logger.debug("sqlGetAllThreads");
  const rows = await db.select("SELECT * FROM threads WHERE deleted_at IS NULL");
  return mapById(rows.map(toThread));
}

export async function sqlDeleteThreadById(db: Database, args: { id: string }): Promise<void> {
  logger.debug("sqlDeleteThreadById", args);
  await db.execute("UPDATE threads SET deleted_at = datetime('now') WHERE id = $1", [args.id]);
}
