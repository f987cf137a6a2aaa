// Google Gemini over plain HTTP: one streamGenerateContent request per reply,
// read as server-sent events by a parser of our own.
import { safeJsonParse } from "../../data/helpers";
import { logger } from "../../data/logger";
import { endpointOverrides } from "../../platform/endpoints";
import type { MessageTool } from "../../data/records";
import { connectionLostIn, fetchMarkingConnectionLoss, replyCutShort } from "./failure";
import type { AIMessage, AIProvider, OnComplete, OnError, OnEvent, SendRequest } from "./types";

const SERVICE_ORIGIN = "https://generativelanguage.googleapis.com";

// One event at the head of the buffer: a single "data: " line followed by a
// blank-line ending. Anything else at the head (a comment, an "event:" line,
// data spread over several lines) never matches, so parsing stops there. A
// line ends only at CR or LF: JavaScript's "." also stops at U+2028 and
// U+2029, which a reply's text may hold.
const SSE_EVENT = /^data: ([^\r\n]*)(?:\n\n|\r\r|\r\n\r\n)/;
// What the body may end with: one last event whose blank line never came.
const LAST_EVENT = /^data: ([^\r\n]*)(?:\r\n|\r|\n)?$/;

type GeminiPart =
  | { text: string }
  | { functionCall: { name: string; args: unknown } }
  | { functionResponse: { name: string; response: { name: string; content: unknown } } };

export interface GeminiContent {
  role: "user" | "model";
  parts: GeminiPart[];
}

interface ReplyPart {
  text?: string;
  functionCall?: { name: string; args?: unknown };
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

  async sendMessageStream(request: SendRequest, onEvent: OnEvent, onComplete: OnComplete, onError: OnError): Promise<void> {
    const responseId = request.responseMessageId;
    const { modelConfig } = request;
    const sendToolCall = (call: { name: string; args?: unknown }) =>
      onEvent({ type: "toolCall", responseId, toolCalls: [{ name: call.name, arguments: call.args ?? {} }] });
    // Adds each part's text to one text and reports each function call at once.
    const readParts = (chunk: unknown): string => {
      const { candidates, error } = (chunk ?? {}) as ReplyChunk;
      if (error) throw serviceError(error.message ?? JSON.stringify(error));
      const parts: ReplyPart[] = candidates?.[0]?.content?.parts ?? [];
      let text = "";
      for (const part of parts) {
        if (part.text) text += part.text;
        if (part.functionCall) sendToolCall(part.functionCall);
      }
      return text;
    };

    try {
      logger.debug("GEMINI [sendMessageStream]", { modelConfig, tools: request.tools, messages: request.messages });
      const body = {
        contents: this.mapMessages(request.messages),
        generationConfig: { maxOutputTokens: modelConfig.maxTokens },
        tools: { functionDeclarations: request.tools },
        ...(modelConfig.systemMessage !== "" ? { system_instruction: { parts: [{ text: modelConfig.systemMessage }] } } : {}),
      };
      logger.debug("GEMINI Request Body:", body);

      const response = await fetchMarkingConnectionLoss(modelUrl(modelConfig.modelName, ":streamGenerateContent", { alt: "sse", key: this.apiKey }), {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify(body),
      });
      if (!response.ok) {
        const errorBody = await response.json();
        throw serviceError(errorBody?.error?.message ?? response.statusText);
      }

      if (response.headers.get("content-type")?.includes("application/json")) {
        const document: unknown = await response.json();
        logger.debug("Direct JSON response:", document);
        const text = (Array.isArray(document) ? document : [document]).map(readParts).join("");
        if (text) onEvent({ type: "textChunk", responseId, content: text });
        onComplete({ type: "complete", responseId });
        return;
      }

      for await (const chunk of this.processStreamResponse(response)) {
        const text = readParts(chunk);
        if (text) onEvent({ type: "textChunk", responseId, content: text });
      }
      onComplete({ type: "complete", responseId });
    } catch (error) {
      const lost = connectionLostIn(error);
      const failure = withoutKey(lost ? serviceError(lost.message) : error, this.apiKey);
      logger.error("Error in Gemini sendMessageStream:", failure);
      onError(failure);
    }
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
        element.parts.push({ functionCall: { name: row.tool_id, args: storedCallArgs(row.tool_args) } });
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

  // Yields each event's data parsed as JSON; a "[DONE]" data line ends the
  // parsing for good, though the body is still read to its end. The service
  // marks a reply's last chunk with a finish reason (a refused prompt's with
  // a block reason), and the web view reads a chunked answer whose
  // connection closes between two pieces as a normal end: a body that ends
  // before such a chunk was cut short, unless the parsing had already
  // stopped at an event of another form.
  async *processStreamResponse(response: Response): AsyncGenerator<unknown> {
    if (!response.body) throw new Error("Response body is empty");
    const reader = response.body.getReader();
    const decoder = new TextDecoder();
    let buffer = "";
    let finished = false;
    let replyEnded = false;
    try {
      for (;;) {
        const { value, done } = await reader.read();
        if (done) break;
        if (finished) continue;
        buffer += decoder.decode(value, { stream: true });
        for (let match = SSE_EVENT.exec(buffer); match; match = SSE_EVENT.exec(buffer)) {
          buffer = buffer.slice(match[0].length);
          const chunk = parseEvent(match[1]);
          if (chunk === DONE) {
            finished = true;
            break;
          }
          if (chunk !== SKIPPED) {
            replyEnded ||= endsReply(chunk);
            yield chunk;
          }
        }
      }
      if (finished) return;
      const rest = buffer + decoder.decode();
      const last = LAST_EVENT.exec(rest);
      const chunk = last ? parseEvent(last[1]) : SKIPPED;
      if (chunk === DONE) return;
      if (chunk !== SKIPPED) {
        replyEnded ||= endsReply(chunk);
        yield chunk;
      }
      const parsingStopped = !last && rest.trim() !== "";
      if (!replyEnded && !parsingStopped) throw replyCutShort();
    } finally {
      reader.releaseLock();
    }
  }
}

function endsReply(chunk: unknown): boolean {
  const { candidates, promptFeedback } = (chunk ?? {}) as ReplyChunk;
  return Boolean(candidates?.[0]?.finishReason || promptFeedback?.blockReason);
}

const DONE = Symbol("done");
const SKIPPED = Symbol("skipped");

// An event's data as JSON; blank data and data that does not parse yield
// nothing.
function parseEvent(data: string): unknown {
  if (data.trim() === "[DONE]") return DONE;
  if (!data.trim()) return SKIPPED;
  try {
    return JSON.parse(data);
  } catch (error) {
    logger.error(`Error parsing stream chunk: ${data}`, error);
    return SKIPPED;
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
