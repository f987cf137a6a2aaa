import { afterEach, beforeEach, expect, test, vi } from "vitest";
import { throttle } from "./throttle";

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

test("runs at once after a quiet spell and folds later calls into one trailing run with the latest arguments", () => {
  const runs: [number, string][] = [];
  const start = Date.now();
  const limited = throttle((id: string) => runs.push([Date.now() - start, id]), 150);
  limited("a");
  vi.advanceTimersByTime(50);
  limited("b");
  vi.advanceTimersByTime(50);
  limited("c");
  vi.advanceTimersByTime(100);
  expect(runs).toEqual([
    [0, "a"],
    [150, "c"],
  ]);
  limited("d");
  vi.advanceTimersByTime(150);
  expect(runs.at(-1)).toEqual([300, "d"]);
  vi.advanceTimersByTime(1000);
  limited("e");
  expect(runs.at(-1)).toEqual([1350, "e"]);
  expect(runs).toHaveLength(4);
});
