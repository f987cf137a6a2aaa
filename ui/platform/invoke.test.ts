// What the page's end of the invoke channel sends and what it refuses to.
import { beforeEach, expect, test, vi } from "vitest";
import { invoke, MAX_ARGUMENT_DEPTH } from "./invoke";

const postMessage = vi.fn((_message: unknown) => Promise.resolve({ ok: true, value: "sent" }));

window.__VEMORA_INVOKE__ = postMessage;

beforeEach(() => {
  postMessage.mockClear();
});

// Arguments that are `levels` objects deep, the arguments object included.
function nested(levels: number): Record<string, unknown> {
  let value: Record<string, unknown> = {};
  for (let level = 1; level < levels; level++) value = { a: value };
  return value;
}

const cyclic: Record<string, unknown> = { name: "loop" };
cyclic.self = { back: cyclic };

test.each<[string, () => Record<string, unknown> | Uint8Array]>([
  ["arguments as deep as the bound", () => nested(MAX_ARGUMENT_DEPTH)],
  ["a list of many flat values", () => ({ values: Array.from({ length: 100_000 }, (_, index) => index) })],
  ["bytes", () => new Uint8Array(100_000)],
])("%s are sent", async (_what, args) => {
  await expect(invoke("some_command", args())).resolves.toBe("sent");
  expect(postMessage).toHaveBeenCalledTimes(1);
});

test.each<[string, () => Record<string, unknown>]>([
  ["nested one level past the bound", () => nested(MAX_ARGUMENT_DEPTH + 1)],
  ["nested a hundred thousand levels", () => nested(100_000)],
  ["with a list around the deepest object", () => ({ list: [nested(MAX_ARGUMENT_DEPTH)] })],
  ["holding a cycle", () => cyclic],
])("arguments %s are refused with a text, and nothing is sent", async (_what, args) => {
  await expect(invoke("mcp_client_call_tool", args())).rejects.toBe(
    "The arguments of mcp_client_call_tool are nested more than 512 levels deep",
  );
  expect(postMessage).not.toHaveBeenCalled();
});
