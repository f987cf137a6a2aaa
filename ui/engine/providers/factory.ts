// Creates the provider instance for one request from a provider id.
import { AnthropicProvider } from "./anthropic";
import { GeminiProvider } from "./gemini";
import { OpenAIProvider } from "./openai";
import type { AIProvider } from "./types";

type ProviderConstructor = new (apiKey: string, model: string) => AIProvider;

export class ProviderFactory {
  static readonly providers: Record<string, ProviderConstructor> = {
    gemini: GeminiProvider,
    anthropic: AnthropicProvider,
    openai: OpenAIProvider,
  };

  static createProvider({ provider, apiKey, model }: { provider: string; apiKey: string; model: string }): AIProvider {
    const Provider = Object.hasOwn(ProviderFactory.providers, provider) ? ProviderFactory.providers[provider] : undefined;
    if (!Provider) throw new Error(`Unsupported AI provider: ${provider}`);
    return new Provider(apiKey, model);
  }
}
