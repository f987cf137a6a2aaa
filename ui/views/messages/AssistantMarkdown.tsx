import { memo, useMemo, type ReactNode } from "react";
import Markdown, { type Components } from "react-markdown";
import remarkGfm from "remark-gfm";
import { CodeBlock } from "./CodeBlock";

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

export interface AssistantMarkdownProps {
  text: string;
  codeId: string;
  copiedCode: string | null;
  copyToClipboard: (text: string, codeId: string) => void;
}

const remarkPlugins = [remarkGfm, remarkHtmlAsText];
const rehypePlugins = [rehypeMarkBlockCode];

function Unwrapped({ children }: { children?: ReactNode }) {
  return <>{children}</>;
}

// Assistant text as GitHub-flavoured Markdown. Link targets keep only the web,
// mail, irc and xmpp schemes and relative targets (the renderer's default
// URL rule); any other target becomes empty.
function AssistantMarkdownView({ text, codeId, copiedCode, copyToClipboard }: AssistantMarkdownProps) {
  // The same components on every render, so a reply that grows updates its
  // code blocks in place rather than building them anew at each step.
  const components = useMemo<Components>(
    () => ({
      pre: Unwrapped,
      code: ({ className, children, ...rest }) => (
        <CodeBlock
          inline={(rest as Record<string, unknown>)["data-block"] !== "true"}
          codeId={codeId}
          className={className}
          copiedCode={copiedCode}
          copyToClipboard={copyToClipboard}
        >
          {children}
        </CodeBlock>
      ),
    }),
    [codeId, copiedCode, copyToClipboard],
  );
  return (
    <div className="prose prose-sm max-w-none dark:prose-invert prose-code:before:content-none prose-code:after:content-none">
      <Markdown remarkPlugins={remarkPlugins} rehypePlugins={rehypePlugins} components={components}>
        {text}
      </Markdown>
    </div>
  );
}

export const AssistantMarkdown = memo(AssistantMarkdownView);
