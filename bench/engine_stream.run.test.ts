// Engine throughput: a 20,000-chunk OpenAI reply streamed from the local
// provider server through sendMessage into the data store, beside the same
// stream read by a bare fetch reader (decode, split events, parse each JSON
// chunk) in the same run. Runs alternate; medians are quoted.
//
// Console writes are discarded on both sides, as in the web view when no
// inspector is open; the in-app log keeps every record the engine writes.
// A third side runs the engine with the in-app log switched off, to show what
// the log's share of the cost is.
import "../ui/test/host";
import { expect, test } from "vitest";
import { openaiFinish, openaiStream, openaiText, startProviderServer, type ProviderServer } from "../e2e/provider_server";
import { useAppStore } from "../ui/data/appStore";
import { useDataStore } from "../ui/data/dataStore";
import { defaultProjectId } from "../ui/data/defaults";
import { useLogStore } from "../ui/data/logStore";
import { initDatabase } from "../ui/data/startup";
import { uiActions, useUiStore } from "../ui/data/uiStore";
import { sendMessage } from "../ui/engine/sendMessage";
import { useSqlFile } from "../ui/test/host";

const CHUNKS = 20_000;
const RUNS = 5;
const PIECE_BYTES = 8192;

const body = openaiStream([...Array.from({ length: CHUNKS }, (_, index) => openaiText(`t${index} `)), openaiFinish("stop")]);
const expectedText = Array.from({ length: CHUNKS }, (_, index) => `t${index} `).join("");

async function bareReader(server: ProviderServer): Promise<number> {
  server.reply({ body, pieceBytes: PIECE_BYTES });
  const started = performance.now();
  const response = await fetch(`${server.baseUrl}/v1/chat/completions`, { method: "POST", body: "{}" });
  const reader = response.body!.getReader();
  const decoder = new TextDecoder();
  let buffer = "";
  let text = "";
  for (;;) {
    const { value, done } = await reader.read();
    if (done) break;
    buffer += decoder.decode(value, { stream: true });
    let end: number;
    while ((end = buffer.indexOf("\n\n")) >= 0) {
      const data = buffer.slice(6, end);
      buffer = buffer.slice(end + 2);
      if (data !== "[DONE]") text += JSON.parse(data).choices[0].delta.content ?? "";
    }
  }
  const elapsed = performance.now() - started;
  expect(text).toBe(expectedText);
  return elapsed;
}

async function engine(server: ProviderServer, logsEnabled: boolean): Promise<{ elapsed: number; updates: number }> {
  useSqlFile();
  useDataStore.setState(useDataStore.getInitialState(), true);
  await initDatabase();
  useLogStore.setState({ logs: [], logsEnabled });
  server.reply({ body, pieceBytes: PIECE_BYTES });

  let updates = 0;
  const unsubscribeData = useDataStore.subscribe((state, previous) => {
    if (state.messages === previous.messages) return;
    for (const [id, message] of Object.entries(state.messages)) {
      if (message.role === "assistant" && previous.messages[id] && previous.messages[id].content !== message.content) updates++;
    }
  });
  uiActions.setIsSending(defaultProjectId, true);
  const ended = new Promise<void>((resolve) => {
    const unsubscribe = useUiStore.subscribe((state) => {
      if (!state.isSending[defaultProjectId]) {
        unsubscribe();
        resolve();
      }
    });
  });

  const started = performance.now();
  await sendMessage({ threadId: defaultProjectId, message: "Count", attachments: [] });
  await ended;
  const elapsed = performance.now() - started;
  unsubscribeData();
  const reply = Object.values(useDataStore.getState().messages).find((message) => message.role === "assistant");
  expect(reply?.content).toBe(expectedText);
  return { elapsed, updates };
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

test("engine_stream", { timeout: 600_000 }, async () => {
  const server = await startProviderServer();
  window.__VEMORA_ENDPOINTS__ = { openaiBaseUrl: server.baseUrl };
  useAppStore.setState({ apiKeys: { openai: "sk-bench" }, selectedProvider: "openai", selectedModel: "gpt-4o" });
  const quiet = () => {};
  const saved = { log: console.log, debug: console.debug, error: console.error, warn: console.warn };
  Object.assign(console, { log: quiet, debug: quiet, error: quiet, warn: quiet });

  const bare: number[] = [];
  const ours: { elapsed: number; updates: number }[] = [];
  const withoutLog: number[] = [];
  try {
    await bareReader(server);
    await engine(server, true);
    for (let run = 0; run < RUNS; run++) {
      bare.push(await bareReader(server));
      ours.push(await engine(server, true));
      withoutLog.push((await engine(server, false)).elapsed);
    }
  } finally {
    Object.assign(console, saved);
    useLogStore.setState({ logsEnabled: true });
    await server.close();
  }

  const bareMs = median(bare);
  const oursMs = median(ours.map((run) => run.elapsed));
  const perChunk = (ms: number) => (ms * 1000) / CHUNKS;
  // One store update per started 150 ms of streaming, plus the move of the
  // last buffered text at completion.
  const allowedUpdates = (elapsed: number) => Math.ceil(elapsed / 150) + 1;
  const worstUpdates = ours.reduce((worst, run) =>
    run.updates / allowedUpdates(run.elapsed) > worst.updates / allowedUpdates(worst.elapsed) ? run : worst,
  );
  const allowed = allowedUpdates(worstUpdates.elapsed);
  console.log(`bare reader runs (ms): ${bare.map((ms) => ms.toFixed(1)).join(" ")}`);
  console.log(`engine runs (ms): ${ours.map((run) => run.elapsed.toFixed(1)).join(" ")}; store updates: ${ours.map((run) => run.updates).join(" ")}`);
  console.log(
    `RESULT name=engine_stream_us_per_chunk ours=${perChunk(oursMs).toFixed(2)} floor=${perChunk(bareMs).toFixed(2)} ratio=${(oursMs / bareMs).toFixed(2)} goal=1.5`,
  );
  const withoutLogMs = median(withoutLog);
  console.log(
    `RESULT name=engine_stream_us_per_chunk_log_off ours=${perChunk(withoutLogMs).toFixed(2)} floor=${perChunk(bareMs).toFixed(2)} ratio=${(withoutLogMs / bareMs).toFixed(2)} goal=1.5`,
  );
  console.log(
    `RESULT name=engine_stream_store_updates ours=${worstUpdates.updates} floor=${allowed} ratio=${(worstUpdates.updates / allowed).toFixed(2)} goal=1`,
  );
});
