import { ArrowDown } from "lucide-react";
import { memo, useState, type RefObject } from "react";
import { dataSelectors } from "../../data/dataStore";
import type { Message } from "../../data/records";
import { ChatMessageContent } from "./ChatMessageContent";

// The rows at the end, where a thread opens, render in full at once, so its
// first frame shows them finished; the rest wait until they come near the view.
const END_ROWS_SHOWN_AT_ONCE = 10;

function IndividualMessageView({ message, showAtOnce }: { message: Message; threadId: string; showAtOnce: boolean }) {
  const attachments = dataSelectors.useAttachmentsByMessageId(message.id);
  const messageTools = dataSelectors.useMessageToolsByMessageId(message.id);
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

// A thread opens at its end, so its last blocks are laid out at once; the
// ones before start unlaid.
const BLOCKS_LAID_OUT_AT_ONCE = 2;
// What a row's height is guessed from while its block is unlaid: its text's
// lines at about this many characters each, at this height, plus the
// bubble's padding and border and the gap to the next row.
const GUESSED_LINE_CHARS = 90;
const GUESSED_LINE_PX = 24;
const GUESSED_ROW_EXTRA_PX = 58;

// The height an unlaid block stands at: close enough for the scroll bar, and
// corrected by the view when the block is laid out.
export function guessedBlockHeight(messages: Message[]): number {
  let lines = 0;
  for (const message of messages) {
    for (const line of message.content.split("\n")) lines += Math.max(1, Math.ceil(line.length / GUESSED_LINE_CHARS));
  }
  return lines * GUESSED_LINE_PX + messages.length * GUESSED_ROW_EXTRA_PX;
}

interface MessageBlockProps {
  messages: Message[];
  laidOutAtOnce: boolean;
  threadId: string;
  // The index of the block's first row that renders in full at once.
  shownAtOnceFrom: number;
}

// A block that mounts before the last ones, as a whole thread does when it
// opens, starts unlaid (`data-unlaid`): its rows and their text are in the
// page, but not laid out or drawn until the view comes near (useLaidOutNear).
// A block that joins later, as a growing thread's new one, is laid out at once.
function MessageBlockView({ messages, laidOutAtOnce, threadId, shownAtOnceFrom }: MessageBlockProps) {
  // Only the mount decides; the attribute then belongs to useLaidOutNear,
  // and as its value here never changes, rendering again never restores it.
  const [unlaid] = useState(!laidOutAtOnce);
  return (
    <div
      className="message-block flex flex-col gap-6"
      data-unlaid={unlaid ? "" : undefined}
      style={unlaid ? { containIntrinsicHeight: `${guessedBlockHeight(messages)}px` } : undefined}
    >
      {messages.map((message, index) => (
        <IndividualMessage
          key={message.id}
          message={message}
          threadId={threadId}
          showAtOnce={index >= shownAtOnceFrom}
        />
      ))}
    </div>
  );
}

// A block renders again only when one of its own rows changes (or whether
// they render in full at once), not at every step of a reply in another one.
const MessageBlock = memo(
  MessageBlockView,
  (before, after) =>
    before.messages.length === after.messages.length &&
    before.messages.every((message, i) => message === after.messages[i]) &&
    before.threadId === after.threadId &&
    before.laidOutAtOnce === after.laidOutAtOnce &&
    before.shownAtOnceFrom === after.shownAtOnceFrom,
);

export function MessageList({ messages, scrollToBottom, userHasScrolled, messagesEndRef, threadId }: MessageListProps) {
  const firstShownAtOnce = messages.length - END_ROWS_SHOWN_AT_ONCE;
  const blocks = inBlocks(messages, ROWS_PER_BLOCK);
  return (
    <div className="mx-auto flex w-full max-w-4xl flex-col gap-6 px-8 pt-8 xl:max-w-6xl">
      {blocks.map((block, blockIndex) => (
        <MessageBlock
          // Another thread's blocks are new ones, each deciding afresh.
          key={`${threadId}:${blockIndex}`}
          messages={block}
          laidOutAtOnce={blockIndex >= blocks.length - BLOCKS_LAID_OUT_AT_ONCE}
          threadId={threadId}
          shownAtOnceFrom={Math.min(block.length, Math.max(0, firstShownAtOnce - blockIndex * ROWS_PER_BLOCK))}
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
