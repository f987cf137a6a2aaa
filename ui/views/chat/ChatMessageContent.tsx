import { Check, Copy, Paperclip, SquarePen, Trash2 } from "lucide-react";
import { memo, useCallback, useEffect, useRef, useState } from "react";
import { toast } from "sonner";
import { dataActions } from "../../data/dataActions";
import { logger } from "../../data/logger";
import type { Message, MessageAttachment, MessageTool } from "../../data/records";
import { uiActions } from "../../data/uiStore";
import { cn } from "../kit/cn";
import { deleteWithUndo } from "../kit/undoToast";
import { AssistantMarkdown, ReplyStandIn } from "../messages/lazyMarkdown";
import { ToolCallList } from "../messages/ToolCallView";
import { focusChatInput } from "../input/chatInputFocus";
import { useShownOnceNear } from "./useNearView";

const COPIED_MS = 2000;
// Shorter texts get a bubble that fits them instead of the column's share.
const SHORT_TEXT = 50;

// The look of a message's bubble: tinted by role, as wide as a short text.
export function bubbleClass(message: Message): string {
  const isUser = message.role === "user";
  return cn(
    "glass min-w-0 rounded-lg p-4 wrap-anywhere",
    // The tint is mixed into the glass rather than replacing it, so the text
    // keeps its contrast over the brightest spot of the page gradient.
    isUser
      ? "bg-[color-mix(in_srgb,var(--primary)_15%,var(--glass))]"
      : "bg-[color-mix(in_srgb,var(--secondary)_40%,var(--glass))]",
    message.content.length < SHORT_TEXT ? "w-fit" : isUser ? "max-w-[85%]" : "max-w-[95%]",
  );
}

// A user's text as typed. A long one breaks its words only where a word
// would overflow: its width is the bubble's, set by the bubble's bounds, so
// it wraps as breaking anywhere would, while sizing the bubble then measures
// words instead of every character, which for a pasted log of a megabyte is
// seconds of layout. A short text sizes its bubble by its content, which may
// need to break anywhere to fit a narrow window.
export function UserText({ text }: { text: string }) {
  return <div className={cn("whitespace-pre-wrap", text.length >= SHORT_TEXT && "break-words")}>{text}</div>;
}

// A flag that turns itself off COPIED_MS after each set.
function useTransient<T>(): [T | null, (value: T) => void] {
  const [value, setValue] = useState<T | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout>>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  const set = useCallback((next: T) => {
    setValue(next);
    clearTimeout(timer.current);
    timer.current = setTimeout(() => setValue(null), COPIED_MS);
  }, []);
  return [value, set];
}

function ActionButton({ label, tint, onClick, children }: {
  label: string;
  tint: string;
  onClick: () => void;
  children: React.ReactNode;
}) {
  return (
    <button
      type="button"
      title={label}
      aria-label={label}
      onClick={onClick}
      className={cn("flex h-6 w-6 items-center justify-center rounded-full text-white shadow", tint)}
    >
      {children}
    </button>
  );
}

// Where the focus goes once the message whose buttons are `actions` has left
// the list: a deletion from the keyboard removes the focused button, and the
// focus would fall to the page. It goes to the next message's first action,
// or to the chat input after the last message. The next message is found by
// its id, as its row may be built anew when the list closes up.
function focusAfterDeletion(actions: HTMLElement | null): () => void {
  if (!actions?.contains(document.activeElement)) return () => {};
  const rows = [...document.querySelectorAll<HTMLElement>("[data-message-id]")];
  const next = rows[rows.findIndex((row) => row.contains(actions)) + 1]?.dataset.messageId;
  // After the list has rendered without the deleted row.
  return () => {
    setTimeout(() => {
      const button = next ? document.querySelector<HTMLElement>(`[data-message-id="${next}"] [data-message-actions] button`) : null;
      if (button) button.focus();
      else focusChatInput();
    });
  };
}

// The bubble's buttons, which come with the row's full rendering: a row far
// from the view has none, as its icons are most of what a long thread puts in
// the page. A row in view has them, and so does one reached by keyboard, as
// focus scrolls a button into view and so brings the rows beside it near.
function MessageActions({ message }: { message: Message }) {
  const isUser = message.role === "user";
  const [copied, setCopied] = useTransient<true>();

  const copyMessage = async () => {
    try {
      await navigator.clipboard.writeText(message.content);
      toast("Message copied to clipboard");
      setCopied(true);
    } catch (error) {
      logger.error("Error copying message:", error);
      toast.error("Failed to copy message");
    }
  };
  const editMessage = () => {
    logger.debug("Editing message:", message);
    uiActions.setEditMessageId(message.id);
  };
  const actions = useRef<HTMLDivElement>(null);
  const deleteMessage = async () => {
    const focusAfter = focusAfterDeletion(actions.current);
    try {
      await deleteWithUndo(
        () => dataActions.deleteMessage(message.id),
        () => dataActions.undoDeleteMessage(message.id),
        "Message deleted",
      );
      focusAfter();
    } catch (error) {
      logger.error("Error deleting message:", error);
      toast.error("Failed to delete message");
    }
  };

  return (
    <div ref={actions} data-message-actions="" className={cn("absolute -bottom-3 flex gap-1", isUser ? "right-2" : "left-2")}>
      {isUser && (
        <>
          <ActionButton label="Copy message" tint="bg-blue-500" onClick={() => void copyMessage()}>
            {copied ? <Check className="h-3.5 w-3.5" /> : <Copy className="h-3.5 w-3.5" />}
          </ActionButton>
          <ActionButton label="Edit message" tint="bg-green-600" onClick={editMessage}>
            <SquarePen className="h-3.5 w-3.5" />
          </ActionButton>
        </>
      )}
      <ActionButton label="Delete message" tint="bg-red-500" onClick={() => void deleteMessage()}>
        <Trash2 className="h-3.5 w-3.5" />
      </ActionButton>
    </div>
  );
}

// A reply as Markdown, its code blocks sharing the message's id for their
// copied state.
function RenderedReply({ text, codeId }: { text: string; codeId: string }) {
  const [copiedCode, setCopiedCode] = useTransient<string>();
  const copyToClipboard = useCallback(
    (code: string, id: string) => {
      void navigator.clipboard.writeText(code).then(() => setCopiedCode(id), () => {});
    },
    [setCopiedCode],
  );
  return <AssistantMarkdown text={text} codeId={codeId} copiedCode={copiedCode} copyToClipboard={copyToClipboard} />;
}

export interface ChatMessageContentProps {
  message: Message;
  attachments: MessageAttachment[];
  messageTools: MessageTool[];
  // False lets the row wait with its Markdown and its buttons until it comes
  // near the view.
  showAtOnce?: boolean;
}

function ChatMessageContentView({ message, attachments, messageTools, showAtOnce = true }: ChatMessageContentProps) {
  const isUser = message.role === "user";
  const [rowRef, shown] = useShownOnceNear<HTMLDivElement>(showAtOnce);

  return (
    <div ref={rowRef} className={cn("message-row flex", isUser ? "justify-end" : "justify-start")}>
      <div
        data-role={message.role}
        data-message-id={message.id}
        className={cn(bubbleClass(message), "relative")}
      >
        {isUser ? (
          <>
            <UserText text={message.content} />
            {attachments.length > 0 && (
              <div className="mt-2 flex flex-col gap-1">
                {attachments.map((file) => (
                  <div key={file.id} title={file.absolute_path} className="flex items-center gap-1 text-xs">
                    <Paperclip className="h-3 w-3" />
                    {file.name}
                  </div>
                ))}
              </div>
            )}
          </>
        ) : (
          <>
            {shown ? <RenderedReply text={message.content} codeId={message.id} /> : <ReplyStandIn text={message.content} />}
            {message.content === "" && messageTools.length === 0 && (
              <div data-testid="typing-indicator" className="typing-indicator h-5 w-1 bg-current" />
            )}
            {messageTools.length > 0 && <ToolCallList messageTools={messageTools} />}
          </>
        )}
        {shown && <MessageActions message={message} />}
      </div>
    </div>
  );
}

export const ChatMessageContent = memo(ChatMessageContentView);
