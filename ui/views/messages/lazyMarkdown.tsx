import { lazyView } from "../kit/lazyView";

// The reply's own text, unformatted: close to its height, and found by search
// and by anything reading the page's text.
export function ReplyStandIn({ text }: { text: string }) {
  return (
    <div data-testid="reply-stand-in" className="whitespace-pre-wrap text-sm leading-relaxed">
      {text}
    </div>
  );
}

// Markdown and the code highlighter are a chunk of their own, fetched when
// the first reply is shown.
export const AssistantMarkdown = lazyView(
  () => import("./AssistantMarkdown").then((module) => module.AssistantMarkdown),
  { fallback: ReplyStandIn },
);
