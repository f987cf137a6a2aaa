import { memo, useCallback, useMemo, type ComponentProps, type MouseEvent, type ReactNode } from "react";
import Markdown, { type Components, type ExtraProps } from "react-markdown";
import remarkGfm from "remark-gfm";
import { CodeBlock } from "./CodeBlock";
import { withinMarkdownBounds } from "./markdownBounds";

interface MdNode {
  type: string;
  value?: string;
  tagName?: string;
  properties?: Record<string, unknown>;
  children?: MdNode[];
}

function walk(node: MdNode, visit: (node: MdNode) => void) {
  visit(node);
  node.children?.forEach((child) => walk(child, visit));
}

// Raw HTML in a reply is shown as the text it is, never interpreted.
function remarkHtmlAsText() {
  return (tree: MdNode) =>
    walk(tree, (node) => {
      if (node.type === "html") node.type = "text";
    });
}

// Marks code elements that are the body of a fenced or indented block, so the
// code component can tell them from inline code.
function rehypeMarkBlockCode() {
  return (tree: MdNode) =>
    walk(tree, (node) => {
      if (node.type !== "element" || node.tagName !== "pre") return;
      for (const child of node.children ?? []) {
        if (child.type === "element" && child.tagName === "code") {
          child.properties = { ...child.properties, dataBlock: "true" };
        }
      }
    });
}

// What a code element of the text is drawn with; `inline` is false for the
// body of a fenced or indented block.
export type CodeRenderer = (props: { inline: boolean; className?: string; children?: ReactNode }) => ReactNode;

const remarkPlugins = [remarkGfm, remarkHtmlAsText];
const rehypePlugins = [rehypeMarkBlockCode];

function Unwrapped({ children }: { children?: ReactNode }) {
  return <>{children}</>;
}

// Whether following `target` would load it in the view in place of `page`:
// it is in the page's own origin and is not merely a place in the page (a
// footnote's fragment). A reply's relative link and the empty target of a
// refused scheme are such targets; the view would drop the app's state for
// them and, for a path it does not serve, show only "Not Found".
function replacesPage(target: URL, page: URL): boolean {
  // By scheme and host: a URL of a scheme the URL standard does not know
  // (the app's own) has the opaque origin "null", like a mailto address.
  if (target.protocol !== page.protocol || target.host !== page.host) return false;
  const placeInPage = target.hash !== "" && target.pathname === page.pathname && target.search === page.search;
  return !placeInPage;
}

function keepPage(event: MouseEvent<HTMLAnchorElement>) {
  if (replacesPage(new URL(event.currentTarget.href), new URL(window.location.href))) event.preventDefault();
}

// A link of a reply. A link to another origin is left to the host, which
// opens it outside the app; one that would replace the page does nothing.
function ReplyLink({ node: _node, ...props }: ComponentProps<"a"> & ExtraProps) {
  return <a {...props} onClick={keepPage} />;
}

// A table scrolls sideways inside its own box, as a code block does, so a
// wide one neither squeezes its words apart nor widens the message column.
// Its cells wrap between words only (see .reply-table in index.css).
function ScrollingTable({ node: _node, ...props }: ComponentProps<"table"> & ExtraProps) {
  return (
    <div className="reply-table overflow-x-auto">
      <table {...props} />
    </div>
  );
}

// A reply's image is never loaded: model output, steered by a document or a
// tool result, could otherwise send data out through an image address the
// moment it renders. Its alt text becomes a plain link to the address, which
// opens outside the app like every other link.
function ImageAsLink({ src, alt }: { src?: unknown; alt?: string }) {
  const address = typeof src === "string" ? src : "";
  const label = alt || address;
  return address === "" ? <>{label}</> : <ReplyLink href={address}>{label}</ReplyLink>;
}

// Text as GitHub-flavoured Markdown, or as plain text when the parser would
// take too long over it (see markdownBounds). Link targets keep only the web, mail, irc
// and xmpp schemes and relative targets (the renderer's default URL rule); any
// other target becomes empty.
export function MarkdownText({ text, renderCode }: { text: string; renderCode: CodeRenderer }) {
  // The same components for as long as `renderCode` stays the same, so a text
  // that grows updates its code blocks in place rather than building them anew
  // at each step.
  const components = useMemo<Components>(
    () => ({
      pre: Unwrapped,
      a: ReplyLink,
      img: ImageAsLink,
      table: ScrollingTable,
      code: ({ className, children, ...rest }) =>
        renderCode({ inline: (rest as Record<string, unknown>)["data-block"] !== "true", className, children }),
    }),
    [renderCode],
  );
  const parse = useMemo(() => withinMarkdownBounds(text), [text]);
  return (
    <div className="prose prose-sm max-w-none wrap-anywhere dark:prose-invert prose-code:before:content-none prose-code:after:content-none">
      {parse ? (
        <Markdown remarkPlugins={remarkPlugins} rehypePlugins={rehypePlugins} components={components}>
          {text}
        </Markdown>
      ) : (
        <p className="whitespace-pre-wrap">{text}</p>
      )}
    </div>
  );
}

export interface AssistantMarkdownProps {
  text: string;
  codeId: string;
  copiedCode: string | null;
  copyToClipboard: (text: string, codeId: string) => void;
}

// Assistant text in the chat view, its code blocks with copy buttons.
function AssistantMarkdownView({ text, codeId, copiedCode, copyToClipboard }: AssistantMarkdownProps) {
  const renderCode = useCallback<CodeRenderer>(
    ({ inline, className, children }) => (
      <CodeBlock
        inline={inline}
        codeId={codeId}
        className={className}
        copiedCode={copiedCode}
        copyToClipboard={copyToClipboard}
      >
        {children}
      </CodeBlock>
    ),
    [codeId, copiedCode, copyToClipboard],
  );
  return <MarkdownText text={text} renderCode={renderCode} />;
}

export const AssistantMarkdown = memo(AssistantMarkdownView);
