// The TypeScript provider server, made importable by Node: the page project's
// own TypeScript compiler strips the types into a module of its own.
import { createRequire } from "node:module";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const ts = createRequire(path.join(here, "..", "ui", "package.json"))("typescript");

const source = readFileSync(path.join(here, "provider_server.ts"), "utf8");
const { outputText } = ts.transpileModule(source, {
  compilerOptions: { module: ts.ModuleKind.ESNext, target: ts.ScriptTarget.ES2022 },
});
const dir = mkdtempSync(path.join(tmpdir(), "vc-provider-server-"));
const file = path.join(dir, "provider_server.mjs");
writeFileSync(file, outputText);
const loaded = await import(pathToFileURL(file).href);
rmSync(dir, { recursive: true, force: true });

export const {
  startProviderServer,
  openaiEvents,
  openaiStream,
  openaiText,
  openaiToolFragment,
  openaiFinish,
  anthropicStream,
  anthropicMessage,
  geminiStream,
  geminiChunk,
} = loaded;

// The OpenAI requests the tests tell apart: the model list that checks a key,
// and a completion.
export const isModelList = (request) => request.method === "GET" && request.path.startsWith("/v1/models");
export const isCompletion = (request) => request.method === "POST" && request.path.startsWith("/v1/chat/completions");

// An OpenAI model list naming one model.
export const openaiModelList = (id) =>
  JSON.stringify({ object: "list", data: [{ id, object: "model", created: 1700000000, owned_by: "openai" }] });
