// @vitest-environment node
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { startProviderServer, type ProviderServer, type ScriptedReply } from "../../../e2e/provider_server";
import { ConnectionLost, fetchMarkingConnectionLossAfter } from "./failure";
import { SERVER_START_MS } from "../../test/allowances";

const SILENCE_LIMIT_MS = 300;
const fetchWatched = fetchMarkingConnectionLossAfter(SILENCE_LIMIT_MS);

let server: ProviderServer;
beforeAll(async () => {
  server = await startProviderServer();
}, SERVER_START_MS);
afterAll(() => server.close());

// What a reader of the body gets: the text that came, then how it ended.
async function readBody(reply: ScriptedReply): Promise<{ text: string; ending: unknown }> {
  server.reply(reply);
  const response = await fetchWatched(`${server.baseUrl}/v1/chat/completions`, { method: "POST", body: "{}" });
  const reader = response.body!.getReader();
  const decoder = new TextDecoder();
  let text = "";
  try {
    for (;;) {
      const { value, done } = await reader.read();
      if (done) return { text, ending: "end" };
      text += decoder.decode(value, { stream: true });
    }
  } catch (failure) {
    return { text, ending: failure };
  }
}

describe("a watched answer's body", () => {
  test("that falls silent for the limit fails as a lost connection", async () => {
    let release = () => {};
    const stall = new Promise<void>((resolve) => (release = resolve));
    const started = Date.now();
    const read = await readBody({ body: ["data: a\n\n", "data: b\n\n"], holdLast: stall });
    release();
    expect(read).toEqual({ text: "data: a\n\n", ending: expect.any(ConnectionLost) });
    expect((read.ending as ConnectionLost).message).toBe("Connection error.");
    expect(Date.now() - started).toBeGreaterThanOrEqual(SILENCE_LIMIT_MS);
  });

  test("whose pieces keep coming reads to its end, however long it takes in all", async () => {
    const pieces = Array.from({ length: 8 }, (_, index) => `data: ${index}\n\n`);
    expect(await readBody({ body: pieces, gapMs: SILENCE_LIMIT_MS / 4 })).toEqual({ text: pieces.join(""), ending: "end" });
  });
});
