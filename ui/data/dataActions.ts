// Every change of the chat data: the statements first, through withDb, then
// the mirror. A failing awaited statement fails the action and leaves the
// mirror as it was; a statement run in the background only logs its failure.
import { appActions, getLatestThreadByChatId } from "./appStore";
import { liveThreadMessages, useDataStore, type DataMaps, type DataState } from "./dataStore";
import { withDb } from "./db";
import { defaultSystemMessage } from "./defaults";
import { addDocsRepo, deleteDocsRepo } from "./docsRepoActions";
import { nowIso, timeStampMs } from "./helpers";
import { newId } from "./ids";
import { logger } from "./logger";
import type {
  ChatAttachment,
  Message,
  MessageAttachment,
  MessageRole,
  MessageTool,
  ProjectDirFile,
} from "./records";
import { uiActions } from "./uiStore";
import { invoke } from "../platform/invoke";
import { notify } from "./notices";
import { sqlLoadArchivedData, type ArchivedData } from "./statements/archive";
import {
  sqlCreateChatAttachment,
  sqlDeleteChatAttachmentByChatId,
} from "./statements/chatAttachments";
import {
  sqlCreateChat,
  sqlDeleteChatById,
  sqlGetChatById,
  sqlUndoDeleteChatById,
  sqlUpdateChatById,
  sqlUpdateChatProjectDir,
  sqlUpdateChatProjectDirById,
  sqlUpdateChatSystemMessage,
} from "./statements/chats";
import { sqlCopyMessageAttachments, sqlCreateMessageAttachment } from "./statements/messageAttachments";
import {
  sqlAppendMessageContent,
  sqlCreateMessage,
  sqlDeleteMessageById,
  sqlGetMessageById,
  sqlUndoDeleteMessageById,
  sqlUpdateMessage,
} from "./statements/messages";
import {
  sqlCopyMessageTools,
  sqlCreateMessageTool,
  sqlGetMessageToolById,
  sqlUpdateMessageToolById,
} from "./statements/messageTools";
import {
  sqlCreateProject,
  sqlDeleteProjectById,
  sqlGetProjectById,
  sqlUndoDeleteProjectById,
  sqlUpdateProjectById,
} from "./statements/projects";
import {
  sqlCreateProjectDir,
  sqlGetProjectDirById,
  sqlGetProjectDirIdByPath,
  sqlSearchFilesByQuery,
} from "./statements/projectDirs";
import { sqlCreateThread, sqlDeleteThreadById, sqlGetThreadById } from "./statements/threads";

const state = useDataStore.getState;
const update = useDataStore.setState;

type EntityMaps = Pick<DataMaps, "projects" | "chats" | "threads" | "messages">;

// Changes one entry in place, computed from the state at this moment.
function patchEntry<K extends keyof EntityMaps>(
  map: K,
  id: string,
  change: Partial<EntityMaps[K][string]>,
): void {
  update((current) => {
    const entry = current[map][id];
    if (!entry) return current;
    return { [map]: { ...current[map], [id]: { ...entry, ...change } } } as Partial<DataState>;
  });
}

function inBackground(statement: Promise<unknown>, failureText?: string): void {
  statement.catch((error: unknown) => {
    if (failureText) logger.error(failureText, error);
  });
}

// Soft-deletes a retired thread without waiting for the database.
function retireThread(threadId: string): void {
  inBackground(
    withDb((db) => sqlDeleteThreadById(db, { id: threadId })),
    "Error deleting thread:",
  );
}

// A new thread of the chat, inserted and read back.
async function insertThread(chatId: string, name: string) {
  const id = newId();
  await withDb((db) => sqlCreateThread(db, { id, chat_id: chatId, name }));
  const thread = await withDb((db) => sqlGetThreadById(db, { id }));
  return { id, thread };
}

async function insertProjectDir(path: string): Promise<string> {
  const id = newId();
  await withDb((db) => sqlCreateProjectDir(db, { id, path }));
  return id;
}

// Deletes still waiting on the database, which can take up to its busy
// time-out: a delete started meanwhile counts their rows as gone, or two at
// once could each leave the other as the last one and remove both.
const pendingDeletes = { projects: new Set<string>(), chats: new Set<string>() };

function liveBesidesPendingDeletes<K extends keyof typeof pendingDeletes>(map: K, id: string) {
  const pending = pendingDeletes[map];
  return Object.values(state()[map]).filter(
    (row) => !row.deleted_at && (row.id === id || !pending.has(row.id)),
  );
}

async function deleteWhilePending(map: keyof typeof pendingDeletes, id: string, remove: () => Promise<unknown>) {
  pendingDeletes[map].add(id);
  try {
    await remove();
  } finally {
    pendingDeletes[map].delete(id);
  }
}

interface ToolCall {
  id?: string;
  name: string;
  arguments: unknown;
  thoughtSignature?: string;
}

export function mapProjectDirFilesToMessageAttachments(
  messageId: string,
  files: ProjectDirFile[],
): MessageAttachment[] {
  return files.map(({ absolute_path, name, ext, is_dir }) => ({
    id: newId(),
    message_id: messageId,
    absolute_path,
    name,
    ext,
    is_dir,
  }));
}

// What an attachment keeps of a file: a chat's stored attachment shown again
// in the Edit Chat dialog qualifies as well as a freshly picked file.
export type AttachableFile = Pick<ProjectDirFile, "absolute_path" | "name" | "ext" | "is_dir">;

export function mapProjectDirFilesToChatAttachments(chatId: string, files: AttachableFile[]): ChatAttachment[] {
  return files.map(({ absolute_path, name, ext, is_dir }) => ({
    id: newId(),
    chat_id: chatId,
    absolute_path,
    name,
    ext,
    is_dir,
  }));
}

export const dataActions = {
  async createProject(name: string): Promise<string> {
    const id = newId();
    await withDb((db) => sqlCreateProject(db, { id, name }));
    const project = await withDb((db) => sqlGetProjectById(db, { id }));
    const chatId = await dataActions.createChat(id, "Untitled", defaultSystemMessage);
    appActions.setActiveChat(chatId);
    if (project) update((current) => ({ projects: { ...current.projects, [id]: project } }));
    return id;
  },

  async updateProject(id: string, name: string, star: boolean): Promise<void> {
    await withDb((db) => sqlUpdateProjectById(db, { id, name, star }));
    patchEntry("projects", id, { name, star });
  },

  // The project's chats stay live, and the active chat stays where it is.
  async deleteProject(id: string): Promise<void> {
    const live = liveBesidesPendingDeletes("projects", id);
    if (live.length <= 1) throw new Error("Cannot delete the last project");
    await deleteWhilePending("projects", id, () => withDb((db) => sqlDeleteProjectById(db, { id })));
    patchEntry("projects", id, { deleted_at: nowIso() });
  },

  async undoDeleteProject(id: string): Promise<void> {
    await withDb((db) => sqlUndoDeleteProjectById(db, { id }));
    patchEntry("projects", id, { deleted_at: null });
  },

  // Inserts the chat with its first thread (same id), and makes it active
  // once both are in the mirror.
  async createChat(projectId: string, name: string, systemMessage: string): Promise<string> {
    const id = newId();
    await withDb((db) => sqlCreateChat(db, { id, project_id: projectId, name, system_message: systemMessage }));
    const chat = await withDb((db) => sqlGetChatById(db, { id }));
    const thread = await withDb((db) => sqlGetThreadById(db, { id }));
    update((current) => ({
      chats: chat ? { ...current.chats, [id]: chat } : current.chats,
      threads: thread ? { ...current.threads, [id]: thread } : current.threads,
    }));
    appActions.setActiveChat(id);
    return id;
  },

  // Moves the workspace to the first other live chat, also when the deleted
  // chat was not the one shown.
  async deleteChat(id: string): Promise<void> {
    const live = liveBesidesPendingDeletes("chats", id);
    if (live.length <= 1) throw new Error("Cannot delete the last chat");
    await deleteWhilePending("chats", id, () => withDb((db) => sqlDeleteChatById(db, { id })));
    patchEntry("chats", id, { deleted_at: nowIso() });
    const next = live.find((chat) => chat.id !== id);
    if (next) appActions.setActiveChat(next.id);
  },

  async undoDeleteChat(id: string): Promise<void> {
    await withDb((db) => sqlUndoDeleteChatById(db, { id }));
    patchEntry("chats", id, { deleted_at: null });
  },

  async updateChat(id: string, name: string, star: boolean): Promise<void> {
    await withDb((db) => sqlUpdateChatById(db, { id, name, star }));
    patchEntry("chats", id, { name, star });
  },

  async updateChatSystemMessage(id: string, text: string): Promise<void> {
    await withDb((db) => sqlUpdateChatSystemMessage(db, { id, system_message: text }));
    patchEntry("chats", id, { system_message: text });
  },

  updateChatProjectDirId(chatId: string, dirId: string | null): void {
    withDb((db) => sqlUpdateChatProjectDir(db, { id: chatId, project_dir_id: dirId })).then(
      () => patchEntry("chats", chatId, { project_dir_id: dirId }),
      (error: unknown) => logger.error("Error updating chat path:", error),
    );
  },

  // Binds the chat to the folder at `path`, reusing the folder's row when the
  // same path text was bound before, and starts indexing it. Indexing and the
  // link update run on in the background; the mirror follows the link update
  // once the database has it.
  async updateChatPath(chatId: string, projectId: string, path: string): Promise<void> {
    const updatedAt = nowIso();
    const dirId = (await withDb((db) => sqlGetProjectDirIdByPath(db, { path }))) ?? (await insertProjectDir(path));
    invoke("index_files", { id: dirId, pathStr: path }).then(
      () => notify("Indexing has been completed"),
      (error: unknown) => logger.error("Error indexing files:", error),
    );
    const dir = await withDb((db) => sqlGetProjectDirById(db, { id: dirId }));
    withDb((db) => sqlUpdateChatProjectDirById(db, { id: chatId, project_id: projectId, project_dir_id: dirId })).then(
      () =>
        update((current) => {
          const chat = current.chats[chatId];
          const project = current.projects[projectId];
          return {
            projectDirs: dir ? { ...current.projectDirs, [dirId]: dir } : current.projectDirs,
            chats: chat
              ? { ...current.chats, [chatId]: { ...chat, project_dir_id: dirId, updated_at: updatedAt } }
              : current.chats,
            projects: project
              ? {
                  ...current.projects,
                  [projectId]: {
                    ...project,
                    project_dir_id: project.project_dir_id ?? dirId,
                    updated_at: updatedAt,
                  },
                }
              : current.projects,
          };
        }),
      (error: unknown) => logger.error("Error updating chat path:", error),
    );
  },

  // A copy of the chat in the same project, holding a copy of its latest live
  // thread next to its own empty first thread. Chat attachments are not copied.
  async cloneChat(chatId: string): Promise<string> {
    const source = state().chats[chatId];
    if (!source) throw new Error("Chat not found");
    const newChatId = await dataActions.createChat(
      source.project_id,
      `${source.name} (copy)`,
      source.system_message,
    );
    if (source.project_dir_id) dataActions.updateChatProjectDirId(newChatId, source.project_dir_id);
    const latest = getLatestThreadByChatId(chatId);
    if (latest) await dataActions.cloneThreadWithMessages(latest.id, newChatId);
    return newChatId;
  },

  // Starts a fresh thread and retires the current one; its messages stay
  // live rows of the retired thread.
  async clearChatContext(chatId: string, threadId: string): Promise<void> {
    const { id, thread } = await insertThread(chatId, "");
    retireThread(threadId);
    update((current) => ({
      threads: {
        ...current.threads,
        ...(thread ? { [id]: thread } : {}),
        ...(current.threads[threadId]
          ? { [threadId]: { ...current.threads[threadId], deleted_at: nowIso() } }
          : {}),
      },
    }));
    uiActions.setActiveThreadId(id);
  },

  // A new thread holding the messages before the edited one, in which the
  // edited text is then sent; the old thread is retired with the edited
  // message and everything after it. The copies are inserted one after the
  // other, in the view's order, before the old thread is retired: the table's
  // order is the order a restart loads them in, and a copy that fails leaves
  // the old thread as it was.
  async cloneThreadForEditing(messageId: string): Promise<string> {
    const edited = state().messages[messageId];
    const oldThread = edited ? state().threads[edited.thread_id] : undefined;
    const chat = oldThread ? state().chats[oldThread.chat_id] : undefined;
    if (!edited || !oldThread || !chat) throw new Error("Message not found");
    const { id, thread } = await insertThread(chat.id, oldThread.name);
    const editedMs = timeStampMs(edited.created_at);
    const copies: Message[] = liveThreadMessages(state().messages, oldThread.id)
      .filter((message) => message.id !== edited.id && timeStampMs(message.created_at) < editedMs)
      .map((message) => ({ ...message, id: newId(), thread_id: id }));
    for (const copy of copies) {
      await withDb((db) => sqlCreateMessage(db, { id: copy.id, thread_id: id, content: copy.content, role: copy.role }));
    }
    retireThread(oldThread.id);
    update((current) => ({
      threads: {
        ...current.threads,
        ...(thread ? { [id]: thread } : {}),
        [oldThread.id]: { ...(current.threads[oldThread.id] ?? oldThread), deleted_at: nowIso() },
      },
      messages: { ...current.messages, ...Object.fromEntries(copies.map((copy) => [copy.id, copy])) },
    }));
    uiActions.setActiveThreadId(id);
    return id;
  },

  // Copies the thread's live messages, with their attachments and tool rows,
  // one after the other in the view's order into a new thread of `newChatId`.
  async cloneThreadWithMessages(threadId: string, newChatId: string): Promise<string> {
    const source = state().threads[threadId];
    if (!source) throw new Error("Thread not found");
    const sourceMessages = liveThreadMessages(state().messages, threadId);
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
    update((current) => ({
      threads: thread ? { ...current.threads, [id]: thread } : current.threads,
      messages: { ...current.messages, ...messages },
      messageAttachments: { ...current.messageAttachments, ...attachments },
      messageTools: { ...current.messageTools, ...tools },
    }));
    return id;
  },

  async createMessage(
    threadId: string,
    content: string,
    role: MessageRole,
    files: ProjectDirFile[] = [],
  ): Promise<Message | undefined> {
    const id = newId();
    const messageAttachments = mapProjectDirFilesToMessageAttachments(id, files);
    await withDb((db) => sqlCreateMessage(db, { id, thread_id: threadId, content, role }));
    const message = await withDb((db) => sqlGetMessageById(db, { id }));
    for (const attachment of messageAttachments) {
      inBackground(withDb((db) => sqlCreateMessageAttachment(db, attachment)));
    }
    update((current) => ({
      messages: message ? { ...current.messages, [id]: message } : current.messages,
      messageAttachments: { ...current.messageAttachments, [id]: messageAttachments },
    }));
    return message;
  },

  // Store only: the engine writes the reply's text as it grows and when it
  // ends (appendMessageContent, streamMessageComplete).
  streamMessage(messageId: string, chunk: string): void {
    update((current) => {
      const message = current.messages[messageId];
      if (!message) return current;
      return { messages: { ...current.messages, [messageId]: { ...message, content: message.content + chunk } } };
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

  async deleteMessage(id: string): Promise<void> {
    await withDb((db) => sqlDeleteMessageById(db, { id }));
    patchEntry("messages", id, { deleted_at: nowIso() });
  },

  async undoDeleteMessage(id: string): Promise<void> {
    await withDb((db) => sqlUndoDeleteMessageById(db, { id }));
    patchEntry("messages", id, { deleted_at: null });
  },

  loadArchivedData(): Promise<ArchivedData> {
    return withDb((db) => sqlLoadArchivedData(db));
  },

  async addToolCall(messageId: string, call: ToolCall): Promise<string> {
    const id = newId();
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
    const row = call.thoughtSignature ? { ...stored, thoughtSignature: call.thoughtSignature } : stored;
    update((current) => ({
      messageTools: { ...current.messageTools, [messageId]: [...(current.messageTools[messageId] ?? []), row] },
    }));
    return id;
  },

  setToolCallSuccess: (messageId: string, rowId: string, text: string) =>
    recordToolOutcome(messageId, rowId, text, null),

  setToolCallError: (messageId: string, rowId: string, text: string) =>
    recordToolOutcome(messageId, rowId, null, text),

  // Replaces the chat's attachments whole.
  async attachFilesToChat(chatId: string, files: AttachableFile[]): Promise<void> {
    await withDb((db) => sqlDeleteChatAttachmentByChatId(db, { id: chatId }));
    const chatAttachments = mapProjectDirFilesToChatAttachments(chatId, files);
    for (const attachment of chatAttachments) {
      inBackground(withDb((db) => sqlCreateChatAttachment(db, attachment)));
    }
    update((current) => ({ chatAttachments: { ...current.chatAttachments, [chatId]: chatAttachments } }));
  },

  mapProjectDirFilesToMessageAttachments,
  mapProjectDirFilesToChatAttachments,

  searchByQuery: (projectDirId: string, query: string) =>
    withDb((db) => sqlSearchFilesByQuery(db, { project_dir_id: projectDirId, query })),

  addDocsRepo,
  deleteDocsRepo,
};

async function recordToolOutcome(
  messageId: string,
  rowId: string,
  success: string | null,
  error: string | null,
): Promise<void> {
  await withDb((db) => sqlUpdateMessageToolById(db, { id: rowId, success, error }));
  update((current) => {
    const rows = current.messageTools[messageId];
    if (!rows) return current;
    return {
      messageTools: {
        ...current.messageTools,
        [messageId]: rows.map((row) =>
          row.id === rowId ? { ...row, response_success: success, response_error: error } : row,
        ),
      },
    };
  });
}
