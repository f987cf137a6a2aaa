// The one contract between the chat engine and the model services. A
// provider instance serves a single request: the send loop builds a
// SendRequest, streams the reply through `sendMessageStream` and drops the
// instance when the reply has ended or failed.
import type { ToolDefinition } from "../../data/appStore";
import type { MessageAttachment, MessageTool } from "../../data/records";

// A tool offered to the model; tool servers' tools are stored in this form too.
export type { ToolDefinition };

export type ProviderId = "openai" | "anthropic" | "gemini";

export interface AIMessage {
  role: "user" | "assistant";
  // The message text with its attached files' texts appended.
  content: string;
  // Carried along for the engine; providers never read them.
  attachments: MessageAttachment[];
  // The calls the message made, in stored order, with their outcomes.
  tools: MessageTool[];
}

export interface ToolCallRequest {
  // Absent for Gemini, whose calls carry no id.
  id?: string;
  name: string;
  arguments: unknown;
  // Gemini's seal on the thinking behind the call, when it gives one. The
  // service refuses to go on with the turn unless the call comes back with
  // it.
  thoughtSignature?: string;
}

export interface ModelConfig {
  modelName: string;
  systemMessage: string;
  maxTokens: number;
}

export interface SendRequest {
  modelConfig: ModelConfig;
  tools: ToolDefinition[];
  messages: AIMessage[];
  responseMessageId: string;
}

export type ProviderEvent =
  | { type: "textChunk"; responseId: string; content: string }
  | { type: "toolCall"; responseId: string; toolCalls: ToolCallRequest[] }
  | { type: "complete"; responseId: string; stopReason?: string }
  | { type: "error"; responseId: string; error: Error };

export type CompleteEvent = Extract<ProviderEvent, { type: "complete" }>;

export type OnEvent = (event: ProviderEvent) => void;
export type OnComplete = (event: CompleteEvent) => void;
export type OnError = (error: Error) => void;

export interface AIProvider {
  readonly id: ProviderId;
  readonly apiKey: string;
  readonly defaultModel: string;
  // True when the service accepts the key; never throws.
  validateApiKey(key: string): Promise<boolean>;
  // Reports the reply through the callbacks and never rejects: every failure,
  // also one while the request is built, goes to onError.
  sendMessageStream(request: SendRequest, onEvent: OnEvent, onComplete: OnComplete, onError: OnError): Promise<void>;
}
