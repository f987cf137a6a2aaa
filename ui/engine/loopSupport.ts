// Fixtures for tests of the send loop: a fresh database per test, the local
// provider service, the file system served from real files, and waits for a
// turn to end.
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, afterEach, beforeAll, beforeEach, expect, vi } from "vitest";
import { startProviderServer, type ProviderServer } from "../../e2e/provider_server";
import { host, resetHost, useSqlFile } from "../test/host";
import { useAppStore } from "../data/appStore";
import { useDataStore } from "../data/dataStore";
import { withDb } from "../data/db";
import { defaultProjectId } from "../data/defaults";
import { useLogStore } from "../data/logStore";
import type { Message, ProjectDirFile } from "../data/records";
import { initDatabase } from "../data/startup";
import { uiActions, useUiStore } from "../data/uiStore";
import { setErrorNotice } from "../data/notices";

export const KEY = "sk-loop-secret-4242";
// The seeded chat and its first thread share this id.
export const CHAT = defaultProjectId;

// Empties the data store and loads it again from the database, as a restart does.
export async function restart(): Promise<void> {
  useDataStore.setState(useDataStore.getInitialState(), true);
  expect(await initDatabase()).toBe(true);
}

export function useLoop() {
  const ctx = { server: {} as ProviderServer, toasts: [] as string[], dir: "" };
  beforeAll(async () => {
    ctx.server = await startProviderServer();
    const baseUrl = ctx.server.baseUrl;
    window.__VEMORA_ENDPOINTS__ = { openaiBaseUrl: baseUrl, anthropicBaseUrl: baseUrl, geminiBaseUrl: baseUrl };
  });
  beforeEach(async () => {
    ctx.server.requests.length = 0;
    ctx.toasts = [];
    setErrorNotice((text) => ctx.toasts.push(text));
    ctx.dir = mkdtempSync(join(tmpdir(), "vemora-files-"));
    useSqlFile();
    host.overrides.set("plugin:fs|exists", ({ path }) => existsSync(String(path)));
    host.overrides.set("plugin:fs|read_text_file", ({ path }) => readFileSync(String(path), "utf8"));
    useLogStore.getState().clearLogs();
    useUiStore.setState({ isSending: {} });
    useAppStore.setState({ apiKeys: { openai: KEY, anthropic: KEY, gemini: KEY }, selectedProvider: "openai", selectedModel: "gpt-4o" });
    await restart();
  });
  afterEach(() => {
    expect(ctx.server.pending()).toBe(0);
    resetHost();
    rmSync(ctx.dir, { recursive: true, force: true });
  });
  afterAll(async () => {
    delete window.__VEMORA_ENDPOINTS__;
    await ctx.server.close();
  });
  return ctx;
}

// A picked file of the project folder; written to disk unless `content` is null.
export function projectFile(dir: string, path: string, content: string | null): ProjectDirFile {
  const absolute = join(dir, path.replaceAll("/", "_"));
  if (content !== null) writeFileSync(absolute, content);
  return {
    id: `file-${path}`,
    project_dir_id: "dir-1",
    path,
    absolute_path: absolute,
    name: path.split("/").pop()!,
    ext: "md",
    is_dir: false,
    size_bytes: null,
    last_modified: "2025-01-01 00:00:00",
  };
}

// The chat input sets the flag before it sends.
export function startSending(chatId: string): void {
  uiActions.setIsSending(chatId, true);
}

export const isSendingNow = (chatId: string) => useUiStore.getState().isSending[chatId] ?? false;

export async function turnEnded(chatId: string): Promise<void> {
  await vi.waitFor(() => expect(isSendingNow(chatId)).toBe(false), { timeout: 5000, interval: 5 });
}

export const threadMessages = (threadId: string): Message[] =>
  Object.values(useDataStore.getState().messages).filter((message) => message.thread_id === threadId && !message.deleted_at);

export async function storedContents(threadId: string): Promise<[string, string][]> {
  const rows = await withDb((db) =>
    db.select("SELECT role, content FROM messages WHERE thread_id = $1 ORDER BY id", [threadId]),
  );
  return rows.map((row) => [String(row.role), String(row.content)]);
}

export const toolRowsOf = (messageId: string) => useDataStore.getState().messageTools[messageId] ?? [];
