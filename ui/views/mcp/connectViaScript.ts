import { mcpClientManager } from "../../engine/mcpClientManager";

export type ConnectOutcome = { success: true } | { success: false; error: string | undefined };

// The failure is passed on as the JSON text of what the host rejected with,
// so a host error text arrives quoted; a rejection without a value gives none.
export async function connectViaScript(clientId: string, command: string, script: string): Promise<ConnectOutcome> {
  console.log(`Attempting to connect via script: ${command} ${script}`);
  try {
    await mcpClientManager.connectToServer(clientId, command, script);
    return { success: true };
  } catch (error) {
    console.error("MCP Connection error:", error);
    return { success: false, error: JSON.stringify(error) };
  }
}
