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

// A record that JSON cannot write (a cycle, a bigint) is logged by its text
// rather than failing the caller.
function jsonText(rest: unknown[]): string {
  try {
    return JSON.stringify(rest, jsonReplacer);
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
