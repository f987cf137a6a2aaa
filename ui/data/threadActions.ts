// Threads: a fresh one in place of the current (clearing the context), the
// copy an edit is sent into, and the copy a cloned chat gets. A thread is
// never changed otherwise; a retired one keeps its messages as live rows.
import { liveThreadMessages, useDataStore, type DataState } from "./dataStore";
import { withDb } from "./db";
import { nowIso } from "./helpers";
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

// Copies of messages, each under a new id, with copies of its attachment and
// tool rows under new ids of their own.
interface MessageCopies {
  messages: Record<string, Message>;
  messageAttachments: Record<string, MessageAttachment[]>;
  messageTools: Record<string, MessageTool[]>;
}

// Copies the messages whole into the thread, one after the other in their
// order: the table's order is then the order a restart loads them in. The
// copies keep their sources' fields, time stamps included.
async function copyMessagesInto(threadId: string, sources: Message[]): Promise<MessageCopies> {
  const copies: MessageCopies = { messages: {}, messageAttachments: {}, messageTools: {} };
  for (const source of sources) {
    const copyId = newId();
    await withDb((db) =>
      sqlCreateMessage(db, { id: copyId, thread_id: threadId, content: source.content, role: source.role }),
    );
    copies.messageAttachments[copyId] = await withDb((db) =>
      sqlCopyMessageAttachments(db, { originalMessageId: source.id, copiedMessageId: copyId }),
    );
    copies.messageTools[copyId] = await withDb((db) =>
      sqlCopyMessageTools(db, { originalMessageId: source.id, copiedMessageId: copyId }),
    );
    copies.messages[copyId] = { ...source, id: copyId, thread_id: threadId };
  }
  return copies;
}

function withCopies(current: DataState, copies: MessageCopies): MirrorChange {
  return {
    messages: { ...current.messages, ...copies.messages },
    messageAttachments: { ...current.messageAttachments, ...copies.messageAttachments },
    messageTools: { ...current.messageTools, ...copies.messageTools },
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

  // A new thread holding a copy of every message before the edited one, in
  // which the edited text is then sent; the old thread is retired with the
  // edited message and everything after it. "Before" is the thread's order,
  // the order of the ids: creation times are stored to the second only, and
  // a fast reply shares the second of the question after it. The copies are
  // whole, with their attachments and tool calls, so the model is sent the
  // same history as from the old thread; they are written before the old
  // thread is retired, so a copy that fails leaves that thread as it was.
  async cloneThreadForEditing(messageId: string): Promise<string> {
    const { messages, threads, chats } = useDataStore.getState();
    const edited = messages[messageId];
    const oldThread = edited ? threads[edited.thread_id] : undefined;
    const chat = oldThread ? chats[oldThread.chat_id] : undefined;
    if (!edited || !oldThread || !chat) throw new Error("Message not found");
    const { id } = await writeThenMirror(
      async () => {
        const { id, thread } = await insertThread(chat.id, oldThread.name);
        const earlier = liveThreadMessages(useDataStore.getState().messages, oldThread.id).filter(
          (message) => message.id < edited.id,
        );
        const copies = await copyMessagesInto(id, earlier);
        retireThread(oldThread.id);
        return { id, thread, copies };
      },
      (current, { thread, copies }) => ({
        ...withReplacedThread(current, thread, oldThread.id),
        ...withCopies(current, copies),
      }),
    );
    uiActions.setActiveThreadId(id);
    return id;
  },

  // Copies the thread's live messages whole into a new thread of `newChatId`.
  // The active thread stays as it is.
  async cloneThreadWithMessages(threadId: string, newChatId: string): Promise<string> {
    const source = useDataStore.getState().threads[threadId];
    if (!source) throw new Error("Thread not found");
    const sourceMessages = liveThreadMessages(useDataStore.getState().messages, threadId);
    const { id } = await writeThenMirror(
      async () => {
        const { id, thread } = await insertThread(newChatId, source.name);
        return { id, thread, copies: await copyMessagesInto(id, sourceMessages) };
      },
      (current, { thread, copies }) => ({ ...withRow(current, "threads", thread), ...withCopies(current, copies) }),
    );
    return id;
  },
};
