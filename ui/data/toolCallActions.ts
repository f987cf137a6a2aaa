// The tool calls a reply asked for: each recorded as a row of its message,
// then given its outcome, a result text or an error text.
import { withDb } from "./db";
import { newId } from "./ids";
import { writeThenMirror } from "./mirror";
import {
  sqlCreateMessageTool,
  sqlGetMessageToolById,
  sqlUpdateMessageToolById,
} from "./statements/messageTools";

interface ToolCall {
  id?: string;
  name: string;
  arguments: unknown;
  thoughtSignature?: string;
}

// The row keeps its place in its message's list.
function recordOutcome(messageId: string, rowId: string, success: string | null, error: string | null): Promise<void> {
  return writeThenMirror(
    () => withDb((db) => sqlUpdateMessageToolById(db, { id: rowId, success, error })),
    (current) => {
      const rows = current.messageTools[messageId];
      if (!rows) return {};
      return {
        messageTools: {
          ...current.messageTools,
          [messageId]: rows.map((row) =>
            row.id === rowId ? { ...row, response_success: success, response_error: error } : row,
          ),
        },
      };
    },
  );
}

export const toolCallActions = {
  async addToolCall(messageId: string, call: ToolCall): Promise<string> {
    const id = newId();
    await writeThenMirror(
      async () => {
        await withDb((db) =>
          sqlCreateMessageTool(db, {
            id,
            message_id: messageId,
            call_id: call.id ?? null,
            tool_id: call.name,
            tool_args: JSON.stringify(call.arguments),
          }),
        );
        const stored = await withDb((db) => sqlGetMessageToolById(db, { id }));
        return call.thoughtSignature ? { ...stored, thoughtSignature: call.thoughtSignature } : stored;
      },
      (current, row) => ({
        messageTools: { ...current.messageTools, [messageId]: [...(current.messageTools[messageId] ?? []), row] },
      }),
    );
    return id;
  },

  setToolCallSuccess: (messageId: string, rowId: string, text: string) => recordOutcome(messageId, rowId, text, null),

  setToolCallError: (messageId: string, rowId: string, text: string) => recordOutcome(messageId, rowId, null, text),
};
