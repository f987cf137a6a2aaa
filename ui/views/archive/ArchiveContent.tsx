// The archived messages, read-only, one block per thread.
import { memo, type ReactNode } from "react";
import { timeStampMs } from "../../data/helpers";
import type { Message } from "../../data/records";
import { ChatAvatar } from "../kit/Avatars";
import { cn } from "../kit/cn";
import { UserText, bubbleClass } from "../chat/ChatMessageContent";
import { MarkdownText, type CodeRenderer } from "../messages/AssistantMarkdown";
import { childrenText, codeLanguage, HighlightedCode, PlainCode } from "../messages/CodeBlock";
import { archiveSelectors, type ThreadWithMessages } from "./archiveStore";

// The chat view's code element without its copy buttons.
function CodeBlockView({ inline, className, children }: { inline: boolean; className?: string; children?: ReactNode }) {
  const language = inline ? null : codeLanguage(className);
  if (!language) return <PlainCode block={!inline} className={className}>{children}</PlainCode>;
  return <HighlightedCode language={language} code={childrenText(children).replace(/\n$/, "")} />;
}

export const CodeBlock = memo(CodeBlockView);

const renderCode: CodeRenderer = (props) => <CodeBlock {...props} />;

function ArchiveMessageView({ message }: { message: Message }) {
  const isUser = message.role === "user";
  const thread = archiveSelectors.useThreadById(message.thread_id);
  const chat = archiveSelectors.useChatById(thread?.chat_id);
  return (
    <div className={cn("flex flex-col", isUser ? "items-end" : "items-start")}>
      {!isUser && chat && <div className="mb-1 text-xs text-muted-foreground">From: {chat.name}</div>}
      <div
        data-role={message.role}
        data-message-id={message.id}
        className={bubbleClass(message)}
      >
        {isUser ? (
          <UserText text={message.content} />
        ) : (
          <MarkdownText text={message.content} renderCode={renderCode} />
        )}
      </div>
    </div>
  );
}

export const ArchiveMessage = memo(ArchiveMessageView);

function Item({ label, children }: { label: string; children: ReactNode }) {
  return (
    <span>
      <span className="font-medium">{label}</span> {children}
    </span>
  );
}

function ThreadBlockView({ thread, messages }: ThreadWithMessages) {
  const chat = archiveSelectors.useChatById(thread.chat_id);
  const project = archiveSelectors.useProjectById(chat?.project_id);
  return (
    <div data-thread-id={thread.id} className="glass mb-8 rounded-lg p-4 wrap-anywhere">
      <div className="mb-3 border-b pb-3">
        <div className="flex items-center gap-2">
          {chat && <ChatAvatar name={chat.name} />}
          <h3 className="text-sm font-semibold">{thread.name}</h3>
        </div>
        <div className="mt-1 flex flex-wrap gap-x-4 gap-y-1 text-xs text-muted-foreground">
          {chat && <Item label="Chat:">{chat.name}</Item>}
          {project && <Item label="Project:">{project.name}</Item>}
          <Item label="Created:">{new Date(timeStampMs(thread.created_at)).toLocaleString()}</Item>
        </div>
      </div>
      <div className="space-y-3">
        {messages.map((message) => (
          <ArchiveMessage key={message.id} message={message} />
        ))}
      </div>
    </div>
  );
}

// The thread list is recomputed on every filter change; a block whose thread
// and messages are the same entries as before is not drawn again.
function sameBlock(before: ThreadWithMessages, after: ThreadWithMessages): boolean {
  return (
    before.thread === after.thread &&
    before.messages.length === after.messages.length &&
    before.messages.every((message, index) => message === after.messages[index])
  );
}

export const ThreadBlock = memo(ThreadBlockView, sameBlock);

export function ArchiveContent() {
  const entries = archiveSelectors.useThreadsWithMessages();
  return (
    <div className="h-full overflow-y-auto">
      <div className="mx-auto max-w-4xl px-8 pt-8 md:max-w-6xl">
        {entries.length === 0 ? (
          <div className="text-center text-muted-foreground">No messages to display</div>
        ) : (
          entries.map((entry) => <ThreadBlock key={entry.thread.id} thread={entry.thread} messages={entry.messages} />)
        )}
      </div>
    </div>
  );
}
