import { AlertTriangle, CheckCircle2, ChevronDown, Loader2, XCircle } from "lucide-react";
import { AnimatePresence, motion } from "motion/react";
import { memo, useState } from "react";
import { safeJsonParse } from "../../data/helpers";
import type { MessageTool } from "../../data/records";

export type ToolCallStatus = "success" | "error" | "loading";

export function toolCallStatus(tool: MessageTool): ToolCallStatus {
  if (tool.response_success !== null) return "success";
  if (tool.response_error !== null) return "error";
  return "loading";
}

// True when the stored text is there but is not JSON, so the raw text is shown.
function unparsed(text: string): boolean {
  try {
    JSON.parse(text);
    return false;
  } catch {
    return true;
  }
}

function ShownValue({ text }: { text: string | null }) {
  const value = safeJsonParse(text);
  if (value === null) return <span className="italic text-muted-foreground">N/A</span>;
  if (typeof value === "object") return <>{JSON.stringify(value, null, 2)}</>;
  return <>{String(value)}</>;
}

function ParseNote({ what }: { what: "arguments" | "result" | "error" }) {
  return (
    <div className="flex items-center gap-1 text-xs text-amber-800 dark:text-amber-400">
      <AlertTriangle className="h-3 w-3" />
      {`Could not parse ${what} as JSON. Displaying raw string.`}
    </div>
  );
}

const blockClass = "max-h-60 overflow-y-auto whitespace-pre-wrap break-words rounded p-2 font-mono text-[11px]";

interface SectionProps {
  heading: string;
  headingClass: string;
  blockTint: string;
  what: "arguments" | "result" | "error";
  text: string;
}

function Section({ heading, headingClass, blockTint, what, text }: SectionProps) {
  return (
    <div className="space-y-1">
      <div className={`text-xs font-semibold ${headingClass}`}>{heading}</div>
      {unparsed(text) && <ParseNote what={what} />}
      <pre className={`${blockClass} ${blockTint}`}>
        <ShownValue text={text} />
      </pre>
    </div>
  );
}

const statusIcons = {
  success: <CheckCircle2 data-status="success" className="h-4 w-4 text-green-700 dark:text-green-500" />,
  error: <XCircle data-status="error" className="h-4 w-4 text-red-500" />,
  loading: <Loader2 data-status="loading" className="h-4 w-4 animate-spin text-blue-500" />,
};

function ToolCallViewImpl({ tool }: { tool: MessageTool }) {
  const [expanded, setExpanded] = useState(false);
  const status = toolCallStatus(tool);
  const showResult = status === "success" && !!tool.response_success;
  const showError = status === "error" && !!tool.response_error;
  const hasDetails = !!tool.tool_args || showResult || showError;
  const detailsId = `tool-details-${tool.id}`;
  return (
    <div className="rounded-md border bg-background/40">
      <button
        type="button"
        aria-expanded={expanded}
        aria-controls={detailsId}
        onClick={() => setExpanded(!expanded)}
        className="flex w-full items-center gap-2 px-3 py-2 text-left text-sm"
      >
        {statusIcons[status]}
        <span className="font-mono">{tool.tool_id || "Unnamed Tool"}</span>
        {hasDetails && (
          <ChevronDown
            className="ml-auto h-4 w-4 transition-transform duration-200"
            style={{ transform: expanded ? "rotate(180deg)" : undefined }}
          />
        )}
      </button>
      <AnimatePresence initial={false}>
        {expanded && (
          <motion.div
            id={detailsId}
            initial={{ height: 0, opacity: 0 }}
            animate={{ height: "auto", opacity: 1 }}
            exit={{ height: 0, opacity: 0 }}
            transition={{ duration: 0.3, ease: [0.04, 0.62, 0.23, 0.98] }}
            className="overflow-hidden"
          >
            <div className="space-y-2 px-3 pb-3">
              {tool.tool_args && (
                <Section heading="Arguments:" headingClass="" blockTint="bg-secondary/50" what="arguments" text={tool.tool_args} />
              )}
              {showResult && (
                <Section
                  heading="Result:"
                  headingClass="text-green-800 dark:text-green-400"
                  blockTint="bg-green-500/10"
                  what="result"
                  text={tool.response_success!}
                />
              )}
              {showError && (
                <Section
                  heading="Error:"
                  headingClass="text-red-700 dark:text-red-300"
                  blockTint="bg-red-500/10"
                  what="error"
                  text={tool.response_error!}
                />
              )}
            </div>
          </motion.div>
        )}
      </AnimatePresence>
    </div>
  );
}

export const ToolCallView = memo(ToolCallViewImpl);

export function ToolCallList({ messageTools }: { messageTools: MessageTool[] }) {
  const live = messageTools.filter((tool) => tool.deleted_at === null);
  if (live.length === 0) return null;
  return (
    <div className="flex flex-col gap-2">
      {live.map((tool) => (
        <ToolCallView key={tool.id} tool={tool} />
      ))}
    </div>
  );
}
