// The tools offered with every request and the running of the calls a model
// asks for: documentation search through the host's full-text index, and
// every other tool through the tool-server manager.
import { dataActions } from "../data/dataActions";
import { useDataStore } from "../data/dataStore";
import { logger } from "../data/logger";
import type { DocsRepo } from "../data/records";
import { docsToolName, repoFullNameFromUrl, SEARCH_DOCS_PREFIX } from "../data/repoNames";
import { maskUrlCredentials } from "../data/urlCredentials";
import { invoke } from "../platform/invoke";
import { failureText } from "./providers/failure";
import type { ToolCallRequest, ToolDefinition } from "./providers/types";

// (result text, none) for a success, (none, error text) for a failure.
export type ToolOutcome = [string | null, string | null];

// What the engine needs of the tool-server manager.
export interface ToolServerManager {
  getAllTools(): ToolDefinition[];
  // Never rejects: a failure comes back as its error text.
  invokeTool(call: { name: string; arguments: unknown }): Promise<ToolOutcome>;
}

let toolServers: ToolServerManager | null = null;

// The manager hands itself over when its module loads; until then no tool
// server is running.
export function setToolServerManager(manager: ToolServerManager): void {
  toolServers = manager;
}

function searchDocsTool(repo: DocsRepo): ToolDefinition {
  // The description goes to the model's provider, which has no use for the
  // credentials a URL may carry.
  const url = maskUrlCredentials(repo.url);
  return {
    name: docsToolName(repo),
    description: `Search within latest and up to date documentation in ${url} repository. Use this tool only when you need to look up information from ${repoFullNameFromUrl(url)} docs repository.`,
    parameters: {
      type: "object",
      properties: {
        query: {
          type: "string",
          description:
            "search query for full-text search (not a semantic search). Use short keywords (1-3 words) to get results from the documentation.",
        },
      },
      required: ["query"],
    },
  };
}

// Every repository is offered whatever its status, then every server tool.
// Nothing is filtered: a name offered twice is offered twice.
export function getAvailableTools(): ToolDefinition[] {
  const repos = Object.values(useDataStore.getState().docsRepos);
  return [...repos.map(searchDocsTool), ...(toolServers?.getAllTools() ?? [])];
}

export async function executeSearchDocsTool(toolName: string, args: unknown): Promise<ToolOutcome> {
  // Repository ids are UUID texts, so swapping the underscores back gives
  // the stored id exactly.
  const repoId = toolName.slice(SEARCH_DOCS_PREFIX.length).replaceAll("_", "-");
  try {
    const query = (args as { query?: unknown } | null)?.query;
    const hits = await invoke("search_repository_content", { repoId, query });
    return [JSON.stringify(hits), null];
  } catch (failure) {
    logger.error("[executeSearchDocsTool] Error:", failure, toolName, args);
    return [null, `Error while searching in ${repoId} repository: ${String(failure)}`];
  }
}

export function dispatchToolCall(call: ToolCallRequest): Promise<ToolOutcome> {
  if (call.name.startsWith(SEARCH_DOCS_PREFIX)) return executeSearchDocsTool(call.name, call.arguments);
  if (!toolServers) return Promise.resolve([null, `Tool ${call.name} not found`]);
  return toolServers.invokeTool({ name: call.name, arguments: call.arguments });
}

// Records the call on the assistant message, runs it and records its
// outcome; settles once the outcome is stored. Fails only when the call
// could not be recorded, in which case it never runs.
export async function executeToolCall(messageId: string, call: ToolCallRequest): Promise<void> {
  const rowId = await dataActions.addToolCall(messageId, call);
  try {
    const [result, error] = await dispatchToolCall(call);
    if (result) {
      await dataActions.setToolCallSuccess(messageId, rowId, result);
      logger.debug(`Tool call ${call.name} succeeded.`);
    } else {
      const errorText = error || "unknown error";
      await dataActions.setToolCallError(messageId, rowId, errorText);
      logger.warn(`Tool call ${call.name} failed:`, errorText);
    }
  } catch (failure) {
    await dataActions.setToolCallError(messageId, rowId, failureText(failure));
    logger.error(`Error executing/handling tool ${call.name}:`, failure);
  }
}
