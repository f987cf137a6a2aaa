import type { Database } from "../db";
import { logger } from "../logger";
import { groupBy, toChatAttachment, type ChatAttachment } from "../records";

export async function sqlCreateChatAttachment(db: Database, args: ChatAttachment): Promise<void> {
  logger.debug("sqlCreateChatAttachment", args);
  await db.execute(
    "INSERT INTO chat_attachments (id, chat_id, absolute_path, name, ext, is_dir) VALUES ($1, $2, $3, $4, $5, $6);",
    [args.id, args.chat_id, args.absolute_path, args.name, args.ext, args.is_dir],
  );
}

// A chat's attachment list is replaced whole, so its rows are deleted for real.
export async function sqlDeleteChatAttachmentByChatId(db: Database, args: { id: string }): Promise<void> {
  logger.debug("sqlDeleteChatAttachmentByChatId", args);
  await db.execute("DELETE FROM chat_attachments WHERE chat_id = $1", [args.id]);
}

export async function sqlGetAllChatAttachments(db: Database): Promise<Record<string, ChatAttachment[]>> {
  logger.debug("sqlGetAllChatAttachments");
  const rows = await db.select(
    "SELECT ca.* FROM chat_attachments ca JOIN chats c on c.id = ca.chat_id WHERE c.deleted_at IS NULL",
  );
  return groupBy(rows.map(toChatAttachment), "chat_id");
}
