// @vitest-environment node
import { describe, expect, test } from "vitest";
import { eventStreamData, eventStreamEvents, type StreamEvent } from "./eventStream";

const encoder = new TextEncoder();

// Hands out one piece per read, then ends or fails.
function bodyOf(pieces: Uint8Array[], failure?: Error): ReadableStream<Uint8Array> {
  let next = 0;
  return new ReadableStream({
    pull(controller) {
      if (next < pieces.length) controller.enqueue(pieces[next++]);
      else if (failure) controller.error(failure);
      else controller.close();
    },
  });
}

// The body cut into pieces of `size` bytes, so every line end, every field
// and every UTF-8 character is split across reads somewhere.
function cut(text: string, size: number): Uint8Array[] {
  const bytes = encoder.encode(text);
  const pieces: Uint8Array[] = [];
  for (let at = 0; at < bytes.length; at += size) pieces.push(bytes.subarray(at, at + size));
  return pieces;
}

async function readAll(body: ReadableStream<Uint8Array>): Promise<string[]> {
  const events: string[] = [];
  for await (const batch of eventStreamData(body)) events.push(...batch);
  return events;
}

describe("event stream data", () => {
  test.each<[string, string, string[]]>([
    ["data lines with and without the blank after the colon", "data: a\n\ndata:b\n\ndata:  c\n\n", ["a", "b", " c"]],
    ["CR LF line ends", "data: a\r\n\r\ndata: b\r\n\r\n", ["a", "b"]],
    ["CR line ends", "data: a\r\rdata: b\r\r", ["a", "b"]],
    ["line ends mixed within one event", "data: a\r\ndata: b\rdata: c\n\n", ["a\nb\nc"]],
    ["several data lines joined by LF", "data: {\ndata: \"x\": 1\ndata: }\n\n", ['{\n"x": 1\n}']],
    ["comments, event names, ids and unknown fields are skipped", ": ping\nevent: chunk\nid: 7\nretry: 10\nfoo: bar\ndata: x\n\n", ["x"]],
    ["a field whose name only begins with data is skipped", "dataset: x\ndata2\ndata: y\n\n", ["y"]],
    ["a field name alone is a field without value", "data\n\ndata\ndata\n\n", ["", "\n"]],
    ["an event without data lines is not reported", "event: ping\n\n\n\ndata: x\n\n", ["x"]],
    ["a colon in the value is kept", "data: a: b\n\n", ["a: b"]],
    ["UTF-8 text", "data: héllo ✓ 😀\n\n", ["héllo ✓ 😀"]],
    ["an event still open at the end is dropped", "data: a\n\ndata: b\n", ["a"]],
    ["a CR at the very end ends the event", "data: a\r\r", ["a"]],
    ["a CR LF pair is one line end, not two", "data: a\r\ndata: b\r\n\r\n", ["a\nb"]],
  ])("%s", async (_name, text, expected) => {
    for (const size of [1, 2, 3, 5, 1 << 16]) {
      expect(await readAll(bodyOf(cut(text, size))), `pieces of ${size} bytes`).toEqual(expected);
    }
  });

  const event = (data: string | undefined, lines = 1, complete = true): StreamEvent => ({ data, lines, complete });
  test.each<[string, string, StreamEvent[]]>([
    ["one data line", "data: a\r\n\r\n", [event("a")]],
    ["a comment alone, and an event name before its data", ": ping\n\nevent: chunk\ndata: x\n\n", [event(undefined), event("x", 2)]],
    ["data over two lines", "data: a\ndata: b\n\n", [event("a\nb", 2)]],
    ["blank lines between events make no event", "data: a\n\n\n\ndata: b\n\n", [event("a"), event("b")]],
    ["an event the body ends in, with and without its line end", "data: a\n", [event("a", 1, false)]],
    ["an unfinished last line", "data: a\n\ndata: {\"b", [event("a"), event('{"b', 1, false)]],
    ["an unfinished comment", "data: a\n\n: keep", [event("a"), event(undefined, 1, false)]],
    ["a CR at the very end ends a line, not the event", "data: a\r", [event("a", 1, false)]],
  ])("every event with its form: %s", async (_name, text, expected) => {
    for (const size of [1, 2, 3, 1 << 16]) {
      const events: StreamEvent[] = [];
      for await (const batch of eventStreamEvents(bodyOf(cut(text, size)))) events.push(...batch);
      expect(events, `pieces of ${size} bytes`).toEqual(expected);
    }
  });

  test("the events completed by one read come out as one batch", async () => {
    const batches: string[][] = [];
    const pieces = [encoder.encode("data: a\n\ndata: b\n\ndata: c"), encoder.encode("\n\n")];
    for await (const batch of eventStreamData(bodyOf(pieces))) batches.push(batch);
    expect(batches).toEqual([["a", "b"], ["c"]]);
  });

  test("a failed read fails the loop after the events before it", async () => {
    const events: string[] = [];
    const reading = (async () => {
      for await (const batch of eventStreamData(bodyOf(cut("data: a\n\ndata: b", 4), new Error("connection lost")))) {
        events.push(...batch);
      }
    })();
    await expect(reading).rejects.toThrow("connection lost");
    expect(events).toEqual(["a"]);
  });

  test("leaving the loop early cancels the body", async () => {
    let cancelled = false;
    const body = new ReadableStream<Uint8Array>({
      pull(controller) {
        controller.enqueue(encoder.encode("data: more\n\n"));
      },
      cancel() {
        cancelled = true;
      },
    });
    for await (const batch of eventStreamData(body)) {
      expect(batch).toEqual(["more"]);
      break;
    }
    expect(cancelled).toBe(true);
  });
});
