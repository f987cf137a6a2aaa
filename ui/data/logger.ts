// The page's logger: every call goes to the developer console unchanged and
// becomes one entry of the in-app log.
//
//   logger.debug("sqlGetChatById", { id });  // entry: 'sqlGetChatById [{"id":"…"}]'
//
// Never pass an API key, or a record holding one, to any method.
import { useLogStore, type DeferredText, type LogLevel, type LogMessage } from "./logStore";

// Errors have no enumerable members, so JSON would show them as {}; the log
// shows their text instead.
function jsonReplacer(_key: string, value: unknown): unknown {
  return value instanceof Error ? String(value) : value;
}

// Whether JSON can write the arguments without the replacer: none is an
// Error, a list or has its own JSON form, and none has a member that is an
// object. A replacer makes JSON several times slower, and the engine logs a
// record of plain values (the event) for every streamed chunk. Such
// arguments are also copied whole by copying each record one level deep.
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
function jsonText(rest: unknown[], plain: boolean): string {
  try {
    return plain ? JSON.stringify(rest) : JSON.stringify(rest, jsonReplacer);
  } catch {
    return String(rest);
  }
}

const copyOfRecord = (value: unknown) => (typeof value === "object" && value !== null ? { ...value } : value);

class PlainValuesJson implements DeferredText {
  constructor(
    private readonly label: string,
    private readonly values: unknown[],
  ) {}

  write(): string {
    return `${this.label} ${jsonText(this.values, true)}`;
  }
}

// Plain values are copied now and written when the entry is first read: the
// copy keeps the text what it was at the call even if the caller changes its
// record later. Anything else is written at once.
function structuredMessage(text: unknown, rest: unknown[]): LogMessage {
  const label = String(text);
  if (!holdsOnlyPlainValues(rest)) return `${label} ${jsonText(rest, false)}`;
  // The list is this call's own, so the copies can take the records' places.
  for (let index = 0; index < rest.length; index++) rest[index] = copyOfRecord(rest[index]);
  return new PlainValuesJson(label, rest);
}

// The message is prepared only when the log would keep it: the engine logs
// every streamed chunk, and with logging off that work would be thrown away.
function add(level: LogLevel, message: () => LogMessage): void {
  const log = useLogStore.getState();
  if (log.logsEnabled) log.addLog(level, message());
}

export const logger = {
  info(text: unknown, ...rest: unknown[]): void {
    console.log(text, ...rest);
    add("debug", () => structuredMessage(text, rest));
  },
  debug(text: unknown, ...rest: unknown[]): void {
    console.debug(text, ...rest);
    add("debug", () => structuredMessage(text, rest));
  },
  error(text: unknown, ...rest: unknown[]): void {
    console.error(text, ...rest);
    add("error", () => structuredMessage(text, rest));
  },
  warn(text: unknown, ...rest: unknown[]): void {
    console.warn(text, ...rest);
    add("error", () => [text, ...rest].map((part) => String(part)).join(" "));
  },
};
