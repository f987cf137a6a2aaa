// Anthropic messages through Anthropic's own client library. Earlier tool use
// is rebuilt as tool_use and tool_result blocks; the reply's tool calls are
// taken from the message the client assembles once the stream has stopped.
import type Anthropic from "@anthropic-ai/sdk";
import type { MessageStream } from "@anthropic-ai/sdk/lib/MessageStream";
import type {
  MessageCreateParamsStreaming,
  MessageParam,
  MessageStreamEvent,
  TextBlockParam,
  Tool,
  ToolUseBlockParam,
} from "@anthropic-ai/sdk/resources/messages";
import { safeJsonParse } from "../../data/helpers";
import { logger } from "../../data/logger";
import { endpointOverrides } from "../../platform/endpoints";
import { fetchMarkingConnectionLoss, replyRefused } from "./failure";
import { clientDocumentFailure, explainClientFailure, runReply, validateKeyWithClient, type ProviderMapping, type Reply, type ReplyEnd, type ReplySink } from "./shell";
import { parseStreamedArguments, toolResultText } from "./toolArguments";
import type { AIMessage, AIProvider, OnComplete, OnError, OnEvent, SendRequest, ToolCallRequest, ToolDefinition } from "./types";

// The client library is a chunk of its own, fetched with the first request.
type Library = typeof Anthropic;
const loadLibrary = (): Promise<Library> => import("@anthropic-ai/sdk").then((module) => module.default);

// The 0.x library sends "X-Api-Key" and "anthropic-version: 2023-06-01" on
// every request, and with browser access allowed the direct-access header.
function createClient(library: Library, apiKey: string, fetch: typeof globalThis.fetch): Anthropic {
  const baseURL = endpointOverrides().anthropicBaseUrl;
  return new library({ apiKey, dangerouslyAllowBrowser: true, fetch, ...(baseURL ? { baseURL } : {}) });
}

export interface AnthropicMapping {
  messages: MessageParam[];
  system: string | undefined;
}

export class AnthropicProvider implements AIProvider {
  readonly id = "anthropic";

  constructor(
    readonly apiKey: string,
    readonly defaultModel: string,
  ) {
    logger.info(`AnthropicProvider initialized with model: ${defaultModel}`);
  }

  validateApiKey(key: string): Promise<boolean> {
    return validateKeyWithClient(
      "Anthropic",
      loadLibrary,
      (library) => createClient(library, key, fetchMarkingConnectionLoss).models.list(),
      (status, failure) => {
        if (status === 401) {
          logger.error("Authentication failed. Please check your Anthropic API key.");
        } else {
          logger.error("An unexpected error occurred during Anthropic API key validation:", {
            kind: failure instanceof Error ? failure.constructor.name : typeof failure,
            status,
          });
        }
      },
    );
  }

  sendMessageStream(request: SendRequest, onEvent: OnEvent, onComplete: OnComplete, onError: OnError): Promise<void> {
    return runReply(this.mapping, request, { onEvent, onComplete, onError });
  }

  private readonly mapping: ProviderMapping<Library, MessageStreamEvent> = {
    service: "Anthropic",
    loadLibrary,
    open: async (library, request, fetch) => {
      logger.debug("ANTHROPIC [sendMessageStream]", {
        modelConfig: request.modelConfig,
        tools: request.tools,
        messageCount: request.messages.length,
        responseMessageId: request.responseMessageId,
      });
      const { messages, system } = this.mapMessages(request.messages, request.modelConfig.systemMessage);
      const tools = request.tools.map(toAnthropicTool);
      const params: MessageCreateParamsStreaming = {
        model: request.modelConfig.modelName || this.defaultModel,
        messages,
        max_tokens: request.modelConfig.maxTokens,
        stream: true,
        ...(system ? { system } : {}),
        ...(tools.length > 0 ? { tools } : {}),
      };
      logger.debug("ANTHROPIC Request Params:", paramsForLog(params));
      return new MessageReading(createClient(library, this.apiKey, fetch).messages.stream(params));
    },
    // The service's error document is the same object as its "error" event.
    documentFailure: (document, library, headers) => clientDocumentFailure(library, document, headers, (body) => (body.error ? body : undefined)),
    explain: (failure, library) => explainClientFailure("Anthropic", failure, library),
    echoesFailure: true,
  };

  mapMessages(messages: AIMessage[], systemText: string): AnthropicMapping {
    const mapped: MessageParam[] = [];
    for (const message of messages) {
      if (message.role === "user") {
        if (message.content) {
          mapped.push({ role: "user", content: message.content });
        } else {
          logger.debug("Skipping empty or non-string user message during mapping:", message);
        }
        continue;
      }
      const blocks: Array<TextBlockParam | ToolUseBlockParam> = [];
      if (message.content) blocks.push({ type: "text", text: message.content, citations: null });
      for (const row of message.tools) {
        if (!row.call_id) {
          logger.error(`Tool entry is missing call_id in AIMessage, cannot map correctly. Tool ID: ${row.tool_id}`, row);
          continue;
        }
        blocks.push({ type: "tool_use", id: row.call_id, name: row.tool_id, input: storedToolInput(row.tool_args, row.tool_id, row.call_id) });
      }
      if (blocks.length === 0) {
        logger.debug("Skipping empty assistant message (no text or tool calls found):", message);
      } else {
        mapped.push({ role: "assistant", content: blocks });
      }

      // Every tool_use block sent needs its tool_result in the next message,
      // or the service refuses the request: a call still running, or one the
      // app was closed during, is answered with the fallback text.
      const answered = message.tools.filter((row) => row.call_id);
      if (answered.length === 0) continue;
      if (mapped.length === 0 || mapped[mapped.length - 1].role !== "assistant") {
        logger.error(
          "Logic error: Trying to add tool_result message, but the preceding message wasn't an assistant message.",
          message,
          mapped.slice(-2),
        );
        continue;
      }
      mapped.push({
        role: "user",
        content: answered.map((row) => ({ type: "tool_result" as const, tool_use_id: row.call_id!, content: toolResultText(row) })),
      });
    }
    checkSequence(mapped);
    return { messages: mapped, system: systemText.trim() || undefined };
  }
}

// The events of one reply, keeping the latest tool-use block's id and each
// block's streamed input; the calls are taken from the message the client
// assembles, once the stream has stopped.
class MessageReading implements Reply<MessageStreamEvent> {
  readonly events: AsyncIterable<MessageStreamEvent[]>;
  private latestToolUseId: string | undefined;
  private readonly toolInputs = new Map<string, { name: string; input: string }>();
  private stopReason: string | undefined;
  private stopped = false;

  constructor(private readonly stream: MessageStream) {
    this.events = eachAlone(stream);
  }

  take(events: MessageStreamEvent[], sink: ReplySink): void {
    for (const event of events) {
      if (event.type === "content_block_start") {
        if (event.content_block.type === "tool_use") {
          this.latestToolUseId = event.content_block.id;
          this.toolInputs.set(this.latestToolUseId, { name: event.content_block.name, input: "" });
        }
      } else if (event.type === "content_block_delta") {
        const delta = event.delta;
        if (delta.type === "text_delta") {
          sink.text(delta.text);
        } else if (delta.type === "input_json_delta" && this.latestToolUseId) {
          this.toolInputs.get(this.latestToolUseId)!.input += delta.partial_json;
        } else {
          logger.warn("Received unexpected content block delta type:", delta.type, this.latestToolUseId);
        }
      } else if (event.type === "message_delta") {
        if (event.delta.stop_reason) this.stopReason = event.delta.stop_reason;
      } else if (event.type === "message_stop") {
        this.stopped = true;
      }
    }
  }

  async end(sink: ReplySink): Promise<ReplyEnd> {
    // A stream that ends without message_stop has lost the rest of the
    // reply; the send loop must hear of it to finish the send.
    if (!this.stopped) throw new Error("The Anthropic stream ended before the reply was complete.");
    const finalMessage = await this.stream.finalMessage();
    const stopReason = finalMessage.stop_reason ?? this.stopReason;
    logger.debug("ANTHROPIC Stream finished. Stop Reason:", stopReason);
    if (stopReason === "refusal") throw replyRefused("Anthropic", 'stop reason "refusal"');
    if (stopReason === "tool_use") {
      const toolCalls: ToolCallRequest[] = [];
      for (const block of finalMessage.content) {
        if (block.type !== "tool_use") continue;
        const collected = this.toolInputs.get(block.id);
        if (!collected) {
          logger.warn("Found tool_use block in final message but no partial input was collected for ID:", block.id);
          continue;
        }
        const call = { id: block.id, name: collected.name };
        toolCalls.push({ ...call, arguments: parseStreamedArguments(collected.input, call, "Raw input:") });
      }
      if (toolCalls.length > 0) {
        logger.debug("ANTHROPIC Emitting toolCall event with calls:", toolCalls.map((call) => call.name));
        sink.toolCalls(toolCalls);
      } else {
        logger.warn("Anthropic stop_reason was 'tool_use', but no complete tool calls were processed.");
      }
    }
    return stopReason ? { stopReason } : {};
  }
}

// The client hands over one event at a time.
async function* eachAlone<Event>(events: AsyncIterable<Event>): AsyncGenerator<Event[]> {
  for await (const event of events) yield [event];
}

// A stored argument text that reads as nothing usable becomes an empty input
// object, which the service accepts.
function storedToolInput(toolArgs: string, toolId: string, callId: string): Record<string, unknown> {
  const parsed = safeJsonParse(toolArgs || "{}");
  if (parsed === null) {
    logger.warn(`Could not parse tool args for assistant message reconstruction: ${toolId} (Call ID: ${callId})`, toolArgs);
  }
  return (parsed || {}) as Record<string, unknown>;
}

function toAnthropicTool(tool: ToolDefinition): Tool {
  const schema = tool.parameters as { type?: unknown; properties?: unknown; required?: unknown } | undefined;
  const inputSchema = schema
    ? Object.fromEntries(
        (["type", "properties", "required"] as const)
          .filter((member) => schema[member] !== undefined)
          .map((member) => [member, schema[member]]),
      )
    : { type: "object", properties: {}, required: [] };
  return { name: tool.name, description: tool.description, input_schema: inputSchema as Tool["input_schema"] };
}

const isToolResultMessage = (message: MessageParam) =>
  message.role === "user" && Array.isArray(message.content) && message.content.some((block) => block.type === "tool_result");

// Diagnostics only: the list is sent as built.
function checkSequence(messages: MessageParam[]): void {
  for (let index = 1; index < messages.length; index++) {
    const previous = messages[index - 1];
    const current = messages[index];
    if (current.role === previous.role) {
      logger.warn(`Consecutive messages with the same role detected at index ${index}. This might cause API errors.`, previous, current);
    }
    if (isToolResultMessage(current) && previous.role !== "assistant") {
      logger.error(
        `Invalid sequence: Found tool_result user message at index ${index} not preceded by an assistant message.`,
        previous,
        current,
      );
    }
  }
}

// The request as logged: message texts shortened, tools by name.
function paramsForLog(params: MessageCreateParamsStreaming): Record<string, unknown> {
  return {
    ...params,
    messages: params.messages.map((message) => ({
      ...message,
      content: typeof message.content === "string" ? `${message.content.slice(0, 50)}...` : "[Content Blocks]",
    })),
    ...(params.tools ? { tools: params.tools.map((tool) => ("name" in tool ? tool.name : tool.type)) } : {}),
  };
}
