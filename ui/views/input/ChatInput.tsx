import { Database, Eraser, Paperclip, Pencil, SendHorizontal } from "lucide-react";
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent } from "react";
import { toast } from "sonner";
import { dataActions } from "../../data/dataActions";
import { useDataStore } from "../../data/dataStore";
import { logger } from "../../data/logger";
import type { Chat, ProjectDirFile } from "../../data/records";
import { uiActions, useUiStore } from "../../data/uiStore";
import { sendMessage } from "../../engine/sendMessage";
import { AttachmentChips, withoutEntry } from "../files/AttachmentChips";
import { takeFileTrigger } from "../files/fileTrigger";
import { Button } from "../kit/Button";
import { cn } from "../kit/cn";
import { isComposing } from "../kit/keys";
import { CHAT_INPUT_ID, focusAtEnd } from "./chatInputFocus";
import { FileSearchDialog } from "../files/lazyFileSearchDialog";
import { DocsReposDialog } from "../lazyViews";
import { ModelPill } from "./ModelPicker";

const MAX_ROWS = 10;
const FOCUS_AFTER_PICK_MS = 100;

export interface ChatInputProps {
  chat: Chat;
  threadId: string;
  editMessageId: string | null;
}

function sendingNow(chatId: string): boolean {
  return !!useUiStore.getState().isSending[chatId];
}

function hasLiveMessages(threadId: string): boolean {
  return Object.values(useDataStore.getState().messages).some(
    (message) => message.thread_id === threadId && !message.deleted_at,
  );
}

export function ChatInput({ chat, threadId, editMessageId }: ChatInputProps) {
  const editedMessage = useDataStore((state) => (editMessageId ? state.messages[editMessageId] : undefined));
  const editedChatId = useDataStore((state) => (editedMessage ? state.threads[editedMessage.thread_id]?.chat_id : undefined));
  const sending = useUiStore((state) => !!state.isSending[chat.id]);
  const [text, setText] = useState("");
  const [savedText, setSavedText] = useState("");
  const [pickedFiles, setPickedFiles] = useState<ProjectDirFile[]>([]);
  const [fileSearchOpen, setFileSearchOpen] = useState(false);
  const [docsReposOpen, setDocsReposOpen] = useState(false);
  const textArea = useRef<HTMLTextAreaElement>(null);
  const textRef = useRef(text);
  // The chat is marked as sending only once an edit's thread has been
  // copied; a second press meanwhile would copy and send the edit again.
  const copyingEditedThread = useRef(false);
  textRef.current = text;

  const focusInput = useCallback(() => focusAtEnd(textArea.current), []);

  // The text area is disabled while a reply comes in; once it has ended the
  // user can type the next message at once.
  const wasSending = useRef(sending);
  useEffect(() => {
    if (wasSending.current && !sending) focusInput();
    wasSending.current = sending;
  }, [sending, focusInput]);

  // Grows with the content from one row to MAX_ROWS, then scrolls.
  useLayoutEffect(() => {
    const area = textArea.current;
    if (!area) return;
    area.style.height = "auto";
    const lineHeight = parseFloat(getComputedStyle(area).lineHeight) || 20;
    area.style.height = `${Math.min(area.scrollHeight, lineHeight * MAX_ROWS)}px`;
  }, [text]);

  // Back in the window the user types on in the chat, unless a dialog is
  // open there: it keeps its focus, as it keeps Tab inside.
  useEffect(() => {
    const onWindowFocus = () => {
      if (!document.activeElement?.closest('[role="dialog"]')) focusInput();
    };
    window.addEventListener("focus", onWindowFocus);
    return () => window.removeEventListener("focus", onWindowFocus);
  }, [focusInput]);

  useEffect(() => {
    if (!editedMessage) return;
    if (textRef.current !== "") setSavedText(textRef.current);
    setText(editedMessage.content);
    // Only a newly edited message swaps the text, not later changes of it.
  }, [editedMessage?.id]);

  // The trigger is removed whether or not a file search can open.
  const changeText = (next: string) => {
    const { text: kept, triggered } = takeFileTrigger(next);
    setText(kept);
    if (triggered) openFileSearch();
  };

  // Only a chat with a folder has a file search; asking without one must not
  // leave a request that would open it once a folder is bound.
  const openFileSearch = () => {
    if (chat.project_dir_id) setFileSearchOpen(true);
  };

  const attachFile = (file: ProjectDirFile) => {
    setPickedFiles((files) => [...files, file]);
    setText((current) => current + file.name);
    setTimeout(focusInput, FOCUS_AFTER_PICK_MS);
  };

  const cancelEdit = () => {
    setText(savedText);
    uiActions.setEditMessageId(null);
  };

  // An edit belongs to the chat it was begun in. Sent from another chat, its
  // reply would run and end in the edited chat while this chat stayed marked
  // as sending for good, so showing another chat ends it as Cancel does.
  useEffect(() => {
    if (editedChatId !== undefined && editedChatId !== chat.id) cancelEdit();
  }, [editedChatId, chat.id]);

  const send = async () => {
    if (sendingNow(chat.id) || copyingEditedThread.current) return;
    let target = threadId;
    try {
      if (editMessageId) {
        copyingEditedThread.current = true;
        logger.debug("handling clone thread for editing", threadId, editMessageId);
        target = await dataActions.cloneThreadForEditing(editMessageId);
        logger.debug("cloned thread id", target);
        uiActions.setEditMessageId(null);
      }
    } catch (error) {
      logger.error("Error sending message:", error);
      return;
    } finally {
      copyingEditedThread.current = false;
    }
    uiActions.setIsSending(chat.id, true);
    // A message that could not be stored stays in the input.
    void sendMessage({ threadId: target, message: text, attachments: pickedFiles }).then((outcome) => {
      if (outcome === "unsaved") return;
      setText("");
      setPickedFiles([]);
    });
  };

  const clearContext = async () => {
    if (sendingNow(chat.id) || !threadId || !chat.id) return;
    if (!hasLiveMessages(threadId)) {
      toast("Current thread is empty");
      return;
    }
    await dataActions.clearChatContext(chat.id, threadId);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (isComposing(event)) return;
    if (event.key === "Enter" && !event.shiftKey) {
      event.preventDefault();
      void send();
    } else if ((event.ctrlKey || event.metaKey) && event.key === "r") {
      event.preventDefault();
      clearContext().catch((error) => logger.error("Error clearing context:", error));
    }
  };

  const editing = !!editMessageId;
  const blank = text.trim() === "";
  const label = editing ? (sending ? "Updating..." : "Update") : sending ? "Sending..." : "Send";
  return (
    <div className="mx-auto mb-4 mt-auto w-full max-w-4xl px-8 xl:max-w-6xl">
      {editing && (
        <div className="mb-1 flex items-center gap-2 text-sm text-muted-foreground">
          Editing message...
          <Button variant="link" size="sm" className="h-auto p-0" onClick={cancelEdit}>
            Cancel
          </Button>
        </div>
      )}
      {/* Many chips scroll in a few rows of their own, so that they never push
          the text and its buttons out of a small window. */}
      <AttachmentChips
        files={pickedFiles}
        onRemove={(id) => setPickedFiles((files) => withoutEntry(files, id))}
        className="mb-2 max-h-24 overflow-y-auto"
        chipClassName="bg-secondary"
      />
      <div className={cn("glass rounded-lg p-4", editing && "border-primary/40")}>
        <textarea
          ref={textArea}
          id={CHAT_INPUT_ID}
          rows={1}
          value={text}
          disabled={sending}
          placeholder="Type your message here..."
          onChange={(event) => changeText(event.target.value)}
          onKeyDown={onKeyDown}
          className="w-full resize-none overflow-y-auto border-none bg-transparent text-sm outline-none"
        />
        <div className="mt-2 flex items-center">
          <div className="flex gap-1">
            <Button variant="ghost" size="icon" title="⌘ + R | Clear Context" onClick={() => void clearContext().catch(() => {})}>
              <Eraser className="h-4 w-4" />
            </Button>
            <Button variant="ghost" size="icon" title="Attach File" onClick={openFileSearch}>
              <Paperclip className="h-4 w-4" />
            </Button>
            <Button variant="ghost" size="icon" title="Edit Chat" onClick={() => uiActions.setEditChatModal(true, chat.id)}>
              <Pencil className="h-4 w-4" />
            </Button>
            <Button variant="ghost" size="icon" title="Manage Docs Repositories" onClick={() => setDocsReposOpen(true)}>
              <Database className="h-4 w-4" />
            </Button>
          </div>
          <div className="ml-auto flex items-center gap-2">
            <ModelPill />
            <Button
              size="sm"
              title="Enter"
              variant={blank || sending ? "ghost" : "default"}
              disabled={blank || sending}
              // Idle, it still reads as a label, not as a faded shape.
              className="disabled:text-muted-foreground disabled:opacity-100"
              onClick={() => void send()}
            >
              {label}
              <SendHorizontal className="h-4 w-4" />
            </Button>
          </div>
        </div>
      </div>
      {chat.project_dir_id && (
        <FileSearchDialog
          isOpen={fileSearchOpen}
          onClose={() => setFileSearchOpen(false)}
          onFileSelect={attachFile}
          projectDirId={chat.project_dir_id}
        />
      )}
      <DocsReposDialog isOpen={docsReposOpen} onClose={() => setDocsReposOpen(false)} />
    </div>
  );
}
