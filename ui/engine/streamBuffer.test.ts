// The host stand-in must be in place before the stores load their keys.
import "../test/host";
import { afterEach, expect, test, vi } from "vitest";
import { useDataStore } from "../data/dataStore";
import type { Message } from "../data/records";
import { handleProviderEvent } from "./sendMessage";

afterEach(() => {
  vi.useRealTimers();
});

const message = (id: string): Message => ({
  id,
  thread_id: "t",
  star: false,
  content: "",
  role: "assistant",
  created_at: "2025-01-01 00:00:00",
  updated_at: "2025-01-01 00:00:00",
  deleted_at: null,
});

test("one throttle serves all replies: a trailing run takes the latest caller's text, the other's waits for its next chunk", () => {
  vi.useFakeTimers();
  useDataStore.setState({ messages: { a: message("a"), b: message("b") } });
  const contents = () => [useDataStore.getState().messages.a.content, useDataStore.getState().messages.b.content];
  const chunk = (responseId: string, content: string) => handleProviderEvent({ type: "textChunk", responseId, content });

  chunk("a", "1");
  expect(contents()).toEqual(["1", ""]);
  chunk("b", "x");
  chunk("a", "2");
  expect(contents()).toEqual(["1", ""]);
  vi.advanceTimersByTime(150);
  expect(contents()).toEqual(["12", ""]);
  vi.advanceTimersByTime(500);
  chunk("b", "y");
  expect(contents()).toEqual(["12", "xy"]);
});
