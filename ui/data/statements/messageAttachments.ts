import type { Database } from "../db";
import { newId } from "../ids";
import { logger } from "../logger";
import { groupBy, toMessageAttachment, type MessageAttachment } from "../records";

// The attachments of live messages in live threads of live chats.
export async function sqlGetAllMessageAttachments(db: Database): Promise<Record<string, MessageAttachment[]>> {
  logger.debug("sqlGetAllMessageAttachments");
  const rows = await db.select(
    "SELECT ma.* FROM message_attachments ma JOIN messages m on m.id = ma.message_id JOIN threads t on m.thread_id = t.id JOIN chats c on t.chat_id = c.id WHERE m.deleted_at IS NULL AND t.deleted_at IS NULL AND c.deleted_at IS NULL",
  );
  return groupBy(rows.map(toMessageAttachment), "message_id");
}

export async function sqlCreateMessageAttachment(db: Database, args: MessageAttachment): Promise<void> {
  logger.debug("sqlCreateMessageAttachment", args);
  await db.execute(
    "INSERT INTO message_attachments (id, message_id, absolute_path, name, ext, is_dir) VALUES ($1, $2, $3, $4, $5, $6);",
    [args.id, args.message_id, args.absolute_path, args.name, args.ext, args.is_dir],
  );
}

// Copies the attachment rows of one message to another; the inserts run side
// by side and the copies come back in selected order.
export async function sqlCopyMessageAttachments(
  db: Database,
  args: { originalMessageId: string; copiedMessageId: string },
): Promise<MessageAttachment[]> {
  logger.debug("sqlCopyMessageAttachments", args);
  const rows = await db.select("SELECT * FROM message_attachments WHERE message_id = $1", [
    args.originalMessageId,
  ]);
  const copies = rows
    .map(toMessageAttachment)
    .map((row) => ({ ...row, id: newId(), message_id: args.copiedMessageId }));
  await Promise.all(copies.map((copy) => sqlCreateMessageAttachment(db, copy)));
  return copies;
}
