// An edit of an earlier user message: begun by "Edit message" in the chat
// view (which sets `editMessageId`), ended by its send or by a cancel. The
// send goes into a copy of the thread up to the edited message; whoever shows
// the edited text (the chat input) hears of a cancel, to put back the text it
// showed before.
//
//   const stopListening = messageEdit.onCancel(() => setText(saved));
//   if (messageEdit.editing()) threadId = await messageEdit.copyThread(threadId);
//
// An edit belongs to the chat it was begun in. Sent from another chat, its
// reply would run and end in the edited chat while the one shown stayed
// marked as sending for good, so showing another chat cancels it.
import { useDataStore } from "./dataStore";
import { logger } from "./logger";
import { threadActions } from "./threadActions";
import { uiActions, useUiStore } from "./uiStore";

const cancelListeners = new Set<() => void>();

function editedChatId(): string | undefined {
  const { messages, threads } = useDataStore.getState();
  const edited = messages[useUiStore.getState().editMessageId ?? ""];
  return edited ? threads[edited.thread_id]?.chat_id : undefined;
}

export const messageEdit = {
  editing: (): boolean => useUiStore.getState().editMessageId !== null,

  cancel(): void {
    if (!messageEdit.editing()) return;
    uiActions.setEditMessageId(null);
    for (const listener of cancelListeners) listener();
  },

  onCancel(listener: () => void): () => void {
    cancelListeners.add(listener);
    return () => {
      cancelListeners.delete(listener);
    };
  },

  // Called whenever a chat is shown.
  keepToChat(chatId: string): void {
    const chat = editedChatId();
    if (chat !== undefined && chat !== chatId) messageEdit.cancel();
  },

  // A copy of the edited message's thread up to that message, for the edited
  // text to be sent into; it ends the edit. A copy that fails leaves the edit
  // as it was.
  async copyThread(shownThreadId: string): Promise<string> {
    const messageId = useUiStore.getState().editMessageId;
    if (messageId === null) throw new Error("No message is being edited");
    logger.debug("handling clone thread for editing", shownThreadId, messageId);
    const threadId = await threadActions.cloneThreadForEditing(messageId);
    logger.debug("cloned thread id", threadId);
    uiActions.setEditMessageId(null);
    return threadId;
  },
};
