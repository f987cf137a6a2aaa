import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { debounce, throttle } from "./rateLimit";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

type Limiter = (fn: (n: number) => void, ms: number) => (n: number) => void;

// Makes the calls at their times (ms after the start) and answers the
// (time, argument) pairs of the calls that got through.
function replay(limiter: Limiter, ms: number, calls: readonly (readonly [number, number])[]): [number, number][] {
  const seen: [number, number][] = [];
  const limited = limiter((n) => seen.push([Date.now(), n]), ms);
  const start = Date.now();
  for (const [at, arg] of calls) {
    vi.advanceTimersByTime(at - (Date.now() - start));
    limited(arg);
  }
  vi.advanceTimersByTime(1000);
  return seen.map(([t, n]) => [t - start, n]);
}

describe("throttle", () => {
  test.each([
    ["single call goes through at once", [[0, 1]], [[0, 1]]],
    ["burst: leading and trailing with the latest argument", [[0, 1], [10, 2], [20, 3]], [[0, 1], [150, 3]]],
    ["calls across windows", [[0, 1], [200, 2], [210, 3]], [[0, 1], [200, 2], [350, 3]]],
    ["trailing call opens a new window", [[0, 1], [100, 2], [200, 3]], [[0, 1], [150, 2], [300, 3]]],
  ] as const)("%s", (_name, calls, expected) => {
    expect(replay(throttle, 150, calls)).toEqual(expected);
  });
});

describe("debounce", () => {
  test.each([
    ["fires once after the pause", [[0, 1], [100, 2], [250, 3]], [[550, 3]]],
    ["separate pauses fire separately", [[0, 1], [400, 2]], [[300, 1], [700, 2]]],
  ] as const)("%s", (_name, calls, expected) => {
    expect(replay(debounce, 300, calls)).toEqual(expected);
  });

  test("cancel drops the pending call", () => {
    const fn = vi.fn();
    const limited = debounce(fn, 100);
    limited();
    limited.cancel();
    vi.advanceTimersByTime(500);
    expect(fn).not.toHaveBeenCalled();
  });
});
