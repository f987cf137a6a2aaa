// Tool-call arguments as they stream from the OpenAI and Anthropic services,
// and the result texts both services get back for earlier calls.
import { logger } from "../../data/logger";
import type { MessageTool } from "../../data/records";

// Arguments that are empty, the JSON literal null or not JSON at all reach
// the tool as {_raw: <text>} so nothing the model sent is lost.
export function parseStreamedArguments(text: string, call: { name: string; id: string }, rawLabel: string): unknown {
  if (text === "") return { _raw: text };
  try {
    const parsed: unknown = JSON.parse(text);
    if (parsed !== null) return parsed;
  } catch {
    // Logged below together with the null case.
  }
  logger.warn(`Failed to parse tool arguments for ${call.name} (ID: ${call.id}). ${rawLabel}`, text);
  return { _raw: text };
}

// A stored success text is sent as it is, even when empty.
export function toolResultText(row: MessageTool): string {
  if (row.response_success !== null) return row.response_success;
  if (row.response_error) return `Error: ${row.response_error}`;
  return "[No response provided]";
}
