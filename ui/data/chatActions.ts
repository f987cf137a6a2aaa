// Chats: creation with a first thread, renaming, starring and the system
// message, the folder link, copying and soft deletion with its undo.
import { appActions, getLatestThreadByChatId } from "./appStore";
import { useDataStore } from "./dataStore";
import { withDb } from "./db";
import { softDeleteUnlessLast } from "./deleteUnlessLast";
import { newId } from "./ids";
import { logger } from "./logger";
import { withEntry, withRow, writeThenMirror } from "./mirror";
import { threadActions } from "./threadActions";
import {
  sqlCreateChat,
  sqlDeleteChatById,
  sqlGetChatById,
  sqlUndoDeleteChatById,
  sqlUpdateChatById,
  sqlUpdateChatProjectDir,
  sqlUpdateChatSystemMessage,
} from "./statements/chats";
import { sqlGetThreadById } from "./statements/threads";

export const chatActions = {
  // Inserts the chat with its first thread (same id), and makes it active
  // once both are in the mirror.
  async createChat(projectId: string, name: string, systemMessage: string): Promise<string> {
    const id = newId();
    await writeThenMirror(
      async () => {
        await withDb((db) => sqlCreateChat(db, { id, project_id: projectId, name, system_message: systemMessage }));
        const chat = await withDb((db) => sqlGetChatById(db, { id }));
        const thread = await withDb((db) => sqlGetThreadById(db, { id }));
        return { chat, thread };
      },
      (current, { chat, thread }) => ({ ...withRow(current, "chats", chat), ...withRow(current, "threads", thread) }),
    );
    appActions.setActiveChat(id);
    return id;
  },

  // Moves the workspace to the first other live chat, also when the deleted
  // chat was not the one shown.
  async deleteChat(id: string): Promise<void> {
    const live = await softDeleteUnlessLast("chats", id, "Cannot delete the last chat", () =>
      withDb((db) => sqlDeleteChatById(db, { id })),
    );
    const next = live.find((chat) => chat.id !== id);
    if (next) appActions.setActiveChat(next.id);
  },

  undoDeleteChat: (id: string): Promise<void> =>
    writeThenMirror(
      () => withDb((db) => sqlUndoDeleteChatById(db, { id })),
      (current) => withEntry(current, "chats", id, { deleted_at: null }),
    ),

  updateChat: (id: string, name: string, star: boolean): Promise<void> =>
    writeThenMirror(
      () => withDb((db) => sqlUpdateChatById(db, { id, name, star })),
      (current) => withEntry(current, "chats", id, { name, star }),
    ),

  updateChatSystemMessage: (id: string, text: string): Promise<void> =>
    writeThenMirror(
      () => withDb((db) => sqlUpdateChatSystemMessage(db, { id, system_message: text })),
      (current) => withEntry(current, "chats", id, { system_message: text }),
    ),

  // Returns at once; the mirror follows once the database has the link.
  updateChatProjectDirId(chatId: string, dirId: string | null): void {
    writeThenMirror(
      () => withDb((db) => sqlUpdateChatProjectDir(db, { id: chatId, project_dir_id: dirId })),
      (current) => withEntry(current, "chats", chatId, { project_dir_id: dirId }),
    ).catch((error: unknown) => logger.error("Error updating chat path:", error));
  },

  // A copy of the chat in the same project, holding a copy of its latest live
  // thread next to its own empty first thread. Chat attachments are not copied.
  async cloneChat(chatId: string): Promise<string> {
    const source = useDataStore.getState().chats[chatId];
    if (!source) throw new Error("Chat not found");
    const newChatId = await chatActions.createChat(source.project_id, `${source.name} (copy)`, source.system_message);
    if (source.project_dir_id) chatActions.updateChatProjectDirId(newChatId, source.project_dir_id);
    const latest = getLatestThreadByChatId(chatId);
    if (latest) await threadActions.cloneThreadWithMessages(latest.id, newChatId);
    return newChatId;
  },
};
