// OpenAI chat completions: OpenAI's own client library sends one streamed
// request per reply, our event-stream reader reads the reply's chunks, and
// tool calls are assembled from their fragments by index.
import type OpenAI from "openai";
import type {
  ChatCompletionChunk,
  ChatCompletionCreateParamsStreaming,
  ChatCompletionMessageParam,
  ChatCompletionTool,
} from "openai/resources/chat/completions";
import { logger } from "../../data/logger";
import { endpointOverrides } from "../../platform/endpoints";
import { eventStreamData } from "./eventStream";
import { fetchMarkingConnectionLoss, replyCutShort, replyRefused } from "./failure";
import { clientDocumentFailure, explainClientFailure, runReply, validateKeyWithClient, type ProviderMapping, type Reply, type ReplyEnd, type ReplySink } from "./shell";
import { parseStreamedArguments, toolResultText } from "./toolArguments";
import type { AIMessage, AIProvider, OnComplete, OnError, OnEvent, SendRequest, ToolCallRequest, ToolDefinition } from "./types";

// The client library is a chunk of its own, fetched with the first request.
type Library = typeof OpenAI;
const loadLibrary = (): Promise<Library> => import("openai").then((module) => module.default);

// An endpoint override names the service's origin; the API lives under /v1.
function createClient(library: Library, apiKey: string, fetch: typeof globalThis.fetch): OpenAI {
  const origin = endpointOverrides().openaiBaseUrl;
  return new library({
    apiKey,
    dangerouslyAllowBrowser: true,
    fetch,
    ...(origin ? { baseURL: `${origin}/v1` } : {}),
  });
}

interface CallInAssembly {
  id: string;
  name: string;
  arguments: string;
}

type ToolCallFragment = NonNullable<ChatCompletionChunk.Choice.Delta["tool_calls"]>[number];

// A chunk as the service may send it: a failure comes as a chunk with an
// `error` member.
type StreamedChunk = (Partial<ChatCompletionChunk> & { error?: object }) | null;

export class OpenAIProvider implements AIProvider {
  readonly id = "openai";

  constructor(
    readonly apiKey: string,
    readonly defaultModel: string,
  ) {}

  validateApiKey(key: string): Promise<boolean> {
    return validateKeyWithClient(
      "OpenAI",
      loadLibrary,
      (library) => createClient(library, key, fetchMarkingConnectionLoss).models.list(),
      (status) => {
        if (status === 401) logger.error("Authentication failed. Please check your API key.");
        else logger.error("An unexpected error occurred during API key validation.");
      },
    );
  }

  sendMessageStream(request: SendRequest, onEvent: OnEvent, onComplete: OnComplete, onError: OnError): Promise<void> {
    return runReply(this.mapping, request, { onEvent, onComplete, onError });
  }

  private readonly mapping: ProviderMapping<Library, string> = {
    service: "OpenAI",
    loadLibrary,
    open: (library, request, fetch) => this.open(library, request, fetch),
    explain: (failure, library) =>
      explainClientFailure("OpenAI", failure, library, (error) => {
        const { code, param, type } = error as InstanceType<Library["APIError"]>;
        return { code, param, type };
      }),
    documentFailure: (document, library, headers) => clientDocumentFailure(library, document, headers, (body) => body.error),
    echoesFailure: true,
  };

  private async open(library: Library, request: SendRequest, fetch: typeof globalThis.fetch): Promise<Reply<string>> {
    logger.debug("OPENAI [sendMessageStream]", {
      modelConfig: request.modelConfig,
      tools: request.tools,
      messageCount: request.messages.length,
      responseMessageId: request.responseMessageId,
    });
    const tools = request.tools.map(toOpenAITool);
    const params: ChatCompletionCreateParamsStreaming = {
      model: request.modelConfig.modelName || this.defaultModel,
      messages: this.mapMessages(request.messages, request.modelConfig.systemMessage),
      stream: true,
      ...(tools.length > 0 ? { tools, tool_choice: "auto" as const } : {}),
    };
    logger.debug("OPENAI Request Params:", params);
    // The client sends the request (with its retries, time-out and error
    // statuses); the events are read here, where a chunk costs a JSON parse
    // and little else.
    const response = await createClient(library, this.apiKey, fetch).chat.completions.create(params).asResponse();
    if (!response.body) throw new Error("The reply has no body");
    return new CompletionReading(eventStreamData(response.body), library, response.headers);
  }

  mapMessages(messages: AIMessage[], systemText: string): ChatCompletionMessageParam[] {
    const mapped: ChatCompletionMessageParam[] = [];
    if (systemText.trim()) mapped.push({ role: "system", content: systemText });
    for (const message of messages) {
      if (message.role === "user") {
        mapped.push({ role: "user", content: message.content });
        continue;
      }
      // A reply that failed before its first chunk said nothing, and the
      // service refuses an assistant message without content or tool calls.
      if (!message.content && message.tools.length === 0) continue;
      // A call without a service-given id (Gemini's) goes by its row's id:
      // the service refuses ids over 40 characters and the same id twice,
      // which a tool name may be.
      const callIds = message.tools.map((row) => row.call_id || row.id);
      mapped.push({
        role: "assistant",
        content: message.content || null,
        ...(message.tools.length > 0
          ? {
              tool_calls: message.tools.map((row, index) => ({
                id: callIds[index],
                type: "function" as const,
                function: { name: row.tool_id, arguments: row.tool_args },
              })),
            }
          : {}),
      });
      message.tools.forEach((row, index) => {
        mapped.push({ role: "tool", tool_call_id: callIds[index], content: toolResultText(row) });
      });
    }
    return mapped;
  }
}

// The chunks of one reply, keeping the latest finish reason, the tool calls
// being assembled, by their index, and the model's refusal, which streams
// in place of the text.
class CompletionReading implements Reply<string> {
  private finishReason: string | null = null;
  private doneSeen = false;
  private refusal = "";
  private readonly calls = new Map<number, CallInAssembly>();

  constructor(
    readonly events: AsyncIterable<string[]>,
    private readonly library: Library,
    private readonly headers: Headers,
  ) {}

  take(batch: string[], sink: ReplySink): void | "stop" {
    for (const data of batch) {
      if (data.startsWith("[DONE]")) {
        this.doneSeen = true;
        return "stop";
      }
      const chunk: StreamedChunk = JSON.parse(data);
      if (chunk?.error) throw new this.library.APIError(undefined, chunk.error, undefined, this.headers);
      const choice = chunk?.choices?.[0];
      if (!choice) continue;
      this.finishReason = choice.finish_reason;
      const { content, refusal, tool_calls: fragments } = choice.delta ?? {};
      if (content) sink.text(content);
      if (refusal) this.refusal += refusal;
      if (fragments) for (const fragment of fragments) addFragment(this.calls, fragment);
      if (this.finishReason === "tool_calls") {
        const toolCalls = finishedCalls(this.calls);
        if (toolCalls.length > 0) sink.toolCalls(toolCalls);
      }
    }
  }

  end(): ReplyEnd {
    // The web view ends a body normally when the connection closes between
    // two pieces of a chunked answer; the service ends every reply with a
    // finish reason and "[DONE]", so a body with neither was cut short.
    if (!this.doneSeen && !this.finishReason) throw replyCutShort();
    logger.debug("OPENAI Stream finished. Stop Reason:", this.finishReason);
    if (this.refusal) throw replyRefused("OpenAI", this.refusal);
    if (this.finishReason === "content_filter") throw replyRefused("OpenAI", 'finish reason "content_filter"');
    return this.finishReason ? { stopReason: this.finishReason } : {};
  }
}

function toOpenAITool(tool: ToolDefinition): ChatCompletionTool {
  return {
    type: "function",
    function: {
      name: tool.name,
      description: tool.description,
      ...(tool.parameters ? { parameters: tool.parameters } : {}),
    },
  };
}

// Fragments normally bring the id first, then the name, then the argument
// text in pieces; a service that sends them in another order still gets its
// call assembled, with a log of the oddity.
function addFragment(calls: Map<number, CallInAssembly>, fragment: ToolCallFragment): void {
  const entry = () => {
    let call = calls.get(fragment.index);
    if (!call) {
      call = { id: "", name: "", arguments: "" };
      calls.set(fragment.index, call);
    }
    return call;
  };
  if (fragment.id) entry().id = fragment.id;
  if (fragment.function?.name) {
    if (!calls.has(fragment.index)) {
      logger.error("Received tool call function name before ID for index:", fragment.index, fragment);
    }
    entry().name = fragment.function.name;
  }
  if (fragment.function?.arguments) {
    if (!calls.has(fragment.index)) {
      logger.error("Received tool call arguments before ID/Name for index:", fragment.index, fragment);
    }
    entry().arguments += fragment.function.arguments;
  }
}

function finishedCalls(calls: Map<number, CallInAssembly>): ToolCallRequest[] {
  return [...calls.entries()]
    .sort(([left], [right]) => left - right)
    .filter(([, call]) => call.id && call.name)
    .map(([, call]) => ({
      id: call.id,
      name: call.name,
      arguments: parseStreamedArguments(call.arguments, call, "Raw args:"),
    }));
}
