// The send and stream loop. A turn stores the user's message, streams the
// reply into a new assistant message, runs the tool calls the reply asks for
// and, once they have all settled, sends the thread again, until a reply asks
// for no tools or a request fails. The chat's sending flag stays set for the
// whole turn and is cleared on every way out.
import { useAppStore } from "../data/appStore";
import { dataActions } from "../data/dataActions";
import { liveThreadMessages, useDataStore } from "../data/dataStore";
import { logger } from "../data/logger";
import { getModels } from "../data/modelsStore";
import type { ProjectDirFile } from "../data/records";
import { uiActions } from "../data/uiStore";
import { checkFilesExist, readChatAttachments, readMessageAttachments, toProviderMessages } from "./attachments";
import { notifyError } from "../data/notices";
import { ProviderFactory } from "./providers/factory";
import { failureText } from "./providers/failure";
import type { CompleteEvent, OnError, ProviderEvent, SendRequest } from "./providers/types";
import { ReplySaves } from "./replySaves";
import { flushStreamBuffer, moveBufferedText, streamBuffer } from "./streamBuffer";
import { executeToolCall, getAvailableTools } from "./tools";

// The promises of each assistant message's tool calls; each settles once its
// outcome is stored or its failure to be stored has been shown.
export const pendingToolCalls = new Map<string, Promise<void>[]>();

// At most this long after a reply's text is shown it is written too: a
// crash of the app loses no more than that.
const REPLY_SAVE_INTERVAL_MS = 1000;

// Replies that hold their chat's turn: from the start of their stream until
// the turn ends or moves on to the reply that follows their tool calls.
const replyTurns = new Set<string>();
// Replies whose turn ended because a write of them failed, while their
// stream or their tool calls may still report: the rest is dropped, and
// further failures are not shown again.
const unsavedReplies = new Set<string>();

const shownText = (messageId: string) => useDataStore.getState().messages[messageId]?.content ?? "";

const replySaves = new ReplySaves({
  append: (messageId, text) => dataActions.appendMessageContent(messageId, text),
  store: (messageId, text) => dataActions.streamMessageComplete(messageId, text),
  shownText,
  intervalMs: REPLY_SAVE_INTERVAL_MS,
  onFailure: replyNotSaved,
});

const unsavedReplyText = (failure: unknown) => `The reply could not be saved: ${failureText(failure)}`;

// A write of the reply failed. The user is told as of a failed stream, and
// the stored text stays what the earlier writes stored. A reply that still
// holds its turn ends it here, without the tool round that would send the
// service a thread the database does not hold.
function replyNotSaved(messageId: string, failure: unknown): void {
  logger.error("Error saving reply:", failure);
  if (unsavedReplies.has(messageId)) return;
  moveBufferedText(messageId);
  const text = unsavedReplyText(failure);
  notifyError(text);
  dataActions.streamMessage(messageId, text);
  if (!replyTurns.delete(messageId)) return;
  unsavedReplies.add(messageId);
  replySaves.stop(messageId);
  pendingToolCalls.delete(messageId);
  finishSending(messageId);
}

interface ModelChoice {
  provider: string;
  apiKey: string;
  modelName: string;
  maxTokens: number;
}

function clearSendingForThread(threadId: string | undefined): void {
  const thread = threadId ? useDataStore.getState().threads[threadId] : undefined;
  if (thread) uiActions.setIsSending(thread.chat_id, false);
}

export function finishSending(messageId: string): void {
  clearSendingForThread(useDataStore.getState().messages[messageId]?.thread_id);
}

// The provider, model and key selected at this moment, or null when the send
// is refused (the user has been told why).
function chooseModel(): ModelChoice | null {
  const catalogue = getModels();
  logger.debug("[sendMessage] AI Models:", catalogue);
  const { selectedProvider: provider, selectedModel, apiKeys } = useAppStore.getState();
  const apiKey = apiKeys[provider];
  if (!apiKey) {
    logger.error("No API key available for provider:", provider);
    notifyError(`Please set your ${provider} API key in settings`);
    return null;
  }
  const models = catalogue.providers[provider]?.models;
  const model = models && Object.hasOwn(models, selectedModel) ? models[selectedModel] : undefined;
  if (!model) {
    notifyError(`Model ${selectedModel} not found for provider ${provider}`);
    return null;
  }
  logger.debug("Model name:", model.name);
  return { provider, apiKey, modelName: model.name, maxTokens: model.max_output_tokens };
}

// The whole live thread in the view's order, attachments read as they are now, and the tools on
// offer now; the reply's message id is filled in once that message exists.
async function buildRequest(threadId: string, choice: ModelChoice): Promise<SendRequest> {
  const { messages, threads, chats, chatAttachments } = useDataStore.getState();
  const chat = chats[threads[threadId]?.chat_id];
  if (!chat) throw new Error(`No chat holds the thread ${threadId}`);
  const history = liveThreadMessages(messages, threadId);
  const texts = await readMessageAttachments(history);
  const systemMessage = chat.system_message + (await readChatAttachments(chatAttachments[chat.id] ?? []));
  return {
    modelConfig: { modelName: choice.modelName, systemMessage, maxTokens: choice.maxTokens },
    tools: getAvailableTools(),
    messages: toProviderMessages(history, texts),
    responseMessageId: "",
  };
}

// Everything up to the stream itself: the request from the thread as it is
// now, the provider instance and the empty assistant message for the reply.
async function prepareReply(threadId: string, choice: ModelChoice) {
  const request = await buildRequest(threadId, choice);
  const provider = ProviderFactory.createProvider({ provider: choice.provider, apiKey: choice.apiKey, model: choice.modelName });
  const reply = await dataActions.createMessage(threadId, "", "assistant").catch((failure: unknown) => {
    notifyError(unsavedReplyText(failure));
    throw failure;
  });
  if (!reply) throw new Error("The assistant message could not be read back");
  request.responseMessageId = reply.id;
  replyTurns.add(reply.id);
  console.log(request);
  return () => provider.sendMessageStream(request, handleProviderEvent, handleStreamComplete, handleStreamError(reply.id));
}

// How a send ended for the text the user typed: "unsaved" when the message
// could not be stored, so the input should keep the text.
export type SendOutcome = "sent" | "unsaved";

// Finishes once the reply's stream has started or the send was refused; never
// fails and does not wait for the reply.
export async function sendMessage({
  threadId,
  message,
  attachments,
}: {
  threadId: string;
  message: string;
  attachments: ProjectDirFile[];
}): Promise<SendOutcome> {
  try {
    if (!message.trim()) {
      notifyError("Message cannot be empty");
      clearSendingForThread(threadId);
      return "sent";
    }
    const choice = chooseModel();
    if (!choice) {
      clearSendingForThread(threadId);
      return "sent";
    }
    const [allExist, missing] = await checkFilesExist(attachments);
    if (!allExist) {
      notifyError(missing);
      clearSendingForThread(threadId);
      return "sent";
    }
    try {
      await dataActions.createMessage(threadId, message, "user", attachments);
    } catch (failure) {
      // Nothing of the message is kept anywhere but in the input.
      logger.error("Error saving message:", failure);
      notifyError(`The message could not be saved: ${failure instanceof Error ? failure.message : String(failure)}`);
      clearSendingForThread(threadId);
      return "unsaved";
    }
    const stream = await prepareReply(threadId, choice);
    // The reply streams on its own; its end and failures have their handlers.
    void stream();
  } catch (failure) {
    logger.error("Error sending message:", failure);
    clearSendingForThread(threadId);
  }
  return "sent";
}

export async function continueAfterToolCalls(previousMessageId: string): Promise<void> {
  const threadId = useDataStore.getState().messages[previousMessageId]?.thread_id ?? "";
  try {
    const choice = chooseModel();
    if (!choice) return finishSending(previousMessageId);
    const stream = await prepareReply(threadId, choice);
    await stream();
  } catch (failure) {
    logger.error("Error sending message:", failure);
    finishSending(previousMessageId);
  }
}

export function handleProviderEvent(event: ProviderEvent): void {
  logger.debug("Provider event:", event);
  const messageId = event.responseId;
  if (unsavedReplies.has(messageId)) return;
  if (event.type === "toolCall") {
    const calls = pendingToolCalls.get(messageId) ?? [];
    pendingToolCalls.set(messageId, calls);
    for (const call of event.toolCalls) {
      calls.push(executeToolCall(messageId, call).catch((failure: unknown) => replyNotSaved(messageId, failure)));
    }
  } else if (event.type === "textChunk") {
    streamBuffer.set(messageId, (streamBuffer.get(messageId) ?? "") + event.content);
    flushStreamBuffer(messageId);
    replySaves.grew(messageId);
  }
}

// A reply without tool calls ends the turn at once, its last write still
// on its way. One with calls goes on once that write has landed and the
// calls have settled, unless one of those writes failed and ended the turn:
// the next request would carry a thread the database does not hold.
export async function handleStreamComplete(event: CompleteEvent): Promise<void> {
  logger.debug("Stream complete:", event);
  const messageId = event.responseId;
  if (unsavedReplies.delete(messageId)) return;
  moveBufferedText(messageId);
  const calls = pendingToolCalls.get(messageId) ?? [];
  pendingToolCalls.delete(messageId);
  const stored = replySaves.finish(messageId, shownText(messageId)).catch((failure: unknown) => replyNotSaved(messageId, failure));
  if (!calls.length) {
    replyTurns.delete(messageId);
    logger.debug("No tool calls to complete");
    finishSending(messageId);
    return;
  }
  await Promise.allSettled([stored, ...calls]);
  if (unsavedReplies.delete(messageId)) return;
  replyTurns.delete(messageId);
  logger.debug("All tool calls completed, sending results back to ai");
  await continueAfterToolCalls(messageId);
}

// The reply keeps the text it received; the error text shows in the bubble
// until the next start, but only the received text reaches the database.
export function handleStreamError(messageId: string): OnError {
  return (error) => {
    const text = error.message || JSON.stringify(error);
    logger.error("Error in AI response:", text);
    // The reply's turn ended already, when a write of it failed.
    if (unsavedReplies.delete(messageId)) return;
    // Calls the reply reported still run and record their outcomes, but no
    // continuation waits for them.
    pendingToolCalls.delete(messageId);
    replyTurns.delete(messageId);
    moveBufferedText(messageId);
    replySaves.finish(messageId, shownText(messageId)).catch((failure: unknown) => replyNotSaved(messageId, failure));
    finishSending(messageId);
    notifyError(text);
    dataActions.streamMessage(messageId, text);
  };
}
