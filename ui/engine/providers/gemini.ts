// Google Gemini over plain HTTP: one streamGenerateContent request per reply,
// its answer read as server-sent events.
import { safeJsonParse } from "../../data/helpers";
import { logger } from "../../data/logger";
import { endpointOverrides } from "../../platform/endpoints";
import type { MessageTool } from "../../data/records";
import { eventStreamEvents, type StreamEvent } from "./eventStream";
import { connectionLostIn, replyCutShort, replyRefused } from "./failure";
import { isJsonAnswer, runReply, type ProviderMapping, type Reply, type ReplyEnd, type ReplySink } from "./shell";
import type { AIMessage, AIProvider, OnComplete, OnError, OnEvent, SendRequest } from "./types";

const SERVICE_ORIGIN = "https://generativelanguage.googleapis.com";

type GeminiPart =
  | { text: string }
  | { functionCall: { name: string; args: unknown }; thoughtSignature?: string }
  | { functionResponse: { name: string; response: { name: string; content: unknown } } };

export interface GeminiContent {
  role: "user" | "model";
  parts: GeminiPart[];
}

interface ReplyPart {
  text?: string;
  functionCall?: { name: string; args?: unknown };
  thoughtSignature?: string;
}

interface ReplyChunk {
  candidates?: { content?: { parts?: ReplyPart[] }; finishReason?: string }[];
  // A refused prompt gets this chunk alone, without candidates.
  promptFeedback?: { blockReason?: string };
  // The service reports a failure that comes after the answer began as an
  // event of its own.
  error?: { message?: string };
}

const serviceError = (message: string) => new Error(`Gemini API error: ${message}`);

function modelUrl(model: string, method: string, query: Record<string, string>): string {
  const origin = endpointOverrides().geminiBaseUrl ?? SERVICE_ORIGIN;
  return `${origin}/v1beta/models/${encodeURIComponent(model)}${method}?${new URLSearchParams(query)}`;
}

// The key travels in the query string, so a failure that quotes the address
// (some fetch implementations do) must not carry it into a log or a toast.
function withoutKey(failure: unknown, key: string): Error {
  const text = failure instanceof Error ? failure.message : String(failure);
  if (!key) return failure instanceof Error ? failure : new Error(text);
  const hidden = [key, encodeURIComponent(key)].reduce((message, form) => message.split(form).join("<key>"), text);
  if (failure instanceof Error && hidden === text) return failure;
  return new Error(hidden);
}

export class GeminiProvider implements AIProvider {
  readonly id = "gemini";

  constructor(
    readonly apiKey: string,
    readonly defaultModel: string,
  ) {}

  async validateApiKey(key: string): Promise<boolean> {
    try {
      const response = await fetch(modelUrl(this.defaultModel, "", { key }));
      return response.ok;
    } catch (error) {
      logger.error("Error validating Gemini API key:", withoutKey(error, key));
      return false;
    }
  }

  sendMessageStream(request: SendRequest, onEvent: OnEvent, onComplete: OnComplete, onError: OnError): Promise<void> {
    return runReply(this.mapping, request, { onEvent, onComplete, onError });
  }

  // Gemini is spoken over plain HTTP: there is no library to load, and a
  // JSON document in place of the stream is read as the reply it holds.
  private readonly mapping: ProviderMapping<undefined, unknown> = {
    service: "Gemini",
    loadLibrary: async () => undefined,
    open: (_library, request, fetch) => this.open(request, fetch),
    explain: (failure) => {
      const lost = connectionLostIn(failure);
      const shown = withoutKey(lost ? serviceError(lost.message) : failure, this.apiKey);
      return { logged: shown, text: shown.message };
    },
    echoesFailure: false,
  };

  private async open(request: SendRequest, fetch: typeof globalThis.fetch): Promise<Reply<unknown>> {
    const { modelConfig } = request;
    logger.debug("GEMINI [sendMessageStream]", { modelConfig, tools: request.tools, messages: request.messages });
    const body = {
      contents: this.mapMessages(request.messages),
      generationConfig: { maxOutputTokens: modelConfig.maxTokens },
      tools: { functionDeclarations: request.tools },
      ...(modelConfig.systemMessage !== "" ? { system_instruction: { parts: [{ text: modelConfig.systemMessage }] } } : {}),
    };
    logger.debug("GEMINI Request Body:", body);

    const response = await fetch(modelUrl(modelConfig.modelName, ":streamGenerateContent", { alt: "sse", key: this.apiKey }), {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(body),
    });
    if (!response.ok) {
      const errorBody = await response.json();
      throw serviceError(errorBody?.error?.message ?? response.statusText);
    }
    if (isJsonAnswer(response)) {
      const document: unknown = await response.json();
      logger.debug("Direct JSON response:", document);
      return documentReading(Array.isArray(document) ? document : [document]);
    }
    return this.processStreamResponse(response);
  }

  mapMessages(messages: AIMessage[]): GeminiContent[] {
    const contents: GeminiContent[] = [];
    for (const message of messages) {
      // The service refuses an empty text part, and a model turn without any
      // part: a reply that failed before its first chunk is left out, and one
      // that only called tools sends only its calls.
      if (!message.content && message.tools.length === 0) continue;
      const element: GeminiContent = {
        role: message.role === "assistant" ? "model" : "user",
        parts: message.content ? [{ text: message.content }] : [],
      };
      contents.push(element);
      if (message.tools.length === 0) continue;
      for (const row of message.tools) {
        const signature = row.thoughtSignature ? { thoughtSignature: row.thoughtSignature } : {};
        element.parts.push({ functionCall: { name: row.tool_id, args: storedCallArgs(row.tool_args) }, ...signature });
      }
      contents.push({
        role: "user",
        parts: message.tools.map((row) => ({
          functionResponse: { name: row.tool_id, response: { name: row.tool_id, content: responseContent(row) } },
        })),
      });
    }
    return contents;
  }

  // The answer's events, each one's data parsed as JSON.
  processStreamResponse(response: Response): Reply<unknown> {
    if (!response.body) throw new Error("Response body is empty");
    return new ChunkReading(eventStreamEvents(response.body));
  }
}

// Adds each part's text to the returned text and reports each function call
// at once.
function readParts(chunk: unknown, sink: ReplySink): string {
  const { candidates, error } = (chunk ?? {}) as ReplyChunk;
  if (error) throw serviceError(error.message ?? JSON.stringify(error));
  const parts: ReplyPart[] = candidates?.[0]?.content?.parts ?? [];
  let text = "";
  for (const part of parts) {
    if (part.text) text += part.text;
    if (!part.functionCall) continue;
    const { name, args } = part.functionCall;
    sink.toolCalls([{ name, arguments: args ?? {}, ...(part.thoughtSignature ? { thoughtSignature: part.thoughtSignature } : {}) }]);
  }
  return text;
}

// The whole reply as one JSON document: its calls as they come, then all its
// text in one piece.
function documentReading(chunks: unknown[]): Reply<unknown> {
  return {
    events: (async function* () {
      yield chunks;
    })(),
    take(batch, sink) {
      const text = batch.map((chunk) => readParts(chunk, sink)).join("");
      if (text) sink.text(text);
    },
    end() {
      const refusal = chunks.map(refusalIn).find(Boolean);
      if (refusal) throw refusal;
      return {};
    },
  };
}

// The chunks of a streamed reply. The reading takes events of one form
// only, a single data line: "[DONE]", or an event of any other form (a
// comment, an "event:" line, data over several lines), ends it for good,
// though the body is still read to its end. The service marks a reply's
// last chunk with a finish reason (a refused prompt's with a block reason),
// and the web view reads a chunked answer whose connection closes between
// two pieces as a normal end: a body that ends before such a chunk was cut
// short, unless the reading had already ended.
class ChunkReading implements Reply<StreamEvent> {
  private readingEnded = false;
  private replyEnded = false;
  private refusal: Error | undefined;

  constructor(readonly events: AsyncIterable<StreamEvent[]>) {}

  take(events: StreamEvent[], sink: ReplySink): void {
    for (const event of events) {
      if (this.readingEnded) return;
      if (event.lines !== 1 || event.data === undefined || event.data.trim() === "[DONE]") {
        this.readingEnded = true;
        return;
      }
      const chunk = parseChunk(event.data);
      if (chunk === undefined) continue;
      this.replyEnded ||= endsReply(chunk);
      this.refusal ??= refusalIn(chunk);
      const text = readParts(chunk, sink);
      if (text) sink.text(text);
    }
  }

  end(): ReplyEnd {
    if (!this.readingEnded && !this.replyEnded) throw replyCutShort();
    if (this.refusal) throw this.refusal;
    return {};
  }
}

// The finish reasons of a reply the service stopped for what it held.
const BLOCKING_FINISH_REASONS = new Set([
  "SAFETY",
  "RECITATION",
  "LANGUAGE",
  "BLOCKLIST",
  "PROHIBITED_CONTENT",
  "SPII",
  "IMAGE_SAFETY",
  "IMAGE_PROHIBITED_CONTENT",
  "IMAGE_RECITATION",
]);

function refusalIn(chunk: unknown): Error | undefined {
  const { candidates, promptFeedback } = (chunk ?? {}) as ReplyChunk;
  if (promptFeedback?.blockReason) return replyRefused("Gemini", `block reason "${promptFeedback.blockReason}"`, "the prompt");
  const finishReason = candidates?.[0]?.finishReason;
  if (finishReason && BLOCKING_FINISH_REASONS.has(finishReason)) return replyRefused("Gemini", `finish reason "${finishReason}"`);
  return undefined;
}

function endsReply(chunk: unknown): boolean {
  const { candidates, promptFeedback } = (chunk ?? {}) as ReplyChunk;
  return Boolean(candidates?.[0]?.finishReason || promptFeedback?.blockReason);
}

// An event's data as JSON; blank data and data that does not parse give
// nothing.
function parseChunk(data: string): unknown {
  if (!data.trim()) return undefined;
  try {
    return JSON.parse(data);
  } catch (error) {
    logger.error(`Error parsing stream chunk: ${data}`, error);
    return undefined;
  }
}

// Arguments that read as nothing are still sent, as {"0": <stored text>}.
function storedCallArgs(toolArgs: string): unknown {
  const parsed = safeJsonParse(toolArgs);
  return toolArgs && parsed ? parsed : { "0": toolArgs };
}

function responseContent(row: MessageTool): unknown {
  const text = row.response_success || row.response_error || "[unexpected error]";
  const parsed = safeJsonParse(text);
  return typeof parsed === "object" && parsed !== null ? parsed : { result: text };
}
