// @vitest-environment node
import { expect, test } from "vitest";
import { AnthropicProvider } from "./anthropic";
import { ProviderFactory } from "./factory";
import { GeminiProvider } from "./gemini";
import { OpenAIProvider } from "./openai";

test.each([
  ["openai", OpenAIProvider],
  ["anthropic", AnthropicProvider],
  ["gemini", GeminiProvider],
])("%s makes a fresh instance holding the key and the model", (provider, kind) => {
  const first = ProviderFactory.createProvider({ provider, apiKey: "k1", model: "m1" });
  expect(first).toBeInstanceOf(kind);
  expect([first.id, first.apiKey, first.defaultModel]).toEqual([provider, "k1", "m1"]);
  expect(ProviderFactory.createProvider({ provider, apiKey: "k1", model: "m1" })).not.toBe(first);
});

test.each(["mistral", "toString", ""])("an unknown id %j is refused", (provider) => {
  expect(() => ProviderFactory.createProvider({ provider, apiKey: "k", model: "m" })).toThrow(
    new Error(`Unsupported AI provider: ${provider}`),
  );
});

test("the map lists gemini, anthropic and openai in that order", () => {
  expect(Object.keys(ProviderFactory.providers)).toEqual(["gemini", "anthropic", "openai"]);
});
