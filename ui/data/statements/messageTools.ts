import type { Database } from "../db";
import { newId } from "../ids";
import { logger } from "../logger";
import { groupBy, toMessageTool, type MessageTool } from "../records";

// The tool rows of live messages in live threads of live chats.
export async function sqlGetAllMessageTools(db: Database): Promise<Record<string, MessageTool[]>> {
  logger.debug("sqlGetAllMessageTools");
  const rows = await db.select(
    "SELECT mt.* FROM message_tools mt JOIN messages m on m.id = mt.message_id JOIN threads t on m.thread_id = t.id JOIN chats c on t.chat_id = c.id WHERE m.deleted_at IS NULL AND t.deleted_at IS NULL AND c.deleted_at IS NULL",
  );
  return groupBy(rows.map(toMessageTool), "message_id");
}

export async function sqlCreateMessageTool(
  db: Database,
  args: { id: string; message_id: string; call_id: string | null; tool_id: string; tool_args: string },
): Promise<void> {
  logger.debug("sqlCreateMessageTool", args);
  await db.execute(
    "INSERT INTO message_tools (id, message_id, call_id, tool_id, tool_args, created_at, updated_at) VALUES ($1, $2, $3, $4, $5, datetime('now'), datetime('now'));",
    [args.id, args.message_id, args.call_id, args.tool_id, args.tool_args],
  );
}

export async function sqlGetMessageToolById(db: Database, args: { id: string }): Promise<MessageTool> {
  logger.debug("sqlGetMessageToolById", args);
  const rows = await db.select("SELECT * FROM message_tools WHERE id = $1", [args.id]);
  if (rows.length === 0) throw new Error(`MessageTool with id ${args.id} not found`);
  return toMessageTool(rows[0]);
}

export async function sqlUpdateMessageToolById(
  db: Database,
  args: { id: string; success: string | null; error: string | null },
): Promise<void> {
  logger.debug("sqlUpdateMessageToolById", args);
  await db.execute(
    "UPDATE message_tools SET response_success = $2, response_error = $3, updated_at = datetime('now') WHERE id = $1;",
    [args.id, args.success, args.error],
  );
}

// Copies the tool rows of one message to another, results included: each copy
// is inserted and then given its source's outcome; the copies are written side
// by side and come back in selected order.
export async function sqlCopyMessageTools(
  db: Database,
  args: { originalMessageId: string; copiedMessageId: string },
): Promise<MessageTool[]> {
  logger.debug("sqlCopyMessageTools", args);
  const rows = await db.select("SELECT * FROM message_tools WHERE message_id = $1", [args.originalMessageId]);
  const copies = rows
    .map(toMessageTool)
    .map((row) => ({ ...row, id: newId(), message_id: args.copiedMessageId }));
  await Promise.all(
    copies.map(async (copy) => {
      const { id, message_id, call_id, tool_id, tool_args } = copy;
      await sqlCreateMessageTool(db, { id, message_id, call_id, tool_id, tool_args });
      await sqlUpdateMessageToolById(db, {
        id: copy.id,
        success: copy.response_success,
        error: copy.response_error,
      });
    }),
  );
  return copies;
}
