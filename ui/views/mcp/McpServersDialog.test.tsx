import "../../test/host";
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { Toaster } from "sonner";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { appActions, setMcpServerConnector, useAppStore, type McpServerRecord } from "../../data/appStore";
import { useLogStore } from "../../data/logStore";
import { useUiStore } from "../../data/uiStore";
import { mcpClientManager } from "../../engine/mcpClientManager";
import { getAvailableTools, setToolServerManager } from "../../engine/tools";
import { quietConsole } from "../../test/fixtures";
import { host, resetHost } from "../../test/host";
import { pendingCommand, settled } from "../../test/pendingCommand";
import { McpServersDialog } from "./McpServersDialog";
import { untilSettled } from "../../test/allowances";

const tools = [{ name: "echo", description: "Echoes", inputSchema: { type: "object" } }, { name: "add" }];

beforeEach(() => {
  resetHost();
  quietConsole();
  localStorage.clear();
  useAppStore.setState(useAppStore.getInitialState(), true);
  useUiStore.setState({ ...useUiStore.getInitialState(), mcpServersModalOpen: true }, true);
  useLogStore.setState(useLogStore.getInitialState(), true);
  setToolServerManager(mcpClientManager);
  host.overrides.set("mcp_client_launch", () => null);
  host.overrides.set("mcp_client_list_tools", () => tools);
  host.overrides.set("mcp_client_remove", () => null);
});
afterEach(async () => {
  cleanup();
  // The manager lives for the page: drop what a test connected.
  for (const { id } of useAppStore.getState().mcpServers) await mcpClientManager.stopServer(id);
});

function show() {
  return render(
    <>
      <McpServersDialog isOpen />
      <Toaster />
    </>,
  );
}

const commandField = () => screen.getByPlaceholderText("node or python") as HTMLInputElement;
const scriptField = () =>
  screen.getByPlaceholderText("'/path/to/your/mcp_server.py' or '/path/to/mcp_server.js'") as HTMLInputElement;
const addButton = () => screen.getByRole("button", { name: /Add & Connect|Connecting\.\.\./ }) as HTMLButtonElement;
const servers = () => useAppStore.getState().mcpServers;
const sent = (cmd: string) => host.calls.filter((call) => call.cmd === cmd).map((call) => call.args);

function fill(command: string, script: string) {
  fireEvent.change(commandField(), { target: { value: command } });
  fireEvent.change(scriptField(), { target: { value: script } });
}

async function add(command: string, script: string) {
  fill(command, script);
  await act(async () => {
    fireEvent.click(addButton());
  });
}

// Lets the page handle a held launch's answer.
const answer = (settle: () => void) =>
  act(async () => {
    settle();
    await settled();
  });

const saved = (id: string, status: McpServerRecord["status"], extra: Partial<McpServerRecord> = {}): McpServerRecord => ({
  id,
  cmd: "node",
  script: `/srv/${id}.js`,
  status,
  tools: [],
  ...extra,
});

describe("adding a server", () => {
  test.each([
    { command: "", script: "/srv/a.js", enabled: false },
    { command: "node", script: "", enabled: false },
    { command: "   ", script: "/srv/a.js", enabled: true },
    { command: "node", script: " \t ", enabled: true },
  ])("command $command and script $script: blanks never add a server", async ({ command, script, enabled }) => {
    show();
    fill(command, script);
    expect(addButton().disabled).toBe(!enabled);
    if (enabled) {
      await act(async () => {
        fireEvent.click(addButton());
      });
      expect(screen.getByRole("alert").textContent).toBe("All fields are required.");
    }
    expect(servers()).toEqual([]);
    expect(sent("mcp_client_launch")).toEqual([]);
  });

  test("a connection saves the record first, then marks it connected with its tools", async () => {
    const launch = pendingCommand("mcp_client_launch");
    show();
    await add("  node ", " /srv/everything.js ");
    const [record] = servers();
    expect(record).toMatchObject({ cmd: "node", script: "/srv/everything.js", status: "connecting", tools: [] });
    expect(record.id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-7/);
    expect(await screen.findByText('Server "/srv/everything.js" added. Attempting connection...')).toBeTruthy();
    expect(sent("mcp_client_launch")).toEqual([{ clientId: record.id, command: "node", args: ["/srv/everything.js"] }]);
    // While connecting: the script field is cleared, the form is locked and
    // the row shows the connecting badge with its delete button disabled.
    expect(scriptField().value).toBe("");
    expect(commandField().value).toBe("  node ");
    expect(commandField().disabled).toBe(true);
    expect(addButton().textContent).toBe("Connecting...");
    const row = document.querySelector(`[data-server-id="${record.id}"]`) as HTMLElement;
    expect(within(row).getByText("Connecting")).toBeTruthy();
    expect((within(row).getByTitle("Delete /srv/everything.js") as HTMLButtonElement).disabled).toBe(true);

    await answer(() => launch.calls[0].resolve(null));
    expect(servers()[0]).toMatchObject({ status: "connected", tools: [{ name: "echo" }, { name: "add" }] });
    expect(within(row).getByText("echo, add")).toBeTruthy();
    expect(within(row).getByText("Connected")).toBeTruthy();
    expect(await screen.findByText('Successfully connected to server "/srv/everything.js".')).toBeTruthy();
    expect(getAvailableTools().map((tool) => tool.name)).toEqual(["echo", "add"]);
    expect(commandField().disabled).toBe(false);
  });

  test("a second add while one is connecting is refused", async () => {
    const launch = pendingCommand("mcp_client_launch");
    show();
    await add("node", "/srv/a.js");
    fireEvent.change(scriptField(), { target: { value: "/srv/b.js" } });
    await act(async () => {
      fireEvent.submit(addButton().form!);
    });
    expect(await screen.findByText("Already connecting to a server. Please wait.")).toBeTruthy();
    expect(servers().map((server) => server.script)).toEqual(["/srv/a.js"]);
    expect(launch.calls).toHaveLength(1);
    await answer(() => launch.calls[0].resolve(null));
  });

  test.each([
    { failing: "mcp_client_launch", error: "No such file or directory (os error 2)" },
    { failing: "mcp_client_list_tools", error: "Failed to list tools for client 'x': connection closed" },
  ])("a failing $failing leaves the record in error with the quoted host text", async ({ failing, error }) => {
    host.overrides.set(failing, () => {
      throw new Error(error);
    });
    show();
    // Toasts outlive a test: each case names its own script.
    const script = `/srv/${failing}.js`;
    await add("node", script);
    expect(servers()[0]).toMatchObject({ status: "error", errorMessage: JSON.stringify(error), tools: [] });
    const line = screen.getByText(`Error: ${JSON.stringify(error)}`);
    expect(line.getAttribute("title")).toBe(JSON.stringify(error));
    expect(screen.getByText("Error")).toBeTruthy();
    expect(screen.getByText("No tools available")).toBeTruthy();
    expect(await screen.findByText(`Failed to connect to server "${script}".`)).toBeTruthy();
    expect(getAvailableTools()).toEqual([]);
  });
});

describe("deleting a server", () => {
  test.each([
    { removal: "succeeds", remove: () => null },
    {
      removal: "fails",
      remove: () => {
        throw new Error("Client 'x' removed from map, but failed to stop underlying process: gone");
      },
    },
  ])("when the removal $removal the record goes at once and its tools once the host answers", async ({ removal, remove }) => {
    const script = `/srv/${removal}.js`;
    show();
    await add("node", script);
    const [record] = servers();
    let answered = false;
    host.overrides.set("mcp_client_remove", async () => {
      // The record is gone before the host has answered.
      expect(servers()).toEqual([]);
      expect(getAvailableTools().map((tool) => tool.name)).toEqual(["echo", "add"]);
      answered = true;
      return remove();
    });
    await act(async () => {
      fireEvent.click(screen.getByTitle(`Delete ${script}`));
    });
    expect(answered).toBe(true);
    expect(sent("mcp_client_remove")).toEqual([{ clientId: record.id }]);
    expect(getAvailableTools()).toEqual([]);
    expect(await screen.findByText(`Server "${script}" deleted.`)).toBeTruthy();
    expect(screen.getByText("No MCP servers added yet.")).toBeTruthy();
  });

  test("a server saved while connecting cannot be deleted", async () => {
    appActions.addMcpServer(saved("pending", "connecting"));
    show();
    const button = screen.getByTitle("Delete /srv/pending.js") as HTMLButtonElement;
    // Not this dialog's connection, so the button is live, but the deletion is refused.
    expect(button.disabled).toBe(false);
    await act(async () => {
      fireEvent.click(button);
    });
    expect(await screen.findByText("Cannot delete a server while connecting.")).toBeTruthy();
    expect(servers()).toHaveLength(1);
    expect(sent("mcp_client_remove")).toEqual([]);
  });
});

describe("relaunch at start-up", () => {
  test("each saved server keeps its saved status until its relaunch ends, then shows the outcome", async () => {
    setMcpServerConnector((id, command, script) => mcpClientManager.connectToServer(id, command, script));
    const launch = pendingCommand("mcp_client_launch");
    appActions.addMcpServer(saved("broken", "connected", { tools: [{ name: "old", description: "" }] }));
    appActions.initMcpServers();
    show();
    expect(screen.getByText("Connected")).toBeTruthy();
    await vi.waitFor(() => expect(launch.calls).toHaveLength(1), untilSettled);
    await answer(() => launch.calls[0].reject("No such file or directory (os error 2)"));
    expect(screen.getByText("Error")).toBeTruthy();
    expect(screen.getByText("Error: No such file or directory (os error 2)")).toBeTruthy();
    // The saved tool list is kept; the model is offered nothing from it.
    expect(screen.getByText("old")).toBeTruthy();
    expect(getAvailableTools()).toEqual([]);
  });
});

test("Close clears the dialog's flag", () => {
  show();
  fireEvent.click(screen.getAllByRole("button", { name: "Close" }).at(-1)!);
  expect(useUiStore.getState().mcpServersModalOpen).toBe(false);
});
