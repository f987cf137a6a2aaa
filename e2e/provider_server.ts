// A local stand-in for the OpenAI, Anthropic and Gemini streaming APIs.
//
//   const server = await startProviderServer();
//   server.reply({ body: openaiEvents([openaiText("Hi"), openaiFinish("stop")]), gapMs: 10 });
//   ... point the page's endpoint overrides at server.baseUrl, send ...
//   expect(server.requests[0].headers["authorization"]).toBe("Bearer sk-test");
//
// Each request takes the first queued reply whose `match` accepts it, so a test
// scripts exactly what the wire carries: bodies cut into tiny pieces (also
// inside a UTF-8 character), pauses between pieces, connections dropped
// mid-stream and error statuses with or without bodies. Every request is
// recorded with its path, headers and body so tests can assert on the wire.
//
// As the Gemini service does, the server refuses a Gemini request whose
// current turn holds a function call it sent with a thought signature, when
// the call comes back without that signature.
import http from "node:http";
import type { AddressInfo } from "node:net";

export interface RecordedRequest {
  method: string;
  // Path with the query string, as sent.
  path: string;
  // Header names in lower case.
  headers: Record<string, string>;
  body: string;
  // The body parsed as JSON, or undefined when it is not JSON.
  json: any;
}

export interface ScriptedReply {
  match?: (request: RecordedRequest) => boolean;
  status?: number;
  headers?: Record<string, string>;
  // Sent piece by piece in this order; a single text or buffer is one piece.
  body?: string | Uint8Array | Array<string | Uint8Array>;
  // Re-cuts the whole body into pieces of this many bytes.
  pieceBytes?: number;
  // Pause before each piece after the first.
  gapMs?: number;
  // Waits for this promise before sending the last piece.
  holdLast?: Promise<void>;
  // Destroys the connection after the last piece instead of ending the reply.
  cut?: boolean;
}

export interface ProviderServer {
  baseUrl: string;
  requests: RecordedRequest[];
  reply(...replies: ScriptedReply[]): void;
  // Replies queued but not yet taken by a request.
  pending(): number;
  close(): Promise<void>;
}

const encoder = new TextEncoder();

function toPieces(reply: ScriptedReply): Uint8Array[] {
  const body = reply.body ?? "";
  const pieces = (Array.isArray(body) ? body : [body]).map((piece) =>
    typeof piece === "string" ? encoder.encode(piece) : piece,
  );
  if (!reply.pieceBytes) return pieces;
  const whole = Buffer.concat(pieces);
  const cut: Uint8Array[] = [];
  for (let at = 0; at < whole.length; at += reply.pieceBytes) {
    cut.push(whole.subarray(at, at + reply.pieceBytes));
  }
  return cut;
}

function contentTypeOf(reply: ScriptedReply): string {
  if (typeof reply.body === "string" && /^\s*[[{]/.test(reply.body)) return "application/json";
  return "text/event-stream";
}

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

// The page calls the server from its own origin, so preflights are answered
// the way the real services answer them.
function corsHeaders(request: http.IncomingMessage): Record<string, string> {
  return {
    "access-control-allow-origin": "*",
    "access-control-allow-methods": "GET, POST, OPTIONS",
    "access-control-allow-headers": request.headers["access-control-request-headers"] ?? "*",
    "access-control-expose-headers": "*",
  };
}

async function send(reply: ScriptedReply, request: http.IncomingMessage, response: http.ServerResponse) {
  const pieces = toPieces(reply);
  response.writeHead(reply.status ?? 200, {
    "content-type": contentTypeOf(reply),
    "cache-control": "no-cache",
    ...corsHeaders(request),
    ...reply.headers,
  });
  response.flushHeaders();
  for (let index = 0; index < pieces.length; index++) {
    if (index > 0 && reply.gapMs) await sleep(reply.gapMs);
    if (index === pieces.length - 1 && reply.holdLast) await reply.holdLast;
    if (response.destroyed) return;
    response.write(pieces[index]);
  }
  if (reply.cut) {
    // Let the written bytes leave before the socket goes.
    await sleep(20);
    response.socket?.destroy();
  } else {
    response.end();
  }
}

// A Gemini function call as the service tells it apart: its name and arguments.
const geminiCallKey = (call: { name?: unknown; args?: unknown }) => JSON.stringify([call.name, call.args ?? {}]);

// The thought signatures of the function calls in a Gemini reply's events.
function signaturesSent(reply: ScriptedReply, signatures: Map<string, string>): void {
  const text = Buffer.concat(toPieces(reply)).toString("utf8");
  for (const [, data] of text.matchAll(/^data: (.*)$/gm)) {
    let chunk: any;
    try {
      chunk = JSON.parse(data);
    } catch {
      continue;
    }
    for (const part of chunk?.candidates?.[0]?.content?.parts ?? []) {
      if (part.functionCall && part.thoughtSignature) signatures.set(geminiCallKey(part.functionCall), part.thoughtSignature);
    }
  }
}

// The service's refusal of a request whose current turn (what follows the
// last user text) has a call without the signature it was sent with.
function missingSignature(request: RecordedRequest, signatures: Map<string, string>): ScriptedReply | undefined {
  const contents: any[] = Array.isArray(request.json?.contents) ? request.json.contents : [];
  const turnStart = contents.findLastIndex((content) => content.role === "user" && content.parts?.some((part: any) => "text" in part));
  for (let index = turnStart + 1; index < contents.length; index++) {
    if (contents[index].role !== "model") continue;
    for (const part of contents[index].parts ?? []) {
      const sent = part.functionCall && signatures.get(geminiCallKey(part.functionCall));
      if (!sent || part.thoughtSignature === sent) continue;
      const message = `Function call \`${part.functionCall.name}\` in the \`${index}.\` content block is missing a \`thought_signature\`.`;
      return { status: 400, body: JSON.stringify({ error: { code: 400, message, status: "INVALID_ARGUMENT" } }) };
    }
  }
  return undefined;
}

export async function startProviderServer(): Promise<ProviderServer> {
  const requests: RecordedRequest[] = [];
  const queue: ScriptedReply[] = [];
  const geminiSignatures = new Map<string, string>();

  const server = http.createServer((request, response) => {
    const parts: Buffer[] = [];
    request.on("data", (part: Buffer) => parts.push(part));
    request.on("end", () => {
      if (request.method === "OPTIONS") {
        response.writeHead(204, corsHeaders(request));
        response.end();
        return;
      }
      const body = Buffer.concat(parts).toString("utf8");
      let json: unknown;
      try {
        json = JSON.parse(body);
      } catch {
        json = undefined;
      }
      const headers: Record<string, string> = {};
      for (const [name, value] of Object.entries(request.headers)) {
        headers[name] = Array.isArray(value) ? value.join(", ") : (value ?? "");
      }
      const recorded: RecordedRequest = { method: request.method ?? "", path: request.url ?? "", headers, body, json };
      requests.push(recorded);
      const gemini = recorded.path.includes(":streamGenerateContent");
      const refusal = gemini ? missingSignature(recorded, geminiSignatures) : undefined;
      if (refusal) {
        send(refusal, request, response).catch(() => response.destroy());
        return;
      }
      const index = queue.findIndex((reply) => !reply.match || reply.match(recorded));
      if (index < 0) {
        response.writeHead(599, { "content-type": "application/json", ...corsHeaders(request) });
        response.end(JSON.stringify({ error: { message: `no scripted reply for ${recorded.method} ${recorded.path}` } }));
        return;
      }
      const [reply] = queue.splice(index, 1);
      if (gemini) signaturesSent(reply, geminiSignatures);
      send(reply, request, response).catch(() => response.destroy());
    });
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address() as AddressInfo;

  return {
    baseUrl: `http://127.0.0.1:${port}`,
    requests,
    reply: (...replies) => queue.push(...replies),
    pending: () => queue.length,
    close: () =>
      new Promise<void>((resolve) => {
        server.closeAllConnections();
        server.close(() => resolve());
      }),
  };
}

// ---- Wire-format builders --------------------------------------------------

// OpenAI chat completions: one `data:` line per chunk, then "[DONE]". As a
// reply's body, the events are its pieces, so a `gapMs` paces them.
export function openaiEvents(chunks: object[], { done = true } = {}): string[] {
  const events = chunks.map((chunk) => `data: ${JSON.stringify(chunk)}\n\n`);
  return done ? [...events, "data: [DONE]\n\n"] : events;
}

// The same events as one text, for bodies built by joining wire text.
export const openaiStream = (chunks: object[], options: { done?: boolean } = {}): string =>
  openaiEvents(chunks, options).join("");

function openaiChunk(delta: object, finishReason: string | null = null): object {
  return {
    id: "chatcmpl-local",
    object: "chat.completion.chunk",
    created: 1700000000,
    model: "gpt-4o-2024-08-06",
    choices: [{ index: 0, delta, logprobs: null, finish_reason: finishReason }],
  };
}

export const openaiText = (content: string) => openaiChunk({ content });

// A piece of the model's refusal, which comes in place of the reply's text.
export const openaiRefusal = (refusal: string) => openaiChunk({ refusal });

export function openaiToolFragment(
  index: number,
  fragment: { id?: string; name?: string; arguments?: string },
): object {
  const call: Record<string, unknown> = { index };
  if (fragment.id !== undefined) call.id = fragment.id;
  if (fragment.id !== undefined) call.type = "function";
  const fn: Record<string, string> = {};
  if (fragment.name !== undefined) fn.name = fragment.name;
  if (fragment.arguments !== undefined) fn.arguments = fragment.arguments;
  if (Object.keys(fn).length) call.function = fn;
  return openaiChunk({ tool_calls: [call] });
}

export const openaiFinish = (reason: string) => openaiChunk({}, reason);

// Anthropic messages: named events, each with one JSON object.
export interface AnthropicEvent {
  event: string;
  data: object;
}

export function anthropicStream(events: AnthropicEvent[]): string {
  return events.map(({ event, data }) => `event: ${event}\ndata: ${JSON.stringify(data)}\n\n`).join("");
}

export type AnthropicBlock =
  | { text: string[] }
  | { toolUse: { id: string; name: string; inputPieces: string[] } };

// The full event sequence of one message: start, a ping, each block with its
// deltas, the stop reason, the stop.
export function anthropicMessage(blocks: AnthropicBlock[], stopReason: string | null, { stop = true } = {}): AnthropicEvent[] {
  const events: AnthropicEvent[] = [
    {
      event: "message_start",
      data: {
        type: "message_start",
        message: {
          id: "msg_local",
          type: "message",
          role: "assistant",
          model: "claude-3-5-sonnet-20241022",
          content: [],
          stop_reason: null,
          stop_sequence: null,
          usage: { input_tokens: 10, output_tokens: 1 },
        },
      },
    },
    { event: "ping", data: { type: "ping" } },
  ];
  blocks.forEach((block, index) => {
    if ("text" in block) {
      events.push({ event: "content_block_start", data: { type: "content_block_start", index, content_block: { type: "text", text: "" } } });
      for (const text of block.text) {
        events.push({ event: "content_block_delta", data: { type: "content_block_delta", index, delta: { type: "text_delta", text } } });
      }
    } else {
      const { id, name, inputPieces } = block.toolUse;
      events.push({
        event: "content_block_start",
        data: { type: "content_block_start", index, content_block: { type: "tool_use", id, name, input: {} } },
      });
      for (const partial_json of inputPieces) {
        events.push({
          event: "content_block_delta",
          data: { type: "content_block_delta", index, delta: { type: "input_json_delta", partial_json } },
        });
      }
    }
    events.push({ event: "content_block_stop", data: { type: "content_block_stop", index } });
  });
  events.push({
    event: "message_delta",
    data: { type: "message_delta", delta: { stop_reason: stopReason, stop_sequence: null }, usage: { output_tokens: 5 } },
  });
  if (stop) events.push({ event: "message_stop", data: { type: "message_stop" } });
  return events;
}

// Gemini streamGenerateContent with alt=sse: `data:` lines and a blank-line
// ending of the caller's choice ("\n\n", "\r\r" or "\r\n\r\n").
export function geminiStream(chunks: object[], separator = "\r\n\r\n"): string {
  return chunks.map((chunk) => `data: ${JSON.stringify(chunk)}${separator}`).join("");
}

export type GeminiPart = { text: string } | { functionCall: { name: string; args?: unknown }; thoughtSignature?: string };

export function geminiChunk(parts: GeminiPart[], finishReason?: string): object {
  return {
    candidates: [{ content: { role: "model", parts }, ...(finishReason ? { finishReason } : {}), index: 0 }],
    modelVersion: "gemini-2.0-flash",
  };
}
