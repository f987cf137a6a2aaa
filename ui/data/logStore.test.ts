import { act, renderHook } from "@testing-library/react";
import { beforeEach, describe, expect, test } from "vitest";
import { useLogStore, type LogEntry } from "./logStore";

beforeEach(() => {
  useLogStore.setState(useLogStore.getInitialState(), true);
});

const add = (...messages: string[]) => messages.forEach((message) => useLogStore.getState().addLog("debug", message));
const texts = (logs: LogEntry[]) => logs.map((entry) => entry.message);
const current = () => texts(useLogStore.getState().logs);

describe("log list", () => {
  test("each entry hands out a new list; lists handed out before stay as they were", () => {
    add("a");
    const first = useLogStore.getState().logs;
    add("b", "c");
    const third = useLogStore.getState().logs;
    expect(third).not.toBe(first);
    expect(useLogStore.getState().logs).toBe(third);
    expect(texts(first)).toEqual(["a"]);
    expect(texts(third)).toEqual(["a", "b", "c"]);
    third.push({ timestamp: new Date(), level: "error", message: "written by a reader" });
    add("d");
    expect(current()).toEqual(["a", "b", "c", "d"]);
  });

  // Putting an earlier state back, as tests and a reset do, must not let the
  // entries added after it leak into the list that follows.
  type LogState = ReturnType<typeof useLogStore.getState>;
  test.each<[string, (afterFirst: LogState) => void, string[]]>([
    ["the initial state", () => useLogStore.setState(useLogStore.getInitialState(), true), []],
    ["the state after the first entry", (afterFirst) => useLogStore.setState(afterFirst, true), ["a"]],
    ["a list set from outside", () => useLogStore.setState({ logs: [entry("x"), entry("y")] }), ["x", "y"]],
    ["an emptied list", () => useLogStore.getState().clearLogs(), []],
  ])("after %s is put back, the next entry extends that list only", (_name, putBack, before) => {
    add("a");
    const afterFirst = useLogStore.getState();
    add("b", "c");
    const abandoned = useLogStore.getState().logs;
    putBack(afterFirst);
    add("n");
    expect(current()).toEqual([...before, "n"]);
    expect(texts(abandoned)).toEqual(["a", "b", "c"]);
    expect(texts(afterFirst.logs)).toEqual(["a"]);
  });

  test("a merge into the state keeps the list and later entries extend it", () => {
    add("a", "b");
    useLogStore.setState({ logsEnabled: true });
    add("c");
    expect(current()).toEqual(["a", "b", "c"]);
  });

  test("a view subscribed to the list re-renders with each entry", () => {
    const { result } = renderHook(() => useLogStore((state) => state.logs));
    const seen = [result.current];
    act(() => add("a"));
    seen.push(result.current);
    act(() => add("b"));
    seen.push(result.current);
    expect(seen.map(texts)).toEqual([[], ["a"], ["a", "b"]]);
    expect(new Set(seen).size).toBe(3);
  });
});

function entry(message: string): LogEntry {
  return { timestamp: new Date(), level: "debug", message };
}
