// The archive page's own snapshot of the archived rows, taken on entry, and
// its filters. Apart from the workspace data; not persisted.
import { useMemo } from "react";
import { create } from "zustand";
import { useShallow } from "zustand/react/shallow";
import { dataActions } from "../../data/dataActions";
import { timeStampMs } from "../../data/helpers";
import type { Chat, Message, Project, Thread } from "../../data/records";
import { dayEndMs, dayStartMs, shiftDay, today, yesterday } from "./days";

export interface ArchiveFilters {
  activeChatId: string | null;
  filterQuery: string;
  filterDateFrom: string;
  filterDateTo: string;
  filterShowUserMessages: boolean;
  filterShowAssistantMessages: boolean;
}

export interface ArchiveState extends ArchiveFilters {
  messages: Record<string, Message>;
  threads: Record<string, Thread>;
  chats: Record<string, Chat>;
  projects: Record<string, Project>;
}

export interface ThreadWithMessages {
  thread: Thread;
  messages: Message[];
}

// The day the initial window was last reckoned on. The app may stay open
// for days between a close and the next entry.
let initialWindowDay = today();

// The window of yesterday and today, both kinds of message, no query.
function initialFilters(): Omit<ArchiveFilters, "activeChatId"> {
  initialWindowDay = today();
  return {
    filterQuery: "",
    filterDateFrom: shiftDay(initialWindowDay, -1),
    filterDateTo: initialWindowDay,
    filterShowUserMessages: true,
    filterShowAssistantMessages: true,
  };
}

function initialState(): ArchiveState {
  return { messages: {}, threads: {}, chats: {}, projects: {}, activeChatId: null, ...initialFilters() };
}

export const useArchiveStore = create<ArchiveState>()(() => initialState());

// Keyed by id in list order; UUID keys keep insertion order.
function byId<T extends { id: string }>(rows: T[]): Record<string, T> {
  return Object.fromEntries(rows.map((row) => [row.id, row]));
}

export const archiveActions = {
  async initializeArchive(): Promise<void> {
    const data = await dataActions.loadArchivedData();
    useArchiveStore.setState({
      messages: byId(data.archivedMessages),
      threads: byId(data.archivedThreads),
      chats: byId(data.archivedChats),
      projects: byId(data.archivedProjects),
    });
  },
  // On entry: a window still as it was reckoned on an earlier day becomes
  // the window of the present yesterday and today; one the user moved stays.
  renewInitialWindow(): void {
    const { filterDateFrom, filterDateTo } = useArchiveStore.getState();
    const untouched = filterDateFrom === shiftDay(initialWindowDay, -1) && filterDateTo === initialWindowDay;
    if (!untouched || initialWindowDay === today()) return;
    initialWindowDay = today();
    useArchiveStore.setState({ filterDateFrom: yesterday(), filterDateTo: initialWindowDay });
  },
  setActiveChatId(chatId: string | null): void {
    useArchiveStore.setState({ activeChatId: chatId });
  },
  setFilterQuery(query: string): void {
    useArchiveStore.setState({ filterQuery: query });
  },
  toggleUserMessages(show: boolean): void {
    useArchiveStore.setState({ filterShowUserMessages: show });
  },
  toggleAssistantMessages(show: boolean): void {
    useArchiveStore.setState({ filterShowAssistantMessages: show });
  },
  // The chat filter stays.
  resetFilters(): void {
    useArchiveStore.setState(initialFilters());
  },
  // One day per step: the window always spans two consecutive days.
  navigateWeek(direction: "previous" | "next"): void {
    useArchiveStore.setState(({ filterDateFrom, filterDateTo }) =>
      direction === "previous"
        ? { filterDateFrom: shiftDay(filterDateFrom, -1), filterDateTo: filterDateFrom }
        : { filterDateFrom: filterDateTo, filterDateTo: shiftDay(filterDateTo, 1) },
    );
  },
  closeArchive(): void {
    useArchiveStore.setState(initialState(), true);
  },
};

// What the thread list depends on: recomputed only when one of these changes.
type ThreadInput = Pick<ArchiveState, "messages" | "threads"> & ArchiveFilters;

function threadInput(state: ArchiveState): ThreadInput {
  const { chats: _chats, projects: _projects, ...input } = state;
  return input;
}

const byIdAscending = (a: Message, b: Message) => (a.id < b.id ? -1 : a.id > b.id ? 1 : 0);

// The archived messages that pass the filters, grouped under their threads:
// the threads newest-updated first (ties in store order), each thread's
// messages in creation order. A query searches every date; without one, the
// window applies to when a message was written.
export function threadsWithMessages(state: ThreadInput): ThreadWithMessages[] {
  const query = state.filterQuery.toLowerCase();
  const from = dayStartMs(state.filterDateFrom);
  const to = dayEndMs(state.filterDateTo);
  const kept = Object.values(state.messages).filter((message) => {
    if (message.role === "user" && !state.filterShowUserMessages) return false;
    if (message.role === "assistant" && !state.filterShowAssistantMessages) return false;
    if (query !== "") return message.content.toLowerCase().includes(query);
    const written = timeStampMs(message.created_at);
    return written >= from && written <= to;
  });
  const groups = new Map<string, Message[]>();
  for (const message of kept) {
    const group = groups.get(message.thread_id);
    if (group) group.push(message);
    else groups.set(message.thread_id, [message]);
  }
  return Object.values(state.threads)
    .filter((thread) => groups.has(thread.id))
    .filter((thread) => state.activeChatId === null || thread.chat_id === state.activeChatId)
    .sort((a, b) => timeStampMs(b.updated_at) - timeStampMs(a.updated_at))
    .map((thread) => ({ thread, messages: groups.get(thread.id)!.sort(byIdAscending) }));
}

export const archiveSelectors = {
  useProjects: (): Project[] => {
    const projects = useArchiveStore((state) => state.projects);
    return useMemo(() => Object.values(projects), [projects]);
  },
  useChats: (): Chat[] => {
    const chats = useArchiveStore((state) => state.chats);
    return useMemo(() => Object.values(chats), [chats]);
  },
  useThreadById: (id: string | null | undefined): Thread | null =>
    useArchiveStore((state) => (id ? (state.threads[id] ?? null) : null)),
  useChatById: (id: string | null | undefined): Chat | null =>
    useArchiveStore((state) => (id ? (state.chats[id] ?? null) : null)),
  useProjectById: (id: string | null | undefined): Project | null =>
    useArchiveStore((state) => (id ? (state.projects[id] ?? null) : null)),
  useThreadsWithMessages: (): ThreadWithMessages[] => {
    const input = useArchiveStore(useShallow(threadInput));
    return useMemo(() => threadsWithMessages(input), [input]);
  },
};
