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

// Nested arguments (a request body holding the whole thread) would be kept
// as their text, a new copy of every message for every request: over a long
// thread the log would grow with the square of its length. Kept instead as
// copies of their lists and records, which share the messages' texts, they
// cost the containers alone. A value of many short strings (a tool's schema)
// costs less as text, so it is written at once. The sizes, in bytes, of a
// copied list or record and of one of its members are rough; a kept text
// costs about a byte a character.
const COPIED_CONTAINER_BYTES = 64;
const COPIED_MEMBER_BYTES = 8;
// Deeper than this the value is written at once, which also catches a cycle.
const COPIED_DEPTH = 64;

interface CopyCost {
  copyBytes: number;
  textChars: number;
}

const NOT_COPIED = Symbol("not copied");

// A copy of the lists and plain records in `value` that JSON will write as it
// would write `value` now, sharing every other value; NOT_COPIED for what JSON
// writes otherwise later or only through the replacer: an Error, a value with
// a JSON form of its own, an object of another kind, or too deep a nesting.
function laterCopy(value: unknown, depth: number, cost: CopyCost): unknown {
  if (typeof value === "string") cost.textChars += value.length;
  if (typeof value !== "object" || value === null) return value;
  const prototype = Object.getPrototypeOf(value);
  const isList = Array.isArray(value);
  if (!isList && prototype !== Object.prototype && prototype !== null) return NOT_COPIED;
  if (depth === COPIED_DEPTH || "toJSON" in value) return NOT_COPIED;
  // Each member is read once, as JSON would read it now.
  const copy = (isList ? (value as unknown[]).slice() : { ...value }) as Record<string, unknown>;
  cost.copyBytes += COPIED_CONTAINER_BYTES;
  for (const key of Object.keys(copy)) {
    cost.copyBytes += COPIED_MEMBER_BYTES;
    const member = copy[key];
    const copied = laterCopy(member, depth + 1, cost);
    if (copied === NOT_COPIED) return NOT_COPIED;
    // A member named "__proto__" must stay a member, not become the prototype.
    if (copied !== member) Object.defineProperty(copy, key, { value: copied, writable: true, enumerable: true, configurable: true });
  }
  return copy;
}

// Plain values are copied now and written when the entry is first read: the
// copy keeps the text what it was at the call even if the caller changes its
// record later. So are nested values whose strings outweigh their copies.
// Anything else is written at once.
function structuredMessage(text: unknown, rest: unknown[]): LogMessage {
  const label = String(text);
  if (holdsOnlyPlainValues(rest)) {
    // The list is this call's own, so the copies can take the records' places.
    for (let index = 0; index < rest.length; index++) rest[index] = copyOfRecord(rest[index]);
    return new PlainValuesJson(label, rest);
  }
  const cost: CopyCost = { copyBytes: 0, textChars: 0 };
  let copies: unknown = NOT_COPIED;
  try {
    copies = laterCopy(rest, 0, cost);
  } catch {
    // A member that fails to be read fails JSON too, which is handled there.
  }
  if (copies === NOT_COPIED || cost.textChars <= cost.copyBytes) return `${label} ${jsonText(rest, false)}`;
  return new PlainValuesJson(label, copies as unknown[]);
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
  // For values the caller never changes afterwards, such as the rows the
  // start-up load puts into the store, where a change replaces a row and its
  // map instead of editing them: they are kept as they are, neither copied
  // nor written, and written when the entry is first read. A copy of every
  // stored message would cost the start-up time and memory for an entry that
  // is seldom read.
  debugUnchanged(text: unknown, ...rest: unknown[]): void {
    console.debug(text, ...rest);
    add("debug", () => new PlainValuesJson(String(text), rest));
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
