import { Database, Eraser, Paperclip, Pencil, SendHorizontal } from "lucide-react";
import { useRef, useState, type KeyboardEvent } from "react";
import { toast } from "sonner";
import { useDataStore } from "../../data/dataStore";
import { logger } from "../../data/logger";
import { messageEdit } from "../../data/messageEdit";
import type { Chat, ProjectDirFile } from "../../data/records";
import { uiActions, useIsSending } from "../../data/uiStore";
import { inputActions } from "../../engine/inputActions";
import { AttachmentChips, withoutEntry } from "../files/AttachmentChips";
import { FileSearchDialog } from "../files/lazyFileSearchDialog";
import { takeFileTrigger } from "../files/fileTrigger";
import { Button } from "../kit/Button";
import { cn } from "../kit/cn";
import { isComposing } from "../kit/keys";
import { DocsReposDialog } from "../lazyViews";
import { CHAT_INPUT_ID, focusAtEnd } from "./chatInputFocus";
import { ModelPill } from "./ModelPicker";
import { useAutoGrow } from "./useAutoGrow";
import { useEditedText } from "./useEditedText";
import { useEscapeCancelsEdit } from "./useEscapeCancelsEdit";
import { useRefocus } from "./useRefocus";

const MAX_ROWS = 10;
const FOCUS_AFTER_PICK_MS = 100;
const NO_FOLDER_TOOLTIP = "Attach File: set a project folder in Edit Chat first";
const NO_FOLDER_NOTICE = "To attach files, set a project folder for this chat in Edit Chat first.";

export interface ChatInputProps {
  chat: Chat;
  threadId: string;
  editMessageId: string | null;
}

export function ChatInput({ chat, threadId, editMessageId }: ChatInputProps) {
  const editedMessage = useDataStore((state) => (editMessageId ? state.messages[editMessageId] : undefined));
  const sending = useIsSending(chat.id);
  const [text, setText] = useState("");
  const [pickedFiles, setPickedFiles] = useState<ProjectDirFile[]>([]);
  const [fileSearchOpen, setFileSearchOpen] = useState(false);
  const [docsReposOpen, setDocsReposOpen] = useState(false);
  const textArea = useRef<HTMLTextAreaElement>(null);
  useAutoGrow(textArea, text, MAX_ROWS);
  useRefocus(textArea, sending);
  useEditedText(editedMessage, text, setText);
  useEscapeCancelsEdit(!!editMessageId);

  const hasFolder = !!chat.project_dir_id;
  const changeText = (next: string) => {
    const { text: kept, triggered } = takeFileTrigger(next, hasFolder);
    setText(kept);
    if (triggered) setFileSearchOpen(true);
  };

  // Only a chat with a folder has a file search; asking without one must not
  // leave a request that would open it once a folder is bound, and tells the
  // user what is missing.
  const attachButton = () => {
    if (hasFolder) setFileSearchOpen(true);
    else toast(NO_FOLDER_NOTICE);
  };

  const attachFile = (file: ProjectDirFile) => {
    setPickedFiles((files) => [...files, file]);
    setText((current) => current + file.name);
    setTimeout(() => focusAtEnd(textArea.current), FOCUS_AFTER_PICK_MS);
  };

  // A message that could not be stored stays in the input.
  const send = async () => {
    const outcome = await inputActions.send(chat.id, threadId, text, pickedFiles);
    if (outcome !== "sent") return;
    setText("");
    setPickedFiles([]);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (isComposing(event)) return;
    if (event.key === "Enter" && !event.shiftKey) {
      event.preventDefault();
      void send();
    } else if ((event.ctrlKey || event.metaKey) && event.key === "r") {
      event.preventDefault();
      inputActions.clearContext(chat.id, threadId).catch((error) => logger.error("Error clearing context:", error));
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
          <Button variant="link" size="sm" className="h-auto p-0" onClick={messageEdit.cancel}>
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
            <Button variant="ghost" size="icon" title="⌘ + R | Clear Context" onClick={() => void inputActions.clearContext(chat.id, threadId).catch(() => {})}>
              <Eraser className="h-4 w-4" />
            </Button>
            <Button variant="ghost" size="icon" title={hasFolder ? "Attach File" : NO_FOLDER_TOOLTIP} onClick={attachButton}>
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
