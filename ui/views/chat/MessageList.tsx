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

// Rows are laid out in blocks of this many: a row that changes height then
// lays out its own block again and moves the others, instead of the page
// laying out every row of a thread of thousands.
export const ROWS_PER_BLOCK = 50;

// The list cut into consecutive blocks of `size`, in order.
export function inBlocks<T>(items: T[], size: number): T[][] {
  const blocks: T[][] = [];
  for (let start = 0; start < items.length; start += size) blocks.push(items.slice(start, start + size));
  return blocks;
}

export function MessageList({ messages, scrollToBottom, userHasScrolled, messagesEndRef, threadId }: MessageListProps) {
  const firstShownAtOnce = messages.length - END_ROWS_SHOWN_AT_ONCE;
  return (
    <div className="mx-auto flex w-full max-w-4xl flex-col gap-6 px-8 pt-8 xl:max-w-6xl">
      {inBlocks(messages, ROWS_PER_BLOCK).map((block, blockIndex) => (
        <div key={blockIndex} className="message-block flex flex-col gap-6">
          {block.map((message, index) => (
            <IndividualMessage
              key={message.id}
              message={message}
              threadId={threadId}
              showAtOnce={blockIndex * ROWS_PER_BLOCK + index >= firstShownAtOnce}
            />
          ))}
        </div>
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
