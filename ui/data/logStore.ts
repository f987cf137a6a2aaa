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
//
// Writing an entry's text (the JSON of a chunk's event) costs more than the
// rest of handling the chunk, and most entries are never read. So an entry
// may be given how to write its text instead of the text, and writes it the
// first time it is read, once.
import { create } from "zustand";

export type LogLevel = "debug" | "error";

export interface LogEntry {
  timestamp: Date;
  level: LogLevel;
  message: string;
}

// What writes an entry's text the first time the entry is read.
export interface DeferredText {
  write(): string;
}

export type LogMessage = string | DeferredText;

interface LogState {
  logs: LogEntry[];
  logsEnabled: boolean;
  addLog: (level: LogLevel, message: LogMessage) => void;
  clearLogs: () => void;
  toggleLogs: () => void;
}

// A long stream's entries all stay in memory, and they cost the page more
// through the collector than through their making: so the time is kept as a
// number (a Date is several times its size) and both it and the text are made
// when first read, then kept.
class AddedEntry implements LogEntry {
  readonly level: LogLevel;
  #timestamp: number | Date = Date.now();
  #message: LogMessage;

  constructor(level: LogLevel, message: LogMessage) {
    this.level = level;
    this.#message = message;
  }

  get timestamp(): Date {
    if (typeof this.#timestamp === "number") this.#timestamp = new Date(this.#timestamp);
    return this.#timestamp;
  }

  get message(): string {
    if (typeof this.#message !== "string") this.#message = this.#message.write();
    return this.#message;
  }
}

// A state made by `addLog`. Its `logs` are the first `count` entries of a
// journal that later states may have pushed more onto.
class JournalState implements LogState {
  declare readonly logs: LogEntry[];
  readonly logsEnabled: boolean;
  readonly addLog: LogState["addLog"];
  readonly clearLogs: LogState["clearLogs"];
  readonly toggleLogs: LogState["toggleLogs"];
  readonly #entries: LogEntry[];
  readonly #count: number;
  #copy: LogEntry[] | undefined;

  private constructor(state: LogState, entries: LogEntry[]) {
    this.#entries = entries;
    this.#count = entries.length;
    // An own member, so that a merge into this state (zustand's `setState`
    // with a partial) reads the list and keeps it as a plain member.
    Object.defineProperty(this, "logs", { get: JournalState.#readLogs, enumerable: true, configurable: true });
    this.logsEnabled = state.logsEnabled;
    this.addLog = state.addLog;
    this.clearLogs = state.clearLogs;
    this.toggleLogs = state.toggleLogs;
  }

  // One getter for every state: a getter made per state would give each
  // state an object shape of its own, which costs more than the rest of
  // adding an entry.
  static #readLogs = function (this: JournalState): LogEntry[] {
    return (this.#copy ??= this.#entries.slice(0, this.#count));
  };

  // `state` with `entry` added. A state that shows its whole journal (the
  // newest one) has it extended in place; any other (a state set from
  // outside, or an older state put back) has its list copied into a new one.
  static adding(state: LogState, entry: LogEntry): JournalState {
    const showsWholeJournal = state instanceof JournalState && state.#count === state.#entries.length;
    const entries = showsWholeJournal ? state.#entries : [...state.logs];
    entries.push(entry);
    return new JournalState(state, entries);
  }
}

export const useLogStore = create<LogState>()((set) => ({
  logs: [],
  logsEnabled: true,
  addLog: (level, message) =>
    set(
      (state) => (state.logsEnabled ? JournalState.adding(state, new AddedEntry(level, message)) : state),
      true,
    ),
  clearLogs: () => set({ logs: [] }),
  toggleLogs: () =>
    set((state) => (state.logsEnabled ? { logsEnabled: false, logs: [] } : { logsEnabled: true })),
}));
