// The model catalogue: built in, persisted, and refreshed from the catalogue
// document that the makers publish.
import { create } from "zustand";
import { createJSONStorage, persist } from "zustand/middleware";
import { endpointOverrides } from "../platform/endpoints";
import { logger } from "./logger";

export interface ModelEntry {
  name: string;
  context_window: number;
  max_output_tokens: number;
}

export interface ProviderEntry {
  link: string;
  // Key order matters: a provider's first model is the one picked for it.
  models: Record<string, ModelEntry>;
}

export interface ModelCatalog {
  version: number;
  date: string;
  url: string;
  providers: Record<string, ProviderEntry>;
}

export const modelCatalogUrl = "https://models.vemora.chat/ai.json";

export const builtInModelCatalog: ModelCatalog = {
  version: 1,
  date: "2025-03-28",
  url: modelCatalogUrl,
  providers: {
    openai: {
      link: "https://platform.openai.com/docs/models",
      models: {
        "gpt-4.5": { name: "gpt-4.5-preview-2025-02-27", context_window: 128000, max_output_tokens: 16384 },
        "o3-mini": { name: "o3-mini-2025-01-31", context_window: 200000, max_output_tokens: 100000 },
        "gpt-4o": { name: "gpt-4o-2024-08-06", context_window: 128000, max_output_tokens: 16384 },
        "gpt-4o-mini": { name: "gpt-4o-mini-2024-07-18", context_window: 128000, max_output_tokens: 16384 },
      },
    },
    anthropic: {
      link: "https://docs.anthropic.com/en/docs/about-claude/models",
      models: {
        "claude-3-7-sonnet": { name: "claude-3-7-sonnet-20250219", context_window: 200000, max_output_tokens: 64000 },
        "claude-3-5-haiku": { name: "claude-3-5-haiku-20241022", context_window: 200000, max_output_tokens: 8192 },
        "claude-3-5-sonnet": { name: "claude-3-5-sonnet-20241022", context_window: 200000, max_output_tokens: 8192 },
      },
    },
    gemini: {
      link: "https://ai.google.dev/gemini-api/docs/models",
      models: {
        "gemini-2.5-pro": { name: "gemini-2.5-pro-exp-03-25", context_window: 1048576, max_output_tokens: 65536 },
        "gemini-2.0-flash": { name: "gemini-2.0-flash", context_window: 1048576, max_output_tokens: 8192 },
        "gemini-2.0-flash-lite": { name: "gemini-2.0-flash-lite", context_window: 1048576, max_output_tokens: 8192 },
      },
    },
  },
};

// The model each provider is asked about when a key is checked.
export const defaultModels: Record<string, string> = {
  openai: "o3-mini-2025-01-31",
  anthropic: "claude-3-5-sonnet-20241022",
  gemini: "gemini-2.0-flash-lite",
};

interface ModelsState {
  models: ModelCatalog;
  lastUpdated: string | null;
  isLoading: boolean;
  error: string | null;
  fetchModels: (bustCache?: boolean) => Promise<void>;
}

function catalogAddress(bustCache: boolean): string {
  const url = endpointOverrides().modelsUrl ?? modelCatalogUrl;
  return bustCache ? `${url}?cache=${Date.now()}` : url;
}

const isRecord = (value: unknown): value is Record<string, unknown> => typeof value === "object" && value !== null;

// The picker and the model choice read every provider's models: a provider
// or model that is no record would make them throw, and the catalogue is
// kept across restarts.
function hasModelRecords(providers: unknown): boolean {
  if (!isRecord(providers)) return false;
  return Object.values(providers).every(
    (entry) => isRecord(entry) && isRecord(entry.models) && Object.values(entry.models).every(isRecord),
  );
}

function isCatalog(document: unknown): document is ModelCatalog {
  if (!isRecord(document)) return false;
  const candidate = document as Partial<ModelCatalog>;
  return hasModelRecords(candidate.providers) && candidate.version !== undefined && candidate.version !== 0;
}

async function downloadCatalog(bustCache: boolean): Promise<ModelCatalog> {
  const response = await fetch(catalogAddress(bustCache));
  if (!response.ok) throw new Error(`Failed to fetch: ${response.status}`);
  const document: unknown = await response.json();
  if (!isCatalog(document)) throw new Error("Invalid models data received");
  return document;
}

export const useModelsStore = create<ModelsState>()(
  persist(
    (set) => ({
      models: builtInModelCatalog,
      lastUpdated: null,
      isLoading: false,
      error: null,
      // Never fails: a failure keeps the catalogue and is recorded in `error`.
      fetchModels: async (bustCache = false) => {
        set({ isLoading: true, error: null });
        try {
          const models = await downloadCatalog(bustCache);
          set({ models, lastUpdated: new Date().toISOString(), isLoading: false });
        } catch (error) {
          logger.error("Error fetching AI models:", error);
          set({ error: error instanceof Error ? error.message : String(error), isLoading: false });
        }
      },
    }),
    {
      name: "ai-models-storage",
      version: 0,
      storage: createJSONStorage(() => localStorage),
    },
  ),
);

// The current catalogue, read without subscribing.
export function getModels(): ModelCatalog {
  return useModelsStore.getState().models;
}
