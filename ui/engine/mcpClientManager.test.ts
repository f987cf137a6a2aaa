import "../test/host";
import { beforeEach, describe, expect, test } from "vitest";
import { useLogStore } from "../data/logStore";
import { logMessages, quietConsole } from "../test/fixtures";
import { host, resetHost } from "../test/host";
import { McpClientManager, type HostTool } from "./mcpClientManager";

// Two servers the stand-in host can launch, with the tools they list.
const serverTools: Record<string, HostTool[]> = {
  first: [
    { name: "echo", description: "Echoes", inputSchema: { type: "object", properties: { message: { type: "string" } } } },
    { name: "add", inputSchema: { type: "object" } },
  ],
  second: [{ name: "echo", description: "Echoes louder" }, { name: "printEnv", description: "" }],
  empty: [],
};

let manager: McpClientManager;

beforeEach(() => {
  resetHost();
  quietConsole();
  useLogStore.setState(useLogStore.getInitialState(), true);
  manager = new McpClientManager();
  host.overrides.set("mcp_client_launch", () => null);
  host.overrides.set("mcp_client_list_tools", ({ clientId }) => {
    const tools = serverTools[String(clientId)];
    if (!tools) throw new Error(`MCP Client with ID '${String(clientId)}' not found.`);
    return tools;
  });
});

const sent = (cmd: string) => host.calls.filter((call) => call.cmd === cmd).map((call) => call.args);

describe("connecting and listing", () => {
  test("a connection launches the script as the only argument and caches the mapped tools", async () => {
    await manager.connectToServer("first", "node", "/srv/everything.js");
    expect(sent("mcp_client_launch")).toEqual([{ clientId: "first", command: "node", args: ["/srv/everything.js"] }]);
    expect(manager.getAllTools()).toEqual([
      {
        name: "echo",
        description: "Echoes",
        parameters: { type: "object", properties: { message: { type: "string" } } },
      },
      { name: "add", description: "", parameters: { type: "object" } },
    ]);
    // Later listings come from the cache.
    await manager.listTools("first");
    expect(sent("mcp_client_list_tools")).toHaveLength(1);
  });

  test.each([
    {
      listed: "with description and schema",
      tool: { name: "t", description: "d", inputSchema: { type: "object" } },
      mapped: { name: "t", description: "d", parameters: { type: "object" } },
    },
    { listed: "without description or schema", tool: { name: "t" }, mapped: { name: "t", description: "", parameters: undefined } },
    { listed: "with an empty description", tool: { name: "t", description: "" }, mapped: { name: "t", description: "", parameters: undefined } },
  ])("a tool listed $listed maps to its definition", async ({ tool, mapped }) => {
    host.overrides.set("mcp_client_list_tools", () => [tool]);
    const [definition] = await manager.listTools("anything");
    expect(definition).toStrictEqual(mapped);
  });

  test("an uncached listing is fetched but not stored", async () => {
    await manager.listTools("second");
    expect(manager.getAllTools()).toEqual([]);
    expect(manager.findToolByName("printEnv")).toBeNull();
  });

  test("a server with no tools counts as cached", async () => {
    await manager.connectToServer("empty", "node", "/srv/none.js");
    expect(await manager.listTools("empty")).toEqual([]);
    expect(sent("mcp_client_list_tools")).toHaveLength(1);
  });

  test.each([
    { failing: "mcp_client_launch", error: "No such file or directory" },
    { failing: "mcp_client_list_tools", error: "Failed to list tools for client 'first': closed" },
  ])("a failing $failing rejects with the host's text and caches nothing", async ({ failing, error }) => {
    host.overrides.set(failing, () => {
      throw new Error(error);
    });
    await expect(manager.connectToServer("first", "node", "/srv/everything.js")).rejects.toBe(error);
    expect(manager.getAllTools()).toEqual([]);
    expect(await manager.invokeTool({ name: "echo", arguments: {} })).toEqual([null, "Tool echo not found"]);
  });
});

describe("invoking tools", () => {
  beforeEach(async () => {
    await manager.connectToServer("first", "node", "/srv/a.js");
    await manager.connectToServer("second", "python", "/srv/b.py");
  });

  test("a name two servers offer is offered twice and always runs on the first", async () => {
    expect(manager.getAllTools().map((tool) => tool.name)).toEqual(["echo", "add", "echo", "printEnv"]);
    expect(manager.findToolByName("echo")?.[0]).toBe("first");
    expect(manager.findToolByName("printEnv")?.[0]).toBe("second");
    host.overrides.set("mcp_client_call_tool", ({ serverId }) => `from ${String(serverId)}`);
    expect(await manager.invokeTool({ name: "echo", arguments: { message: "hi" } })).toEqual(["from first", null]);
    expect(sent("mcp_client_call_tool")).toEqual([
      { serverId: "first", toolName: "echo", arguments: { message: "hi" } },
    ]);
  });

  test.each([
    { answer: "Echo: hi", outcome: ["Echo: hi", null] },
    { answer: "", outcome: ["", null] },
    { answer: null, outcome: ["null", null] },
    { answer: { sum: 3 }, outcome: ['{"sum":3}', null] },
    { answer: 42, outcome: ["42", null] },
  ])("a host answer of $answer gives the outcome $outcome", async ({ answer, outcome }) => {
    host.overrides.set("mcp_client_call_tool", () => answer);
    expect(await manager.invokeTool({ name: "add", arguments: { a: 1, b: 2 } })).toEqual(outcome);
  });

  test("a rejected call resolves with the error text", async () => {
    host.overrides.set("mcp_client_call_tool", () => {
      throw new Error("Arguments must be a JSON object or null.");
    });
    expect(await manager.invokeTool({ name: "add", arguments: [1, 2] })).toEqual([
      null,
      "Error invoking tool: Arguments must be a JSON object or null.",
    ]);
  });

  test("a name no server offers is refused without contacting the host", async () => {
    expect(await manager.invokeTool({ name: "search_web", arguments: {} })).toEqual([null, "Tool search_web not found"]);
    expect(sent("mcp_client_call_tool")).toEqual([]);
  });
});

describe("stopping", () => {
  test.each([
    { name: "succeeds", remove: () => null, logged: [] },
    {
      name: "fails",
      remove: () => {
        throw new Error("Client 'first' removed from map, but failed to stop underlying process: gone");
      },
      logged: ['MCP stopServer failed ["Client \'first\' removed from map, but failed to stop underlying process: gone"]'],
    },
  ])("when the removal $name the server's tools are withdrawn and the call resolves", async ({ remove, logged }) => {
    await manager.connectToServer("first", "node", "/srv/a.js");
    await manager.connectToServer("second", "python", "/srv/b.py");
    host.overrides.set("mcp_client_remove", remove);
    await expect(manager.stopServer("first")).resolves.toBeUndefined();
    expect(sent("mcp_client_remove")).toEqual([{ clientId: "first" }]);
    expect(manager.getAllTools().map((tool) => tool.name)).toEqual(["echo", "printEnv"]);
    expect(manager.findToolByName("echo")?.[0]).toBe("second");
    expect(logMessages("error")).toEqual(logged);
  });
});
