// What the page's end of the invoke channel sends and what it refuses to.
import { beforeEach, expect, test, vi } from "vitest";
import { invoke, MAX_ARGUMENT_DEPTH } from "./invoke";

const postMessage = vi.fn((_message: unknown) => Promise.resolve(JSON.stringify({ ok: true, value: "sent" })));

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

// A large list arrives as parts; `served` gives each token's body, answered
// after `delayMs` of its own so that parts come back out of order.
function replyInParts(served: Record<string, { text: string; delayMs: number; status?: number }>) {
  let inFlight = 0;
  let mostInFlight = 0;
  postMessage.mockImplementationOnce(() => Promise.resolve(JSON.stringify({ parts: Object.keys(served) })));
  const fetched = vi.spyOn(globalThis, "fetch").mockImplementation(async (input) => {
    const part = served[String(input).slice("/answers/".length)];
    inFlight++;
    mostInFlight = Math.max(mostInFlight, inFlight);
    await new Promise((resolve) => setTimeout(resolve, part.delayMs));
    inFlight--;
    return new Response(part.text, { status: part.status ?? 200 });
  });
  return { fetched, mostInFlight: () => mostInFlight };
}

test("a list in parts is the parts' elements in the tokens' order, with a few fetched at once", async () => {
  const served = Object.fromEntries(
    Array.from({ length: 7 }, (_, i) => [
      `t${i}`,
      { text: JSON.stringify([{ id: 2 * i, text: "a,b]" }, { id: 2 * i + 1, z: null, a: [i] }]), delayMs: 7 - i },
    ]),
  );
  const { fetched, mostInFlight } = replyInParts(served);
  const rows = await invoke<Record<string, unknown>[]>("plugin:sql|select", {});
  expect(fetched).toHaveBeenCalledTimes(7);
  fetched.mockRestore();
  expect(rows.map((row) => row.id)).toEqual(Array.from({ length: 14 }, (_, i) => i));
  expect(Object.keys(rows[1])).toEqual(["id", "z", "a"]);
  expect(mostInFlight()).toBe(3);
});

test("a part that cannot be fetched fails the call with the status", async () => {
  const { fetched } = replyInParts({
    a: { text: "[1]", delayMs: 0 },
    b: { text: "Not Found", delayMs: 1, status: 404 },
  });
  await expect(invoke("plugin:sql|select", {})).rejects.toThrow("The answer of plugin:sql|select could not be fetched (404)");
  fetched.mockRestore();
});
