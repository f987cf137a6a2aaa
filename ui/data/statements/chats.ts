import type { Database } from "../db";
import { logger } from "../logger";
import { mapById, toChat, type Chat } from "../records";

export async function sqlGetChatById(db: Database, args: { id: string }): Promise<Chat | undefined> {
  logger.debug("sqlGetChatById", args);
  const rows = await db.select("SELECT * FROM chats WHERE id = $1", [args.id]);
  return rows.length > 0 ? toChat(rows[0]) : undefined;
}

export async function sqlGetAllChats(db: Database): Promise<Record<string, Chat>> {
  logger.debug("sqlGetAllChats");
  const rows = await db.select("SELECT * FROM chats WHERE deleted_at IS NULL");
  return mapById(rows.map(toChat));
}

// Inserts the chat and its first thread, which carries the chat's own id and
// an empty name. The two statements share $1 and run without a transaction.
export async function sqlCreateChat(
  db: Database,
  args: { id: string; project_id: string; name: string; system_message: string },
): Promise<void> {
  logger.debug("sqlCreateChat", args);
  await db.execute(
    "INSERT INTO chats (id, project_id, name, star, system_message, created_at, updated_at) VALUES ($1, $2, $3, false, $4, datetime('now'), datetime('now'));" +
      " INSERT INTO threads (id, chat_id, name, star, created_at, updated_at) VALUES ($1, $1, '', false, datetime('now'), datetime('now'));",
    [args.id, args.project_id, args.name, args.system_message],
  );
}

export async function sqlDeleteChatById(db: Database, args: { id: string }): Promise<void> {
  logger.debug("sqlDeleteChatById", args);
  await db.execute("UPDATE chats SET deleted_at = datetime('now') WHERE id = $1", [args.id]);
}

export async function sqlUndoDeleteChatById(db: Database, args: { id: string }): Promise<void> {
  logger.debug("sqlUndoDeleteChatById", args);
  await db.execute("UPDATE chats SET deleted_at = null WHERE id = $1", [args.id]);
}

export async function sqlUpdateChatById(
  db: Database,
  args: { id: string; name: string; star: boolean },
): Promise<void> {
  logger.debug("sqlUpdateChatById", args);
  await db.execute(
    "UPDATE chats SET name = $2, star = $3, updated_at = datetime('now') WHERE id = $1",
    [args.id, args.name, args.star],
  );
}

// Binds the chat to a folder; the project takes the folder too when it has
// none yet. Without a folder id the chat's folder is cleared.
export async function sqlUpdateChatProjectDirById(
  db: Database,
  args: { id: string; project_id: string; project_dir_id: string | null },
): Promise<void> {
  logger.debug("sqlUpdateChatProjectDirById", args);
  if (args.project_dir_id) {
    await db.execute(
      "UPDATE chats SET project_dir_id = $3, updated_at = datetime('now') WHERE id = $1;" +
        " UPDATE projects SET project_dir_id = $3, updated_at = datetime('now') WHERE id = $2 AND project_dir_id IS NULL;",
      [args.id, args.project_id, args.project_dir_id],
    );
  } else {
    await db.execute(
      "UPDATE chats SET project_dir_id = null, updated_at = datetime('now') WHERE id = $1;",
      [args.id],
    );
  }
}

export async function sqlUpdateChatProjectDir(
  db: Database,
  args: { id: string; project_dir_id: string | null },
): Promise<void> {
  logger.debug("sqlUpdateChatProjectDir", args);
  await db.execute(
    "UPDATE chats SET project_dir_id = $2, updated_at = datetime('now') WHERE id = $1;",
    [args.id, args.project_dir_id],
  );
}

export async function sqlUpdateChatSystemMessage(
  db: Database,
  args: { id: string; system_message: string },
): Promise<void> {
  logger.debug("sqlUpdateChatSystemMessage", args);
  await db.execute(
    "UPDATE chats SET system_message = $2, updated_at = datetime('now') WHERE id = $1",
    [args.id, args.system_message],
  );
}
