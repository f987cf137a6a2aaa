import { Check, Copy } from "lucide-react";
import { memo, type ReactNode } from "react";
import { codeTheme, Highlighter } from "./highlighter";

export interface CodeBlockProps {
  inline?: boolean;
  codeId: string;
  className?: string;
  children?: ReactNode;
  copyToClipboard: (text: string, codeId: string) => void;
  copiedCode: string | null;
}

// The first "language-<word>" of the class list; the renderer derives it from
// the first word of a fence's info string.
export function codeLanguage(className: string | undefined): string | null {
  return /language-(\w+)/.exec(className ?? "")?.[1] ?? null;
}

export function childrenText(children: ReactNode): string {
  if (children == null || typeof children === "boolean") return "";
  if (Array.isArray(children)) return children.map(childrenText).join("");
  return String(children);
}

// The plain code element: inline code, and the body of a fence without a
// language or of an indented block. A block keeps its line breaks and
// indentation as written and scrolls sideways inside itself.
export function PlainCode({ block, className, children }: { block: boolean; className?: string; children?: ReactNode }) {
  const look = block
    ? "my-2 block overflow-x-auto whitespace-pre rounded bg-secondary/50 px-3 py-2"
    : "rounded bg-secondary/50 px-1 py-0.5";
  return (
    <code className={`${look} ${className ?? ""}`.trim()}>
      {children}
    </code>
  );
}

// A fenced block, highlighted in the dark colour scheme, with 2 rem free at its top.
export function HighlightedCode({ language, code }: { language: string; code: string }) {
  return (
    <Highlighter
      language={language}
      style={codeTheme}
      customStyle={{ margin: "0.5rem 0", paddingTop: "2rem", borderRadius: "0.375rem" }}
    >
      {code}
    </Highlighter>
  );
}

function CodeBlockView({ inline, codeId, className, children, copyToClipboard, copiedCode }: CodeBlockProps) {
  const language = inline ? null : codeLanguage(className);
  if (!language) {
    return <PlainCode block={!inline} className={className}>{children}</PlainCode>;
  }
  const code = childrenText(children).replace(/\n$/, "");
  const copied = copiedCode === codeId;
  const copy = () => copyToClipboard(code, codeId);
  const Icon = copied ? Check : Copy;
  return (
    <div className="code-block relative">
      <button
        type="button"
        onClick={copy}
        aria-label="Copy code"
        title="Copy code"
        className="absolute right-2 top-2 z-10 rounded p-1 text-gray-300 hover:bg-white/10"
      >
        <Icon className="h-3.5 w-3.5" />
      </button>
      <HighlightedCode language={language} code={code} />
      <div className="flex justify-end">
        <button
          type="button"
          onClick={copy}
          title="Copy code"
          className="flex items-center gap-1 rounded px-2 py-1 text-xs text-slate-700 hover:bg-secondary dark:text-slate-200"
        >
          <Icon className="h-3.5 w-3.5" />
          {copied ? "Copied!" : "Copy"}
        </button>
      </div>
    </div>
  );
}

// Re-renders only when its own inputs change, so a growing reply does not
// redraw the code of other messages.
export const CodeBlock = memo(CodeBlockView);
