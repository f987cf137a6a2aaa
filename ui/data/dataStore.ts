// The in-memory mirror of the chat data that every view renders from. Filled
// by the start-up load and changed only by dataActions, after the database.
// Maps are plain objects keyed by UUID text, so they keep insertion order;
// a changed entry keeps its place.
import { useMemo } from "react";
import { create } from "zustand";
import type {
  Chat,
  ChatAttachment,
  DocsRepo,
  Message,
  MessageAttachment,
  MessageTool,
  Project,
  ProjectDir,
  Thread,
} from "./records";
import { threadGroups } from "./messagesByThread";

export interface DataMaps {
  projects: Record<string, Project>;
  chats: Record<string, Chat>;
  threads: Record<string, Thread>;
  messages: Record<string, Message>;
  chatAttachments: Record<string, ChatAttachment[]>;
  messageAttachments: Record<string, MessageAttachment[]>;
  messageTools: Record<string, MessageTool[]>;
  projectDirs: Record<string, ProjectDir>;
  docsRepos: Record<string, DocsRepo>;
}

export interface DataState extends DataMaps {
  initialized: boolean;
}

export const useDataStore = create<DataState>()(() => ({
  initialized: false,
  projects: {},
  chats: {},
  threads: {},
  messages: {},
  chatAttachments: {},
  messageAttachments: {},
  messageTools: {},
  projectDirs: {},
  docsRepos: {},
}));

const noRows: never[] = [];

// Starred entries first, each group in store order.
function starredFirst<T extends { star: boolean }>(rows: T[]): T[] {
  return [...rows.filter((row) => row.star), ...rows.filter((row) => !row.star)];
}

const byId = (a: Message, b: Message) => (a.id < b.id ? -1 : a.id > b.id ? 1 : 0);

// The thread's live messages in the order the chat view shows them: by id,
// which is creation order whatever order the rows were loaded or inserted
// in. The model is sent the conversation in this order too.
export function liveThreadMessages(messages: Record<string, Message>, threadId: string | null | undefined): Message[] {
  const group = threadGroups(messages).get(threadId as string) ?? noRows;
  return group.filter((message) => !message.deleted_at).sort(byId);
}

export const dataSelectors = {
  useVisibleProjects: (): Project[] => {
    const projects = useDataStore((state) => state.projects);
    return useMemo(
      () => starredFirst(Object.values(projects).filter((project) => !project.deleted_at)),
      [projects],
    );
  },

  useVisibleChatsByProjectId: (projectId: string): Chat[] => {
    const chats = useDataStore((state) => state.chats);
    return useMemo(
      () => starredFirst(Object.values(chats).filter((chat) => chat.project_id === projectId && !chat.deleted_at)),
      [chats, projectId],
    );
  },

  useMessagesByThreadId: (threadId: string | null | undefined): Message[] => {
    const messages = useDataStore((state) => state.messages);
    return useMemo(() => liveThreadMessages(messages, threadId), [messages, threadId]);
  },

  useChatById: (chatId: string | null | undefined): Chat | null =>
    useDataStore((state) => (chatId ? (state.chats[chatId] ?? null) : null)),

  useProjectDirById: (dirId: string | null | undefined): ProjectDir | null =>
    useDataStore((state) => (dirId ? (state.projectDirs[dirId] ?? null) : null)),

  useAttachmentsByMessageId: (messageId: string): MessageAttachment[] =>
    useDataStore((state) => state.messageAttachments[messageId] ?? noRows),

  useMessageToolsByMessageId: (messageId: string): MessageTool[] =>
    useDataStore((state) => state.messageTools[messageId] ?? noRows),

  useVisibleDocsRepos: (): DocsRepo[] => {
    const docsRepos = useDataStore((state) => state.docsRepos);
    return useMemo(() => Object.values(docsRepos), [docsRepos]);
  },

  // Reads the current state once, without subscribing.
  getAttachmentsByChatId: (chatId: string | null | undefined): ChatAttachment[] =>
    chatId ? (useDataStore.getState().chatAttachments[chatId] ?? noRows) : noRows,
};
