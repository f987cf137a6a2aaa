// The in-app log that the logs viewer shows. In memory only; switching
// logging off empties it and drops entries until it is switched on again.
//
// The engine writes an entry per streamed chunk, so a long session holds tens
// of thousands of them. Copying the list on every entry would make a session
// quadratic, yet each change must still hand subscribers a new `logs` list.
// So entries are pushed onto a journal that successive states share, and a
// state's `logs` is the first `count` entries of that journal, copied out the
// first time someone reads it. Nobody reads while the viewer is closed, which
// makes adding an entry O(1) amortised; an open viewer pays one copy per
// change it renders, as it would with any list.
import { create } from "zustand";

export type LogLevel = "debug" | "error";

export interface LogEntry {
  timestamp: Date;
  level: LogLevel;
  message: string;
}

interface LogState {
  logs: LogEntry[];
  logsEnabled: boolean;
  addLog: (level: LogLevel, message: string) => void;
  clearLogs: () => void;
  toggleLogs: () => void;
}

// The journal behind a state made by `addLog` and how many of its entries
// that state shows. Later states may have pushed more onto the same journal.
interface JournalView {
  entries: LogEntry[];
  count: number;
}

const journalViews = new WeakMap<LogState, JournalView>();

// A journal whose end is `state`'s last entry, so pushing onto it extends
// `state`'s list. It is the state's own when the state is the newest one made
// by `addLog`; otherwise (a state set from outside, or an older state put
// back) the state's list is copied into a new journal.
function journalEndingAt(state: LogState): LogEntry[] {
  const view = journalViews.get(state);
  if (view && view.entries.length === view.count) return view.entries;
  return [...state.logs];
}

// `state` with `logs` showing all of `entries`, read lazily. The other members
// are carried over one by one, as a spread would read `state.logs`. A merge
// into this state (zustand's `setState` with a partial) reads `logs` once and
// keeps the copy as a plain member.
function withJournal(state: LogState, entries: LogEntry[]): LogState {
  const count = entries.length;
  let logs: LogEntry[] | undefined;
  const next: LogState = {
    get logs() {
      return (logs ??= entries.slice(0, count));
    },
    logsEnabled: state.logsEnabled,
    addLog: state.addLog,
    clearLogs: state.clearLogs,
    toggleLogs: state.toggleLogs,
  };
  journalViews.set(next, { entries, count });
  return next;
}

export const useLogStore = create<LogState>()((set) => ({
  logs: [],
  logsEnabled: true,
  addLog: (level, message) =>
    set((state) => {
      if (!state.logsEnabled) return state;
      const entries = journalEndingAt(state);
      entries.push({ timestamp: new Date(), level, message });
      return withJournal(state, entries);
    }, true),
  clearLogs: () => set({ logs: [] }),
  toggleLogs: () =>
    set((state) => (state.logsEnabled ? { logsEnabled: false, logs: [] } : { logsEnabled: true })),
}));
