import { afterEach, beforeEach, expect, test, vi } from "vitest";
import { ReplySaves } from "./replySaves";

const INTERVAL = 1000;

// A reply whose shown text the test sets, and writes the test settles by
// hand; `writes` lists each write as it starts.
function fixture() {
  let shown = "";
  const writes: string[] = [];
  const settle: { resolve: () => void; reject: (reason: unknown) => void }[] = [];
  const failures: unknown[] = [];
  const started = (kind: string) => (_id: string, text: string) => {
    writes.push(`${kind} ${text}`);
    return new Promise<void>((resolve, reject) => settle.push({ resolve, reject }));
  };
  const saves = new ReplySaves({
    append: started("append"),
    store: started("store"),
    shownText: () => shown,
    intervalMs: INTERVAL,
    onFailure: (_id, failure) => failures.push(failure),
  });
  const show = (text: string) => {
    shown += text;
    saves.grew("m");
  };
  // Lets the oldest unsettled write succeed (or fail) and its callbacks run.
  const done = async (failure?: unknown) => {
    const next = settle.shift()!;
    if (failure === undefined) next.resolve();
    else next.reject(failure);
    await vi.advanceTimersByTimeAsync(0);
  };
  return { saves, show, writes, done, failures, shown: () => shown };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

test("the shown text is written an interval after it grew, each write adding what was shown since the last", async () => {
  const { show, writes, done } = fixture();
  show("a");
  await vi.advanceTimersByTimeAsync(600);
  show("b");
  expect(writes).toEqual([]);
  await vi.advanceTimersByTimeAsync(400);
  expect(writes).toEqual(["append ab"]);
  await done();
  await vi.advanceTimersByTimeAsync(5 * INTERVAL);
  expect(writes).toEqual(["append ab"]);
  show("c");
  await vi.advanceTimersByTimeAsync(INTERVAL);
  expect(writes).toEqual(["append ab", "append c"]);
});

test("while a write is in flight, writes that come due wait for it and then take the latest text once", async () => {
  const { show, writes, done } = fixture();
  show("a");
  await vi.advanceTimersByTimeAsync(INTERVAL);
  for (const text of ["b", "c", "d"]) {
    show(text);
    await vi.advanceTimersByTimeAsync(INTERVAL);
  }
  expect(writes).toEqual(["append a"]);
  await done();
  expect(writes).toEqual(["append a", "append bcd"]);
});

test("finish stores the whole text given, after the write in flight has settled", async () => {
  const { saves, show, writes, done } = fixture();
  show("partial ");
  await vi.advanceTimersByTimeAsync(INTERVAL);
  show("rest");
  const finished = saves.finish("m", "partial rest");
  await vi.advanceTimersByTimeAsync(5 * INTERVAL);
  expect(writes).toEqual(["append partial "]);
  await done();
  expect(writes).toEqual(["append partial ", "store partial rest"]);
  await done();
  await finished;
});

test("a failed periodic write is reported once and ends the reply's saving", async () => {
  const { saves, show, writes, done, failures } = fixture();
  show("a");
  await vi.advanceTimersByTimeAsync(INTERVAL);
  show("b");
  await vi.advanceTimersByTimeAsync(INTERVAL);
  await done("database or disk is full");
  expect(failures).toEqual(["database or disk is full"]);
  show("c");
  await vi.advanceTimersByTimeAsync(3 * INTERVAL);
  expect(writes).toEqual(["append a"]);
  saves.stop("m");
});

test("a failure that finish waits on rejects finish, and nothing more is written", async () => {
  const { saves, show, writes, done, failures } = fixture();
  show("a");
  await vi.advanceTimersByTimeAsync(INTERVAL);
  const finished = saves.finish("m", "ab");
  const outcome = finished.then(
    () => "stored",
    (failure: unknown) => failure,
  );
  await done("database or disk is full");
  expect(await outcome).toBe("database or disk is full");
  expect(failures).toEqual([]);
  expect(writes).toEqual(["append a"]);
});

test("a write never ends between the two halves of a surrogate pair", async () => {
  const { show, writes, done } = fixture();
  const emoji = "\u{1F600}";
  show(`x${emoji[0]}`);
  await vi.advanceTimersByTimeAsync(INTERVAL);
  await done();
  show(`${emoji[1]}y`);
  await vi.advanceTimersByTimeAsync(INTERVAL);
  expect(writes).toEqual(["append x", `append ${emoji}y`]);
});
