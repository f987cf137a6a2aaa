// Fixtures for provider tests: a local service, requests with defaults, and a
// recorder of everything a provider reports, in order.
import { afterAll, beforeAll, beforeEach, vi } from "vitest";
import { startProviderServer, type ProviderServer } from "../../../e2e/provider_server";
import type { MessageTool } from "../../data/records";
import { useLogStore } from "../../data/logStore";
import type { AIMessage, AIProvider, ProviderEvent, SendRequest } from "./types";

// Starts one local service for the test file and points every provider at it
// through the endpoint overrides the host hands the page. Provider tests run
// in Node, so the page's window is reduced to those overrides. Node's fetch
// fails a body whose connection drops (a `cut` reply); the web view does too,
// except when the drop falls between two pieces of a chunked answer, which it
// reads as the body's normal end: a reply that simply stops short is the
// test of that.
export function useProviderServer(): { server: ProviderServer } {
  const holder = {} as { server: ProviderServer };
  beforeAll(async () => {
    holder.server = await startProviderServer();
    const baseUrl = holder.server.baseUrl;
    vi.stubGlobal("window", { __VEMORA_ENDPOINTS__: { openaiBaseUrl: baseUrl, anthropicBaseUrl: baseUrl, geminiBaseUrl: baseUrl } });
  });
  beforeEach(() => {
    holder.server.requests.length = 0;
    useLogStore.getState().clearLogs();
  });
  afterAll(async () => {
    vi.unstubAllGlobals();
    await holder.server.close();
  });
  return holder;
}

export function toolRow(fields: Partial<MessageTool> = {}): MessageTool {
  return {
    id: "row-1",
    message_id: "message-1",
    call_id: "call_1",
    tool_id: "lookup",
    tool_args: '{"q":"x"}',
    response_success: null,
    response_error: null,
    created_at: "2025-01-01 00:00:00",
    updated_at: "2025-01-01 00:00:00",
    deleted_at: null,
    ...fields,
  };
}

export const user = (content: string): AIMessage => ({ role: "user", content, attachments: [], tools: [] });
export const assistant = (content: string, tools: MessageTool[] = []): AIMessage => ({
  role: "assistant",
  content,
  attachments: [],
  tools,
});

export function sendRequest(fields: Partial<SendRequest> = {}): SendRequest {
  return {
    modelConfig: { modelName: "model-x", systemMessage: "", maxTokens: 1024 },
    tools: [],
    messages: [user("Hello")],
    responseMessageId: "reply-1",
    ...fields,
  };
}

// What a reply reported, each callback's events in one list in arrival order.
export type Reported = ({ via: "onEvent" } & ProviderEvent) | ({ via: "onComplete" } & ProviderEvent) | { via: "onError"; message: string };

export async function streamReply(provider: AIProvider, request: SendRequest): Promise<Reported[]> {
  const reported: Reported[] = [];
  await provider.sendMessageStream(
    request,
    (event) => reported.push({ via: "onEvent", ...event }),
    (event) => reported.push({ via: "onComplete", ...event }),
    (error) => reported.push({ via: "onError", message: error.message }),
  );
  return reported;
}

// The reply's text, its tool calls and how it ended, for compact assertions.
export function summary(reported: Reported[]) {
  let text = "";
  const toolCalls: unknown[][] = [];
  let ending: unknown;
  for (const entry of reported) {
    if (entry.via === "onError") ending = { error: entry.message };
    else if (entry.type === "textChunk") text += entry.content;
    else if (entry.type === "toolCall") toolCalls.push(entry.toolCalls);
    else if (entry.type === "complete") ending = { stopReason: entry.stopReason };
  }
  return { text, toolCalls, ending };
}

export const logTexts = () => useLogStore.getState().logs.map((entry) => entry.message);
