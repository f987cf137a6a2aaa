// Provider and catalogue addresses. The host hands the page overrides from
// its environment (VEMORA_OPENAI_BASE_URL, VEMORA_ANTHROPIC_BASE_URL,
// VEMORA_GEMINI_BASE_URL, VEMORA_MODELS_URL) before any script runs; without
// them the real addresses apply.

export interface Endpoints {
  openaiBaseUrl?: string;
  anthropicBaseUrl?: string;
  geminiBaseUrl?: string;
  modelsUrl?: string;
}

declare global {
  interface Window {
    __VEMORA_ENDPOINTS__?: Endpoints;
  }
}

export function endpointOverrides(): Endpoints {
  return (typeof window !== "undefined" && window.__VEMORA_ENDPOINTS__) || {};
}
