// Messages: a new one with its attachments, a reply's text as it streams in
// and once it has ended, and soft deletion with its undo.
import { withDb } from "./db";
import { nowIso } from "./helpers";
import { mapProjectDirFilesToMessageAttachments } from "./fileActions";
import { inBackground, mirrorOnly, withEntry, withRow, writeThenMirror } from "./mirror";
import { newId } from "./ids";
import type { Message, MessageRole, ProjectDirFile } from "./records";
import {
  sqlAppendMessageContent,
  sqlCreateMessage,
  sqlDeleteMessageById,
  sqlGetMessageById,
  sqlUndoDeleteMessageById,
  sqlUpdateMessage,
} from "./statements/messages";
import { sqlCreateMessageAttachment } from "./statements/messageAttachments";

export const messageActions = {
  // The attachment rows are written in the background; the mirror has them
  // at once.
  async createMessage(
    threadId: string,
    content: string,
    role: MessageRole,
    files: ProjectDirFile[] = [],
  ): Promise<Message | undefined> {
    const id = newId();
    const attachments = mapProjectDirFilesToMessageAttachments(id, files);
    return writeThenMirror(
      async () => {
        await withDb((db) => sqlCreateMessage(db, { id, thread_id: threadId, content, role }));
        const message = await withDb((db) => sqlGetMessageById(db, { id }));
        for (const attachment of attachments) inBackground(withDb((db) => sqlCreateMessageAttachment(db, attachment)));
        return message;
      },
      (current, message) => ({
        ...withRow(current, "messages", message),
        messageAttachments: { ...current.messageAttachments, [id]: attachments },
      }),
    );
  },

  // Store only: the engine writes the reply's text as it grows and when it
  // ends (appendMessageContent, streamMessageComplete).
  streamMessage(messageId: string, chunk: string): void {
    mirrorOnly((current) => {
      const message = current.messages[messageId];
      return message ? withEntry(current, "messages", messageId, { content: message.content + chunk }) : {};
    });
  },

  // Database only, as the store shows the text already. The text is given,
  // not read from the store: by the time an earlier write has settled, the
  // store may show more than the reply (a failure's text).
  async streamMessageComplete(messageId: string, content: string): Promise<void> {
    await withDb((db) => sqlUpdateMessage(db, { id: messageId, content }));
  },

  // Database only: adds text the store already shows to the stored text.
  async appendMessageContent(messageId: string, text: string): Promise<void> {
    await withDb((db) => sqlAppendMessageContent(db, { id: messageId, content: text }));
  },

  deleteMessage: (id: string): Promise<void> =>
    writeThenMirror(
      () => withDb((db) => sqlDeleteMessageById(db, { id })),
      (current) => withEntry(current, "messages", id, { deleted_at: nowIso() }),
    ),

  undoDeleteMessage: (id: string): Promise<void> =>
    writeThenMirror(
      () => withDb((db) => sqlUndoDeleteMessageById(db, { id })),
      (current) => withEntry(current, "messages", id, { deleted_at: null }),
    ),
};
