import "../test/host";
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { afterAll, beforeAll, beforeEach, describe, expect, test, vi } from "vitest";
import { quietConsole } from "../test/fixtures";
import { useLogStore } from "./logStore";
import { builtInModelCatalog, modelCatalogUrl, useModelsStore, type ModelCatalog } from "./modelsStore";
import { SERVER_START_MS } from "../test/allowances";

const twoProviders: ModelCatalog = {
  version: 2,
  date: "2025-06-01",
  url: modelCatalogUrl,
  providers: {
    openai: { link: "https://o", models: { "gpt-5": { name: "gpt-5", context_window: 1, max_output_tokens: 2 } } },
    gemini: builtInModelCatalog.providers.gemini,
  },
};

const documents: Record<string, { status: number; body: string }> = {
  "/good/ai.json": { status: 200, body: JSON.stringify(twoProviders) },
  "/no-providers/ai.json": { status: 200, body: JSON.stringify({ version: 2, date: "d" }) },
  "/version-0/ai.json": { status: 200, body: JSON.stringify({ ...twoProviders, version: 0 }) },
  "/no-version/ai.json": { status: 200, body: JSON.stringify({ providers: twoProviders.providers }) },
  "/not-json/ai.json": { status: 200, body: "<html>" },
  "/providers-null/ai.json": { status: 200, body: JSON.stringify({ ...twoProviders, providers: null }) },
  "/providers-text/ai.json": { status: 200, body: JSON.stringify({ ...twoProviders, providers: "openai" }) },
  "/provider-without-models/ai.json": {
    status: 200,
    body: JSON.stringify({ ...twoProviders, providers: { ...twoProviders.providers, openai: { link: "https://o" } } }),
  },
  "/model-null/ai.json": {
    status: 200,
    body: JSON.stringify({ ...twoProviders, providers: { openai: { link: "https://o", models: { "gpt-5": null } } } }),
  },
  "/missing/ai.json": { status: 404, body: "" },
};

let server: Server;
let base: string;
const requested: string[] = [];

beforeAll(async () => {
  server = createServer((request, response) => {
    // The page's origin differs from the catalogue's, so the web engine may
    // ask first; the real endpoint answers that as well.
    if (request.method === "OPTIONS") {
      response.writeHead(204, { "Access-Control-Allow-Origin": "*", "Access-Control-Allow-Methods": "GET" });
      response.end();
      return;
    }
    requested.push(request.url!);
    const document = documents[new URL(request.url!, "http://x").pathname] ?? { status: 500, body: "" };
    response.writeHead(document.status, {
      "Content-Type": "application/json",
      "Access-Control-Allow-Origin": "*",
    });
    response.end(document.body);
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  base = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
}, SERVER_START_MS);

afterAll(() => new Promise<void>((resolve) => server.close(() => resolve())));

beforeEach(() => {
  vi.restoreAllMocks();
  quietConsole();
  requested.length = 0;
  useModelsStore.setState(useModelsStore.getInitialState(), true);
  useLogStore.setState(useLogStore.getInitialState(), true);
});

const serveFrom = (path: string) => {
  window.__VEMORA_ENDPOINTS__ = { modelsUrl: `${base}${path}` };
};

test("an accepted document replaces the catalogue whole", async () => {
  serveFrom("/good/ai.json");
  await useModelsStore.getState().fetchModels();
  const state = useModelsStore.getState();
  expect(state.models).toEqual(twoProviders);
  expect(Object.keys(state.models.providers)).toEqual(["openai", "gemini"]);
  expect(state).toMatchObject({ isLoading: false, error: null });
  expect(state.lastUpdated).not.toBeNull();
  expect(requested).toEqual(["/good/ai.json"]);
  expect(JSON.parse(localStorage.getItem("ai-models-storage")!)).toMatchObject({
    state: { models: twoProviders },
    version: 0,
  });
});

test("bustCache adds the current time as ?cache=", async () => {
  serveFrom("/good/ai.json");
  vi.spyOn(Date, "now").mockReturnValue(1750000000123);
  await useModelsStore.getState().fetchModels(true);
  expect(requested).toEqual(["/good/ai.json?cache=1750000000123"]);
});

describe("refusals keep the catalogue", () => {
  test.each([
    ["a document without providers", "/no-providers/ai.json", "Invalid models data received"],
    ["a document of version 0", "/version-0/ai.json", "Invalid models data received"],
    ["a document without a version", "/no-version/ai.json", "Invalid models data received"],
    // The picker and the model choice read every provider's models.
    ["a document whose providers are null", "/providers-null/ai.json", "Invalid models data received"],
    ["a document whose providers are a text", "/providers-text/ai.json", "Invalid models data received"],
    ["a provider without models", "/provider-without-models/ai.json", "Invalid models data received"],
    ["a model that is null", "/model-null/ai.json", "Invalid models data received"],
    ["a failed status", "/missing/ai.json", "Failed to fetch: 404"],
  ])("%s", async (_name, path, message) => {
    serveFrom(path);
    await useModelsStore.getState().fetchModels();
    expect(useModelsStore.getState()).toMatchObject({ models: builtInModelCatalog, isLoading: false, error: message });
    expect(useLogStore.getState().logs.map((entry) => [entry.level, entry.message])).toEqual([
      ["error", `Error fetching AI models: ["Error: ${message}"]`],
    ]);
  });

  test.each([
    ["a body that is not JSON", () => serveFrom("/not-json/ai.json")],
    ["an unreachable server", () => {
      window.__VEMORA_ENDPOINTS__ = { modelsUrl: "http://127.0.0.1:1/ai.json" };
    }],
  ])("%s", async (_name, arrange) => {
    arrange();
    await useModelsStore.getState().fetchModels();
    const state = useModelsStore.getState();
    expect(state.models).toEqual(builtInModelCatalog);
    expect(state.isLoading).toBe(false);
    expect(state.error).toEqual(expect.any(String));
  });
});
