import { useCallback, useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent, type WheelEvent } from "react";
import { useNavigate } from "react-router-dom";
import { dataSelectors } from "../../data/dataStore";
import type { Chat } from "../../data/records";
import { uiActions } from "../../data/uiStore";
import { useLazyView } from "../kit/lazyView";
import { AssistantMarkdown } from "../messages/lazyMarkdown";
import { ChatHeader } from "./ChatHeader";
import { EmptyChatCard } from "./EmptyChatCard";
import { MessageList, ROWS_PER_BLOCK } from "./MessageList";
import { useBlurOnlyNear } from "./useBlurOnlyNear";
import { useLaidOutNear } from "./useLaidOutNear";
import { NearViewContext, useNearViewWatch } from "./useNearView";
import { EndFollowing } from "./endFollowing";
import { innerBoxScrollsUp } from "./innerScroll";
import { useSteadyRows } from "./useSteadyRows";

const NO_MESSAGES: never[] = [];
// Keys that scroll a view up from where it is.
const UP_KEYS = new Set(["ArrowUp", "PageUp", "Home"]);

// Follows the newest text while the user stays at the bottom; scrolling up
// stops following until the user comes back or asks to.
export function MessageArea({ chat, threadId }: { chat: Chat; threadId: string }) {
  const threadMessages = dataSelectors.useMessagesByThreadId(threadId);
  // A thread with replies shows once their renderer has loaded, so it opens
  // with its replies rendered rather than redrawing them a moment later; if
  // it cannot load, the replies show as plain text.
  const hasReplies = threadMessages.some((message) => message.role !== "user");
  const renderer = useLazyView(AssistantMarkdown, hasReplies).state;
  const rendererSettled = renderer === "loaded" || renderer === "failed";
  const messages = rendererSettled || !hasReplies ? threadMessages : NO_MESSAGES;
  const navigate = useNavigate();
  const containerRef = useRef<HTMLDivElement>(null);
  const endRef = useRef<HTMLDivElement>(null);
  const [userHasScrolled, setUserHasScrolled] = useState(false);
  const seen = useRef({ count: 0, lastContent: undefined as string | undefined });
  const [following] = useState(() => new EndFollowing());

  // Asked at every scroll and before every move the view makes itself, so a
  // move of the user's is seen before the next piece of a reply could undo it.
  const follows = useCallback(() => {
    const container = containerRef.current;
    if (!container) return false;
    const follows = following.check(container);
    setUserHasScrolled(!follows);
    return follows;
  }, [following]);

  const leave = useCallback(() => {
    const container = containerRef.current;
    if (!container) return;
    following.leave(container);
    follows();
  }, [following, follows]);
  // A scroll up that a box inside the view takes leaves the view, and its
  // following, as they are.
  const asksViewUp = useCallback(
    (target: EventTarget) => !!containerRef.current && !innerBoxScrollsUp(target, containerRef.current),
    [],
  );
  const onWheel = useCallback((event: WheelEvent) => event.deltaY < 0 && asksViewUp(event.target) && leave(), [asksViewUp, leave]);
  const onKeyDown = useCallback(
    (event: KeyboardEvent) => UP_KEYS.has(event.key) && asksViewUp(event.target) && leave(),
    [asksViewUp, leave],
  );

  // At once, without a smooth motion: a motion still running when the user
  // scrolls up would carry the view back down to the end.
  const scrollToBottom = useCallback(() => {
    const container = containerRef.current;
    if (container) {
      container.scrollTop = container.scrollHeight;
      following.resume(container);
    }
    setUserHasScrolled(false);
  }, [following]);

  useEffect(() => scrollToBottom(), [threadId, scrollToBottom]);

  // Before paint, so a thread whose rows arrive with a late chunk is first
  // drawn at its end, not at its top with the far rows' plain stand-ins.
  useLayoutEffect(() => {
    const last = messages.at(-1)?.content;
    const grew = messages.length > seen.current.count;
    const endChanged = last !== seen.current.lastContent;
    if ((grew || endChanged) && follows()) scrollToBottom();
    seen.current = { count: messages.length, lastContent: last };
    // Only a change of the list triggers following.
  }, [messages]);

  const steady = useSteadyRows(containerRef, follows, messages);
  // Another thread brings blocks of its own, as does a change of their number.
  const blocks = `${threadId}:${Math.ceil(messages.length / ROWS_PER_BLOCK)}`;
  useLaidOutNear(containerRef, steady, messages, blocks);
  const nearView = useNearViewWatch(containerRef);
  useBlurOnlyNear(containerRef, blocks);

  return (
    <div ref={containerRef} onScroll={follows} onWheel={onWheel} onKeyDown={onKeyDown} className="message-area mb-4 flex flex-1 flex-col gap-3 overflow-y-auto">
      <ChatHeader
        name={chat.name}
        systemMessage={chat.system_message}
        onEdit={() => uiActions.setEditChatModal(true, chat.id)}
        onShowArchive={() => navigate("/archive")}
      />
      {threadMessages.length === 0 ? (
        <EmptyChatCard />
      ) : (
        <NearViewContext.Provider value={nearView}>
          <MessageList
            messages={messages}
            scrollToBottom={scrollToBottom}
            userHasScrolled={userHasScrolled}
            messagesEndRef={endRef}
            threadId={threadId}
          />
        </NearViewContext.Provider>
      )}
    </div>
  );
}
