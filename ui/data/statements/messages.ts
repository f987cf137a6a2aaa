import type { Database } from "../db";
import { logger } from "../logger";
import { mapById, toMessage, type Message, type MessageRole } from "../records";

// Live messages, also those whose thread or chat is soft-deleted.
export async function sqlGetAllMessages(db: Database): Promise<Record<string, Message>> {
  logger.debug("sqlGetAllMessages");
  const rows = await db.select("SELECT * FROM messages WHERE deleted_at IS NULL");
  return mapById(rows.map(toMessage));
}

export async function sqlGetMessageById(db: Database, args: { id: string }): Promise<Message | undefined> {
  logger.debug("sqlGetMessageById", args);
  const rows = await db.select("SELECT * FROM messages WHERE id = $1", [args.id]);
  return rows.length > 0 ? toMessage(rows[0]) : undefined;
}

export async function sqlCreateMessage(
  db: Database,
  args: { id: string; thread_id: string; content: string; role: MessageRole },
): Promise<void> {
  logger.debug("sqlCreateMessage", args);
  await db.execute(
    "INSERT INTO messages (id, thread_id, content, role, star, created_at, updated_at) VALUES ($1, $2, $3, $4, false, datetime('now'), datetime('now'));",
    [args.id, args.thread_id, args.content, args.role],
  );
}

export async function sqlUpdateMessage(db: Database, args: { id: string; content: string }): Promise<void> {
  logger.debug("sqlUpdateMessage", args);
  await db.execute("UPDATE messages SET content = $2, updated_at = datetime('now') WHERE id = $1", [
    args.id,
    args.content,
  ]);
}

// Adds to the stored text, so that a reply's growing text is written piece
// by piece rather than whole each time.
export async function sqlAppendMessageContent(db: Database, args: { id: string; content: string }): Promise<void> {
  logger.debug("sqlAppendMessageContent", args);
  await db.execute("UPDATE messages SET content = content || $2, updated_at = datetime('now') WHERE id = $1", [
    args.id,
    args.content,
  ]);
}

export async function sqlDeleteMessageById(db: Database, args: { id: string }): Promise<void> {
  logger.debug("sqlDeleteMessageById", args);
  await db.execute("UPDATE messages SET deleted_at = datetime('now') WHERE id = $1", [args.id]);
}

export async function sqlUndoDeleteMessageById(db: Database, args: { id: string }): Promise<void> {
  logger.debug("sqlUndoDeleteMessageById", args);
  await db.execute("UPDATE messages SET deleted_at = null WHERE id = $1", [args.id]);
}
