import { beforeEach, describe, expect, test, vi } from "vitest";
import { quietConsole } from "../test/fixtures";
import { logger } from "./logger";
import { useLogStore } from "./logStore";

let spies: ReturnType<typeof quietConsole>;

beforeEach(() => {
  vi.restoreAllMocks();
  spies = quietConsole();
  useLogStore.setState(useLogStore.getInitialState(), true);
});

const entries = () => useLogStore.getState().logs.map((entry) => [entry.level, entry.message]);

describe("logger", () => {
  test.each([
    ["info", "log", "debug"],
    ["debug", "debug", "debug"],
    ["error", "error", "error"],
  ] as const)("%s writes the console's %s and a %s entry of text and JSON list", (method, consoleLevel, level) => {
    const record = { id: "x", n: 1 };
    logger[method]("label", record);
    expect(spies[consoleLevel]).toHaveBeenCalledWith("label", record);
    expect(entries()).toEqual([[level, 'label [{"id":"x","n":1}]']]);
  });

  test("a call with no further arguments ends in a blank and []", () => {
    logger.debug("sqlGetAllChats");
    expect(entries()).toEqual([["debug", "sqlGetAllChats []"]]);
  });

  test("warn joins the plain texts and logs at level error", () => {
    logger.warn("careful", 3, "now");
    expect(spies.warn).toHaveBeenCalledWith("careful", 3, "now");
    expect(entries()).toEqual([["error", "careful 3 now"]]);
  });

  test("an error is written by its text; a record JSON cannot write does not fail the call", () => {
    const cyclic: Record<string, unknown> = {};
    cyclic.self = cyclic;
    logger.error("Failed:", new Error("boom"));
    expect(() => logger.debug("cyclic", cyclic)).not.toThrow();
    expect(entries()[0]).toEqual(["error", 'Failed: ["Error: boom"]']);
  });

  const boom = new Error("boom");
  test.each<[string, unknown[], string]>([
    ["an error among the arguments", [boom, 7], '["Error: boom",7]'],
    ["an error with members of its own", [Object.assign(new Error("boom"), { status: 500 })], '["Error: boom"]'],
    ["an error in a record", [{ failure: boom, id: "x" }], '[{"failure":"Error: boom","id":"x"}]'],
    ["an error in a list", [[1, boom]], '[[1,"Error: boom"]]'],
    ["an error two levels down", [{ outer: { inner: boom } }], '[{"outer":{"inner":"Error: boom"}}]'],
    ["an error in a record's JSON form", [{ toJSON: () => ({ failure: boom }) }], '[{"failure":"Error: boom"}]'],
    ["a record of plain values", [{ id: "x", n: 1, on: true, none: null, gone: undefined }], '[{"id":"x","n":1,"on":true,"none":null}]'],
    ["a date", [new Date(0)], '["1970-01-01T00:00:00.000Z"]'],
  ])("%s: the entry holds the JSON text, errors written by their text", (_name, rest, json) => {
    logger.debug("label", ...rest);
    expect(entries()).toEqual([["debug", `label ${json}`]]);
  });
  // The entry's text is written when it is first read, long after the call.
  test.each<[string, Record<string, unknown>, (record: Record<string, unknown>) => void, string]>([
    ["a record of plain values", { id: "x", n: 1 }, (record) => Object.assign(record, { id: "y", extra: true }), '{"id":"x","n":1}'],
    ["a record holding a record", { id: "x", inner: { n: 1 } }, (record) => ((record.inner as { n: number }).n = 2), '{"id":"x","inner":{"n":1}}'],
  ])("%s changed after the call is shown as it was at the call", (_name, record, change, json) => {
    logger.debug("label", record);
    change(record);
    expect(entries()).toEqual([["debug", `label [${json}]`]]);
  });
});

test("a record handed over unchanged is written when read, as debug writes it", () => {
  const record = { rows: { a: { id: "a", star: false, content: "x".repeat(500) } }, none: {} };
  logger.debugUnchanged("label", record);
  logger.debug("label", record);
  const [handedOver, copied] = entries();
  expect(handedOver).toEqual(copied);
  expect(handedOver).toEqual(["debug", `label [${JSON.stringify(record)}]`]);
});

// A request body holds the whole thread, and a long thread is sent again
// with every reply: its texts are kept by reference until the entry is read.
describe("nested arguments with long texts", () => {
  const reply = (i: number) => `reply ${i} `.repeat(200);
  const body = () => ({
    model: "m",
    messages: Array.from({ length: 6 }, (_, i) => ({ role: i % 2 ? "assistant" : "user", content: reply(i) })),
    stream: true,
  });

  test.each<[string, () => unknown[], (rest: unknown[]) => void]>([
    ["a request body", () => [body()], () => {}],
    ["a body changed in depth after the call", () => [body()], ([b]) => {
      const changed = b as ReturnType<typeof body>;
      changed.messages[0].content = "changed";
      changed.messages.push({ role: "user", content: "added" });
    }],
    ["a list of records beside a number", () => [3, [{ text: reply(1) }, { text: reply(2) }]], ([, list]) => (list as unknown[]).pop()],
    ["a member named __proto__", () => [JSON.parse(`{"__proto__": {"text": "${reply(3)}"}, "n": 1}`)], () => {}],
  ])("%s: nothing is written at the call, and the entry reads as the arguments were", (_name, make, change) => {
    const rest = make();
    const expected = `label ${JSON.stringify(rest)}`;
    const stringify = vi.spyOn(JSON, "stringify");
    logger.debug("label", ...rest);
    expect(stringify).not.toHaveBeenCalled();
    change(rest);
    expect(entries()).toEqual([["debug", expected]]);
  });

  test.each<[string, unknown[], string]>([
    ["an error among long texts", [{ failure: new Error("boom"), text: reply(1) }], `[{"failure":"Error: boom","text":"${reply(1)}"}]`],
    ["a cycle", (() => { const cyclic: Record<string, unknown> = { text: reply(1) }; cyclic.self = cyclic; return [cyclic]; })(), "[object Object]"],
    ["a member that fails to be read", [{ text: reply(1), inner: { get failing(): string { throw new Error("unreadable"); } } }], "[object Object]"],
  ])("%s is written at the call, as before, without failing the caller", (_name, rest, json) => {
    logger.debug("label", ...rest);
    expect(entries()).toEqual([["debug", `label ${json}`]]);
  });
});

describe("log store", () => {
  test("switching logging off empties the list and keeps it empty; the console still gets every call", () => {
    logger.debug("one");
    useLogStore.getState().toggleLogs();
    expect(useLogStore.getState()).toMatchObject({ logsEnabled: false, logs: [] });
    logger.debug("two");
    expect(entries()).toEqual([]);
    expect(spies.debug).toHaveBeenCalledTimes(2);
    useLogStore.getState().toggleLogs();
    logger.debug("three");
    expect(entries()).toEqual([["debug", "three []"]]);
    useLogStore.getState().clearLogs();
    expect(useLogStore.getState()).toMatchObject({ logsEnabled: true, logs: [] });
  });

  test("entries carry the time they were added", () => {
    const before = Date.now();
    logger.debug("now");
    const [entry] = useLogStore.getState().logs;
    expect(entry.timestamp.getTime()).toBeGreaterThanOrEqual(before);
  });
});
