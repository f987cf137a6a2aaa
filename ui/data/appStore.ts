// The user's settings, persisted in local storage under "app-local-storage".
// API keys are the exception: they live in the host's credential store and in
// memory, never in local storage, the log or the console.
import { create } from "zustand";
import { createJSONStorage, persist } from "zustand/middleware";
import { credentials } from "../platform/credentials";
import { useDataStore } from "./dataStore";
import { timeStampMs } from "./helpers";
import { logger } from "./logger";
import { messageEdit } from "./messageEdit";
import { getModels } from "./modelsStore";
import type { Thread } from "./records";
import { uiActions, useUiStore } from "./uiStore";

export type Theme = "light" | "dark" | "system";

export const providerIds = ["openai", "anthropic", "gemini"] as const;

export interface ToolDefinition {
  name: string;
  description: string;
  parameters?: Record<string, unknown>;
}

export type McpServerStatus = "connecting" | "connected" | "error";

export interface McpServerRecord {
  id: string;
  cmd: string;
  script: string;
  status: McpServerStatus;
  tools: ToolDefinition[];
  errorMessage?: string;
}

export interface AppState {
  theme: Theme;
  apiKeys: Record<string, string>;
  activeChatId: string | null;
  selectedProvider: string;
  selectedModel: string;
  mcpServers: McpServerRecord[];
}

type StoredAppState = Omit<AppState, "apiKeys">;

// Keys found in a value stored by an earlier version, until they have been
// moved into the credential store; kept in the stored value until then.
let legacyApiKeys: Record<string, string> | null = null;

function keysOf(value: unknown): Record<string, string> {
  const keys: Record<string, string> = {};
  if (typeof value !== "object" || value === null) return keys;
  for (const [provider, key] of Object.entries(value)) {
    if (typeof key === "string" && key !== "") keys[provider] = key;
  }
  return keys;
}

export const useAppStore = create<AppState>()(
  persist(
    (): AppState => ({
      theme: "dark",
      apiKeys: {},
      activeChatId: null,
      selectedProvider: "openai",
      selectedModel: "gpt-4o",
      mcpServers: [],
    }),
    {
      name: "app-local-storage",
      version: 0,
      storage: createJSONStorage(() => localStorage),
      partialize: ({ apiKeys: _inMemoryOnly, ...stored }) =>
        legacyApiKeys ? { ...stored, apiKeys: legacyApiKeys } : stored,
      merge: (persisted, current) => {
        const { apiKeys, ...stored } = (persisted ?? {}) as Partial<StoredAppState> & { apiKeys?: unknown };
        if (apiKeys !== undefined) legacyApiKeys = keysOf(apiKeys);
        return { ...current, ...stored };
      },
    },
  ),
);

const set = useAppStore.setState;
const get = useAppStore.getState;

async function moveLegacyApiKeys(keys: Record<string, string>): Promise<void> {
  for (const [provider, key] of Object.entries(keys)) await credentials.set(provider, key);
  legacyApiKeys = null;
  // Rewrites the stored value, now without the keys.
  set({});
}

async function readApiKeys(): Promise<Record<string, string>> {
  const keys: Record<string, string> = {};
  for (const provider of providerIds) {
    const key = await credentials.get(provider);
    if (key) keys[provider] = key;
  }
  return keys;
}

// Fills `apiKeys` from the credential store, once, when the store is created.
// Keys of an earlier stored value are in memory at once and stay in the
// stored value until the move has succeeded, so a failed move loses none.
async function loadApiKeys(): Promise<void> {
  if (legacyApiKeys) {
    set((state) => ({ apiKeys: { ...legacyApiKeys, ...state.apiKeys } }));
    try {
      await moveLegacyApiKeys(legacyApiKeys);
    } catch (error) {
      logger.error("Failed to move API keys into the credential store:", error);
    }
  }
  try {
    const stored = await readApiKeys();
    set((state) => ({ apiKeys: { ...stored, ...state.apiKeys } }));
  } catch (error) {
    logger.error("Failed to read API keys from the credential store:", error);
  }
}

// Settles once the stored keys are in memory; start-up waits for it before it
// decides on onboarding.
export const apiKeysLoaded: Promise<void> = loadApiKeys();

export function hasStoredApiKey(): boolean {
  const { apiKeys } = get();
  return providerIds.some((provider) => Boolean(apiKeys[provider]));
}

export function getLatestThreadByChatId(chatId: string): Thread | null {
  let latest: Thread | null = null;
  let latestMs = -Infinity;
  for (const thread of Object.values(useDataStore.getState().threads)) {
    if (thread.chat_id !== chatId || thread.deleted_at) continue;
    const ms = timeStampMs(thread.created_at);
    // On equal times the thread later in store order wins.
    if (ms >= latestMs) {
      latest = thread;
      latestMs = ms;
    }
  }
  return latest;
}

// Starts a saved tool server; the tool-server manager registers it.
export type McpServerConnector = (clientId: string, command: string, script: string) => Promise<unknown>;

let mcpServerConnector: McpServerConnector | null = null;

export function setMcpServerConnector(connect: McpServerConnector): void {
  mcpServerConnector = connect;
}

function updateServer(id: string, change: (server: McpServerRecord) => McpServerRecord): void {
  set((state) => ({
    mcpServers: state.mcpServers.map((server) => (server.id === id ? change(server) : server)),
  }));
}

export const appActions = {
  setTheme: (theme: Theme) => set({ theme }),

  // Writes the key to the credential store, then keeps it in memory; an
  // empty key removes the stored entry. A refused write fails with the
  // host's text and leaves the keys in memory as they were, so a key that
  // would be gone after a restart never looks saved.
  setApiKey: async (provider: string, key: string): Promise<void> => {
    try {
      await credentials.set(provider, key);
    } catch (error) {
      logger.error("Failed to store the API key of provider:", provider, error);
      throw error;
    }
    set((state) => ({ apiKeys: { ...state.apiKeys, [provider]: key } }));
  },

  setSelectedProviderAndModel: (selectedProvider: string, selectedModel: string) =>
    set({ selectedProvider, selectedModel }),

  initSelectedProviderAndModel: () => {
    const [provider] = Object.entries(get().apiKeys).find(([, key]) => key !== "") ?? [];
    const entry = provider === undefined ? undefined : getModels().providers[provider];
    if (!entry) return;
    const [model] = Object.keys(entry.models);
    set({ selectedProvider: provider, selectedModel: model });
  },

  setActiveChat: (chatId: string) => {
    set({ activeChatId: chatId });
    messageEdit.keepToChat(chatId);
    appActions.setActiveChatThread(chatId);
  },

  setActiveChatThread: (chatId: string) => {
    const thread = getLatestThreadByChatId(chatId);
    if (!thread) return;
    logger.debug("Most recent thread", thread);
    uiActions.setActiveThreadId(thread.id);
  },

  getLatestThreadByChatId,

  // Closes onboarding on the first thread and picks the stored key's model.
  // It changes both stores, and the settings store is the one that may read
  // the other.
  completeOnboarding: () => {
    const [firstThreadId] = Object.keys(useDataStore.getState().threads);
    useUiStore.setState({ onboardingModalOpen: false, onboardingStep: "completed", activeThreadId: firstThreadId ?? null });
    appActions.initSelectedProviderAndModel();
  },

  addMcpServer: (server: McpServerRecord) => set((state) => ({ mcpServers: [...state.mcpServers, server] })),

  deleteMcpServer: (id: string) =>
    set((state) => ({ mcpServers: state.mcpServers.filter((server) => server.id !== id) })),

  updateMcpServerStatus: (id: string, status: McpServerStatus, message?: string) =>
    updateServer(id, ({ errorMessage: _previous, ...server }) =>
      status === "error" ? { ...server, status, errorMessage: message } : { ...server, status },
    ),

  updateMcpServerTools: (id: string, tools: ToolDefinition[]) =>
    updateServer(id, (server) => ({ ...server, tools })),

  // Relaunches the saved servers side by side and returns at once; each
  // record shows its saved status until its outcome arrives.
  initMcpServers: () => {
    const connect = mcpServerConnector;
    if (!connect) return;
    for (const { id, cmd, script } of get().mcpServers) {
      connect(id, cmd, script).then(
        () => {
          logger.debug("Connected to MCP server:", id);
          appActions.updateMcpServerStatus(id, "connected");
        },
        (error: unknown) => {
          logger.error("Error connecting to MCP server:", error);
          appActions.updateMcpServerStatus(id, "error", error instanceof Error ? error.message : String(error));
        },
      );
    }
  },
};

export const appSelectors = {
  useMcpServers: () => useAppStore((state) => state.mcpServers),
};
