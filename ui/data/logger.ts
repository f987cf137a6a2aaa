// The page's logger: every call goes to the developer console unchanged and
// becomes one entry of the in-app log.
//
//   logger.debug("sqlGetChatById", { id });  // entry: 'sqlGetChatById [{"id":"…"}]'
//
// Never pass an API key, or a record holding one, to any method.
import { useLogStore, type LogLevel } from "./logStore";

// Errors have no enumerable members, so JSON would show them as {}; the log
// shows their text instead.
function jsonReplacer(_key: string, value: unknown): unknown {
  return value instanceof Error ? String(value) : value;
}

// Whether JSON can write the arguments without the replacer: none is an
// Error, a list or has its own JSON form, and none has a member that is an
// object. A replacer makes JSON several times slower, and the engine logs a
// record of plain values (the event) for every streamed chunk.
function holdsOnlyPlainValues(rest: unknown[]): boolean {
  for (const value of rest) {
    if (typeof value !== "object" || value === null) continue;
    if (Array.isArray(value) || value instanceof Error || "toJSON" in value) return false;
    for (const key in value) {
      const member = (value as Record<string, unknown>)[key];
      if (typeof member === "object" && member !== null) return false;
    }
  }
  return true;
}

// A record that JSON cannot write (a cycle, a bigint) is logged by its text
// rather than failing the caller.
function jsonText(rest: unknown[]): string {
  try {
    return holdsOnlyPlainValues(rest) ? JSON.stringify(rest) : JSON.stringify(rest, jsonReplacer);
  } catch {
    return String(rest);
  }
}

const structuredMessage = (text: unknown, rest: unknown[]) => () => `${String(text)} ${jsonText(rest)}`;

// The message is written only when the log would keep it: the engine logs
// every streamed chunk, and with logging off that text would be thrown away.
function add(level: LogLevel, message: () => string): void {
  const log = useLogStore.getState();
  if (log.logsEnabled) log.addLog(level, message());
}

export const logger = {
  info(text: unknown, ...rest: unknown[]): void {
    console.log(text, ...rest);
    add("debug", structuredMessage(text, rest));
  },
  debug(text: unknown, ...rest: unknown[]): void {
    console.debug(text, ...rest);
    add("debug", structuredMessage(text, rest));
  },
  error(text: unknown, ...rest: unknown[]): void {
    console.error(text, ...rest);
    add("error", structuredMessage(text, rest));
  },
  warn(text: unknown, ...rest: unknown[]): void {
    console.warn(text, ...rest);
    add("error", () => [text, ...rest].map((part) => String(part)).join(" "));
  },
};
