import { ArrowDown } from "lucide-react";
import { memo, type RefObject } from "react";
import { dataSelectors } from "../../data/dataStore";
import type { Message } from "../../data/records";
import { ChatMessageContent } from "./ChatMessageContent";

// The rows at the end, where a thread opens, render in full at once, so its
// first frame shows them finished; the rest wait until they come near the view.
const END_ROWS_SHOWN_AT_ONCE = 10;

function IndividualMessageView({ message, showAtOnce }: { message: Message; threadId: string; showAtOnce: boolean }) {
  const attachments = dataSelectors.getAttachmentsByMessageId(message.id);
  const messageTools = dataSelectors.getMessageToolsByMessageId(message.id);
  return (
    <ChatMessageContent
      message={message}
      attachments={attachments}
      messageTools={messageTools}
      showAtOnce={showAtOnce}
    />
  );
}

// Re-renders only when its own message (or its rows) change.
export const IndividualMessage = memo(IndividualMessageView);

export interface MessageListProps {
  messages: Message[];
  scrollToBottom: () => void;
  userHasScrolled: boolean;
  messagesEndRef: RefObject<HTMLDivElement | null>;
  threadId: string;
}

export function MessageList({ messages, scrollToBottom, userHasScrolled, messagesEndRef, threadId }: MessageListProps) {
  return (
    <div className="mx-auto flex w-full max-w-4xl flex-col gap-6 px-8 pt-8 xl:max-w-6xl">
      {messages.map((message, index) => (
        <IndividualMessage
          key={message.id}
          message={message}
          threadId={threadId}
          showAtOnce={index >= messages.length - END_ROWS_SHOWN_AT_ONCE}
        />
      ))}
      <div id={threadId} ref={messagesEndRef} />
      {userHasScrolled && (
        <button
          type="button"
          title="Scroll to bottom"
          aria-label="Scroll to bottom"
          onClick={scrollToBottom}
          className="fixed bottom-32 right-4 flex h-10 w-10 items-center justify-center rounded-full bg-primary/70 text-primary-foreground hover:bg-primary/90"
        >
          <ArrowDown className="h-5 w-5" />
        </button>
      )}
    </div>
  );
}
