// The page's one client of the host's tool-server commands: it launches
// servers, keeps each server's tool list in memory, offers those tools to the
// engine and runs the model's calls on the server that owns the tool.
//
//   await mcpClientManager.connectToServer(id, "node", "/srv/server.js");
//   const [result, error] = await mcpClientManager.invokeTool({ name: "echo", arguments: { message: "hi" } });
import { logger } from "../data/logger";
import { invoke } from "../platform/invoke";
import type { ToolDefinition } from "./providers/types";
import type { ToolOutcome, ToolServerManager } from "./tools";

// A tool as the host lists it.
export interface HostTool {
  name: string;
  description?: string;
  inputSchema?: Record<string, unknown>;
}

export function toToolDefinition(tool: HostTool): ToolDefinition {
  return { name: tool.name, description: tool.description || "", parameters: tool.inputSchema };
}

export class McpClientManager implements ToolServerManager {
  private static instance: McpClientManager | undefined;

  static getInstance(): McpClientManager {
    return (McpClientManager.instance ??= new McpClientManager());
  }

  // Client id → that server's tools, in the order the servers were first
  // stored; an id with an empty list still counts as cached.
  private readonly serverToolsMap = new Map<string, ToolDefinition[]>();

  // Rejects with the host's error text when the launch or the listing fails;
  // nothing is cached then.
  async connectToServer(clientId: string, command: string, script: string): Promise<void> {
    await invoke("mcp_client_launch", { clientId, command, args: [script] });
    const tools = await this.listTools(clientId);
    this.serverToolsMap.set(clientId, tools);
  }

  // Answers from the cache when it can; what it fetches it does not store.
  async listTools(clientId: string): Promise<ToolDefinition[]> {
    const cached = this.serverToolsMap.get(clientId);
    if (cached) return cached;
    const tools = await invoke<HostTool[]>("mcp_client_list_tools", { clientId });
    return tools.map(toToolDefinition);
  }

  // Names are not qualified by server: a name two servers offer appears twice.
  getAllTools(): ToolDefinition[] {
    return [...this.serverToolsMap.values()].flat();
  }

  // The first server, in the order they were stored, that offers the name.
  findToolByName(name: string): [string, ToolDefinition] | null {
    for (const [serverId, tools] of this.serverToolsMap) {
      const tool = tools.find((candidate) => candidate.name === name);
      if (tool) return [serverId, tool];
    }
    return null;
  }

  async invokeTool(call: { name: string; arguments: unknown }): Promise<ToolOutcome> {
    const owner = this.findToolByName(call.name);
    if (!owner) return [null, `Tool ${call.name} not found`];
    try {
      const result = await invoke("mcp_client_call_tool", {
        serverId: owner[0],
        toolName: call.name,
        arguments: call.arguments,
      });
      // An empty result arrives as JSON null and is passed on as "null".
      return [typeof result === "string" ? result : JSON.stringify(result), null];
    } catch (error) {
      console.error("Error invoking tool:", call, error);
      return [null, `Error invoking tool: ${String(error)}`];
    }
  }

  // The server's tools are withdrawn whether or not the host managed to stop it.
  async stopServer(clientId: string): Promise<void> {
    try {
      await invoke("mcp_client_remove", { clientId });
    } catch (error) {
      logger.error("MCP stopServer failed", error);
    } finally {
      this.serverToolsMap.delete(clientId);
    }
  }
}

export const mcpClientManager = McpClientManager.getInstance();
