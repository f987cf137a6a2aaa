import "../test/host";
import { beforeEach, describe, expect, test, vi } from "vitest";
import { host, resetHost } from "../test/host";
import { quietConsole } from "../test/fixtures";
import { untilSettled } from "../test/allowances";

const secret = "sk-test-0123456789abcdef";
let consoleSpies: ReturnType<typeof quietConsole>;

beforeEach(() => {
  vi.restoreAllMocks();
  consoleSpies = quietConsole();
  resetHost();
  localStorage.clear();
});

// The page loading afresh: every store created again from what is stored.
async function pageLoad() {
  vi.resetModules();
  const app = await import("./appStore");
  const models = await import("./modelsStore");
  const logs = await import("./logStore");
  await app.apiKeysLoaded;
  return { ...app, ...models, ...logs };
}

const stored = () => JSON.parse(localStorage.getItem("app-local-storage") ?? "null");

function everythingOutsideTheKeyFields(page: Awaited<ReturnType<typeof pageLoad>>): string {
  const consoleCalls = Object.values(consoleSpies).flatMap((spy) => spy.mock.calls);
  return JSON.stringify([
    { ...localStorage },
    page.useLogStore.getState().logs,
    consoleCalls.map((args) => args.map(String)),
  ]);
}

describe("persistence", () => {
  test("with nothing stored the settings and catalogue are the initial ones", async () => {
    const { useAppStore, useModelsStore, builtInModelCatalog } = await pageLoad();
    expect(useAppStore.getState()).toMatchObject({
      theme: "dark",
      apiKeys: {},
      activeChatId: null,
      selectedProvider: "openai",
      selectedModel: "gpt-4o",
      mcpServers: [],
    });
    expect(useModelsStore.getState().models).toEqual(builtInModelCatalog);
  });

  test("every change rewrites {state, version: 0} without the keys", async () => {
    const { appActions } = await pageLoad();
    appActions.setTheme("light");
    await appActions.setApiKey("openai", secret);
    expect(stored()).toEqual({
      state: {
        theme: "light",
        activeChatId: null,
        selectedProvider: "openai",
        selectedModel: "gpt-4o",
        mcpServers: [],
      },
      version: 0,
    });
  });

  test("a stored value of version 0 is merged field by field", async () => {
    const server = { id: "s1", cmd: "node", script: "/s.js", status: "connected", tools: [] };
    localStorage.setItem(
      "app-local-storage",
      JSON.stringify({ state: { theme: "system", mcpServers: [server] }, version: 0 }),
    );
    const { useAppStore } = await pageLoad();
    expect(useAppStore.getState()).toMatchObject({ theme: "system", mcpServers: [server], selectedModel: "gpt-4o" });
  });

  test("a stored value of another version is ignored with a console error", async () => {
    localStorage.setItem("app-local-storage", JSON.stringify({ state: { theme: "light" }, version: 1 }));
    const { useAppStore } = await pageLoad();
    expect(useAppStore.getState().theme).toBe("dark");
    expect(consoleSpies.error).toHaveBeenCalled();
  });

  test("a stored value that is not JSON leaves the initial values without throwing", async () => {
    localStorage.setItem("app-local-storage", "{not json");
    const { useAppStore, appActions } = await pageLoad();
    expect(useAppStore.getState().theme).toBe("dark");
    appActions.setTheme("light");
    expect(stored().state.theme).toBe("light");
  });

  test("a stored catalogue replaces the built-in one", async () => {
    const catalog = { version: 3, date: "d", url: "u", providers: { openai: { link: "l", models: {} } } };
    localStorage.setItem("ai-models-storage", JSON.stringify({ state: { models: catalog }, version: 0 }));
    const { getModels } = await pageLoad();
    expect(getModels()).toEqual(catalog);
  });
});

describe("API keys", () => {
  test("are read from the credential store when the store is created", async () => {
    host.credentials.set("gemini", secret);
    const { useAppStore, hasStoredApiKey } = await pageLoad();
    expect(useAppStore.getState().apiKeys).toEqual({ gemini: secret });
    expect(hasStoredApiKey()).toBe(true);
  });

  test("setApiKey writes the credential store and nowhere else", async () => {
    const page = await pageLoad();
    await page.appActions.setApiKey("anthropic", secret);
    expect(host.credentials.get("anthropic")).toBe(secret);
    expect(page.useAppStore.getState().apiKeys).toEqual({ anthropic: secret });
    expect(everythingOutsideTheKeyFields(page)).not.toContain(secret);

    const again = await pageLoad();
    expect(again.useAppStore.getState().apiKeys).toEqual({ anthropic: secret });
  });

  test("a refused credential-store write fails with the host's text and keeps the key out of memory", async () => {
    const refusal = "Could not store the API key for openai: the system keyring (Secret Service) is not available: no bus";
    host.overrides.set("plugin:credentials|set", () => {
      throw new Error(refusal);
    });
    const page = await pageLoad();
    await expect(page.appActions.setApiKey("openai", secret)).rejects.toThrow(refusal);
    expect(page.useAppStore.getState().apiKeys).toEqual({});
    expect(page.hasStoredApiKey()).toBe(false);
  });

  test("an empty key removes the stored entry", async () => {
    host.credentials.set("openai", secret);
    const { appActions, hasStoredApiKey } = await pageLoad();
    await appActions.setApiKey("openai", "");
    expect(host.credentials.has("openai")).toBe(false);
    expect(hasStoredApiKey()).toBe(false);
  });

  test("keys of an earlier stored value move into the credential store once", async () => {
    localStorage.setItem(
      "app-local-storage",
      JSON.stringify({ state: { theme: "light", apiKeys: { openai: secret, gemini: "" } }, version: 0 }),
    );
    const page = await pageLoad();
    expect(Object.fromEntries(host.credentials)).toEqual({ openai: secret });
    expect(page.useAppStore.getState()).toMatchObject({ theme: "light", apiKeys: { openai: secret } });
    expect(stored().state).not.toHaveProperty("apiKeys");
    expect(everythingOutsideTheKeyFields(page)).not.toContain(secret);

    host.calls = [];
    const again = await pageLoad();
    expect(again.useAppStore.getState().apiKeys).toEqual({ openai: secret });
    expect(host.calls.filter((call) => call.cmd === "plugin:credentials|set")).toEqual([]);
  });

  test("keys that cannot be moved stay in the stored value for the next start", async () => {
    localStorage.setItem("app-local-storage", JSON.stringify({ state: { apiKeys: { openai: secret } }, version: 0 }));
    host.overrides.set("plugin:credentials|set", () => {
      throw new Error("The keyring is locked");
    });
    host.credentials.set("gemini", "stored-before");
    const page = await pageLoad();
    expect(page.useAppStore.getState().apiKeys).toEqual({ openai: secret, gemini: "stored-before" });
    page.appActions.setTheme("light");
    expect(stored().state.apiKeys).toEqual({ openai: secret });
    expect(page.useLogStore.getState().logs.map((entry) => entry.message)).toEqual([
      'Failed to move API keys into the credential store: ["The keyring is locked"]',
    ]);
  });

  test("a credential store that cannot be read leaves the keys empty", async () => {
    host.overrides.set("plugin:credentials|get", () => {
      throw new Error("The keyring is locked");
    });
    const { useAppStore, useLogStore } = await pageLoad();
    expect(useAppStore.getState().apiKeys).toEqual({});
    expect(useLogStore.getState().logs.map((entry) => entry.message)).toEqual([
      'Failed to read API keys from the credential store: ["The keyring is locked"]',
    ]);
  });
});

describe("provider and model", () => {
  test("initSelectedProviderAndModel takes the first provider with a key and its first model", async () => {
    host.credentials.set("gemini", secret);
    host.credentials.set("anthropic", secret);
    const { useAppStore, appActions } = await pageLoad();
    appActions.initSelectedProviderAndModel();
    expect(useAppStore.getState()).toMatchObject({ selectedProvider: "anthropic", selectedModel: "claude-3-7-sonnet" });
  });

  test("a provider the catalogue lacks changes nothing", async () => {
    host.credentials.set("gemini", secret);
    const { useAppStore, useModelsStore, appActions, builtInModelCatalog } = await pageLoad();
    useModelsStore.setState({ models: { ...builtInModelCatalog, providers: { openai: builtInModelCatalog.providers.openai } } });
    appActions.initSelectedProviderAndModel();
    expect(useAppStore.getState()).toMatchObject({ selectedProvider: "openai", selectedModel: "gpt-4o" });
  });
});

describe("tool servers", () => {
  const record = (id: string) => ({ id, cmd: "node", script: `/${id}.js`, status: "connecting" as const, tools: [] });

  test("status changes keep an error message only with the error status", async () => {
    const { useAppStore, appActions } = await pageLoad();
    appActions.addMcpServer(record("a"));
    appActions.updateMcpServerStatus("a", "error", "spawn failed");
    expect(useAppStore.getState().mcpServers[0]).toMatchObject({ status: "error", errorMessage: "spawn failed" });
    appActions.updateMcpServerStatus("a", "connected");
    expect(useAppStore.getState().mcpServers[0]).not.toHaveProperty("errorMessage");
    appActions.updateMcpServerTools("a", [{ name: "echo", description: "" }]);
    appActions.deleteMcpServer("a");
    expect(useAppStore.getState().mcpServers).toEqual([]);
  });

  test("initMcpServers relaunches every saved server and records each outcome", async () => {
    const { useAppStore, appActions, setMcpServerConnector } = await pageLoad();
    appActions.addMcpServer(record("good"));
    appActions.addMcpServer({ ...record("bad"), status: "connected" });
    const started: string[] = [];
    setMcpServerConnector(async (id, command, script) => {
      started.push(`${id} ${command} ${script}`);
      if (id === "bad") throw "MCP Error: spawn failed";
    });
    appActions.initMcpServers();
    expect(started).toEqual(["good node /good.js", "bad node /bad.js"]);
    expect(useAppStore.getState().mcpServers.map((s) => s.status)).toEqual(["connecting", "connected"]);
    await vi.waitFor(() =>
      expect(useAppStore.getState().mcpServers.map((s) => [s.status, s.errorMessage])).toEqual([
        ["connected", undefined],
        ["error", "MCP Error: spawn failed"],
      ]),
      untilSettled,
    );
  });
});
