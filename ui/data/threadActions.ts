// Threads: a fresh one in place of the current (clearing the context), the
// copy an edit is sent into, and the copy a cloned chat gets. A thread is
// never changed otherwise; a retired one keeps its messages as live rows.
import { liveThreadMessages, useDataStore, type DataState } from "./dataStore";
import { withDb } from "./db";
import { nowIso, timeStampMs } from "./helpers";
import { newId } from "./ids";
import { inBackground, withRow, writeThenMirror, type MirrorChange } from "./mirror";
import type { Message, MessageAttachment, MessageTool, Thread } from "./records";
import { uiActions } from "./uiStore";
import { sqlCopyMessageAttachments } from "./statements/messageAttachments";
import { sqlCreateMessage } from "./statements/messages";
import { sqlCopyMessageTools } from "./statements/messageTools";
import { sqlCreateThread, sqlDeleteThreadById, sqlGetThreadById } from "./statements/threads";

// A new thread of the chat, inserted and read back.
async function insertThread(chatId: string, name: string) {
  const id = newId();
  await withDb((db) => sqlCreateThread(db, { id, chat_id: chatId, name }));
  const thread = await withDb((db) => sqlGetThreadById(db, { id }));
  return { id, thread };
}

// Soft-deletes a retired thread without waiting for the database.
function retireThread(threadId: string): void {
  inBackground(
    withDb((db) => sqlDeleteThreadById(db, { id: threadId })),
    "Error deleting thread:",
  );
}

// The new thread in the mirror, and the one it replaces marked deleted.
function withReplacedThread(current: DataState, thread: Thread | undefined, retiredId: string): MirrorChange {
  const retired = current.threads[retiredId];
  return {
    threads: {
      ...current.threads,
      ...(thread ? { [thread.id]: thread } : {}),
      ...(retired ? { [retiredId]: { ...retired, deleted_at: nowIso() } } : {}),
    },
  };
}

export const threadActions = {
  // Starts a fresh thread and retires the current one; its messages stay
  // live rows of the retired thread.
  async clearChatContext(chatId: string, threadId: string): Promise<void> {
    const { id } = await writeThenMirror(
      async () => {
        const inserted = await insertThread(chatId, "");
        retireThread(threadId);
        return inserted;
      },
      (current, { thread }) => withReplacedThread(current, thread, threadId),
    );
    uiActions.setActiveThreadId(id);
  },

  // A new thread holding the messages before the edited one, in which the
  // edited text is then sent; the old thread is retired with the edited
  // message and everything after it. The copies are inserted one after the
  // other, in the view's order, before the old thread is retired: the table's
  // order is the order a restart loads them in, and a copy that fails leaves
  // the old thread as it was.
  async cloneThreadForEditing(messageId: string): Promise<string> {
    const { messages, threads, chats } = useDataStore.getState();
    const edited = messages[messageId];
    const oldThread = edited ? threads[edited.thread_id] : undefined;
    const chat = oldThread ? chats[oldThread.chat_id] : undefined;
    if (!edited || !oldThread || !chat) throw new Error("Message not found");
    const { id } = await writeThenMirror(
      async () => {
        const { id, thread } = await insertThread(chat.id, oldThread.name);
        const editedMs = timeStampMs(edited.created_at);
        const copies: Message[] = liveThreadMessages(useDataStore.getState().messages, oldThread.id)
          .filter((message) => message.id !== edited.id && timeStampMs(message.created_at) < editedMs)
          .map((message) => ({ ...message, id: newId(), thread_id: id }));
        for (const copy of copies) {
          await withDb((db) => sqlCreateMessage(db, { id: copy.id, thread_id: id, content: copy.content, role: copy.role }));
        }
        retireThread(oldThread.id);
        return { id, thread, copies };
      },
      (current, { thread, copies }) => ({
        ...withReplacedThread(current, thread, oldThread.id),
        messages: { ...current.messages, ...Object.fromEntries(copies.map((copy) => [copy.id, copy])) },
      }),
    );
    uiActions.setActiveThreadId(id);
    return id;
  },

  // Copies the thread's live messages, with their attachments and tool rows,
  // one after the other in the view's order into a new thread of `newChatId`.
  // The active thread stays as it is.
  async cloneThreadWithMessages(threadId: string, newChatId: string): Promise<string> {
    const source = useDataStore.getState().threads[threadId];
    if (!source) throw new Error("Thread not found");
    const sourceMessages = liveThreadMessages(useDataStore.getState().messages, threadId);
    const { id } = await writeThenMirror(
      async () => {
        const { id, thread } = await insertThread(newChatId, source.name);
        const messages: Record<string, Message> = {};
        const attachments: Record<string, MessageAttachment[]> = {};
        const tools: Record<string, MessageTool[]> = {};
        for (const message of sourceMessages) {
          const copyId = newId();
          await withDb((db) =>
            sqlCreateMessage(db, { id: copyId, thread_id: id, content: message.content, role: message.role }),
          );
          attachments[copyId] = await withDb((db) =>
            sqlCopyMessageAttachments(db, { originalMessageId: message.id, copiedMessageId: copyId }),
          );
          tools[copyId] = await withDb((db) =>
            sqlCopyMessageTools(db, { originalMessageId: message.id, copiedMessageId: copyId }),
          );
          messages[copyId] = { ...message, id: copyId, thread_id: id };
        }
        return { id, thread, messages, attachments, tools };
      },
      (current, { thread, messages, attachments, tools }) => ({
        ...withRow(current, "threads", thread),
        messages: { ...current.messages, ...messages },
        messageAttachments: { ...current.messageAttachments, ...attachments },
        messageTools: { ...current.messageTools, ...tools },
      }),
    );
    return id;
  },
};
