// The in-app log that the logs viewer shows. In memory only; switching
// logging off empties it and drops entries until it is switched on again.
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

export const useLogStore = create<LogState>()((set) => ({
  logs: [],
  logsEnabled: true,
  addLog: (level, message) =>
    set((state) =>
      state.logsEnabled ? { logs: [...state.logs, { timestamp: new Date(), level, message }] } : state,
    ),
  clearLogs: () => set({ logs: [] }),
  toggleLogs: () =>
    set((state) => (state.logsEnabled ? { logsEnabled: false, logs: [] } : { logsEnabled: true })),
}));
