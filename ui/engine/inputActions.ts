// What the chat input's send and clear-context buttons do beyond the input's
// own text and files: the guards, the thread an edit is sent into, the
// chat's sending mark, and the send loop.
import { liveThreadMessages, useDataStore } from "../data/dataStore";
import { dataActions } from "../data/dataActions";
import { logger } from "../data/logger";
import { messageEdit } from "../data/messageEdit";
import { notify } from "../data/notices";
import type { ProjectDirFile } from "../data/records";
import { uiActions, useUiStore } from "../data/uiStore";
import { sendMessage, type SendOutcome } from "./sendMessage";

// Chats whose edit's thread is being copied. The chat is marked as sending
// only once the copy is done; a second press meanwhile would copy and send
// the edit again.
const copyingEditFor = new Set<string>();

function sendingNow(chatId: string): boolean {
  return !!useUiStore.getState().isSending[chatId];
}

function hasLiveMessages(threadId: string): boolean {
  return liveThreadMessages(useDataStore.getState().messages, threadId).length > 0;
}

export const inputActions = {
  // "ignored" when the chat is busy; only a "sent" message leaves the input.
  async send(chatId: string, threadId: string, text: string, files: ProjectDirFile[]): Promise<SendOutcome | "ignored"> {
    if (sendingNow(chatId) || copyingEditFor.has(chatId)) return "ignored";
    let target = threadId;
    if (messageEdit.editing()) {
      copyingEditFor.add(chatId);
      try {
        target = await messageEdit.copyThread(threadId);
      } catch (error) {
        logger.error("Error sending message:", error);
        return "unsaved";
      } finally {
        copyingEditFor.delete(chatId);
      }
    }
    uiActions.setIsSending(chatId, true);
    return sendMessage({ threadId: target, message: text, attachments: files });
  },

  async clearContext(chatId: string, threadId: string): Promise<void> {
    if (sendingNow(chatId) || !threadId || !chatId) return;
    if (!hasLiveMessages(threadId)) {
      notify("Current thread is empty");
      return;
    }
    await dataActions.clearChatContext(chatId, threadId);
  },
};
