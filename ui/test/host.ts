// A stand-in for the native host behind the page's invoke channel. Importing
// this module installs it as window.webkit.messageHandlers.invoke, so it must
// be imported before any module that calls the host while it loads.
//
//   import { host, useSqlFile } from "../test/host";
//   beforeEach(() => useSqlFile());          // a fresh SQLite file per test
//   host.credentials.set("openai", "sk-…");  // the OS keyring's entries
//
// Messages cross it as JSON, as they cross the real channel. SQL goes to a real
// SQLite file (SqlBridge); the credential store is a map, the part of the
// keyring the page can observe.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { SqlBridge, type SqlBridgeArgs } from "./sqlBridge";

type Handler = (args: Record<string, unknown>) => unknown;

interface Message {
  cmd: string;
  args?: Record<string, unknown>;
}

export const host = {
  sql: null as SqlBridge | null,
  credentials: new Map<string, string>(),
  // Commands answered differently for one test, by command name.
  overrides: new Map<string, Handler>(),
  calls: [] as Message[],
};

function serve({ cmd, args = {} }: Message): unknown {
  const override = host.overrides.get(cmd);
  if (override) return override(args);
  if (cmd.startsWith("plugin:sql|")) {
    if (!host.sql) throw new Error("no database file for this test");
    return host.sql.handle(cmd, args as SqlBridgeArgs);
  }
  if (cmd === "plugin:credentials|get") return host.credentials.get(String(args.provider)) ?? null;
  if (cmd === "plugin:credentials|set") {
    const key = String(args.key);
    if (key === "") host.credentials.delete(String(args.provider));
    else host.credentials.set(String(args.provider), key);
    return null;
  }
  throw new Error(`Unknown command: ${cmd}`);
}

async function postMessage(raw: unknown) {
  const message = JSON.parse(JSON.stringify(raw)) as Message;
  host.calls.push(message);
  // Answers arrive asynchronously, as the host's do.
  await Promise.resolve();
  try {
    return { ok: true, value: JSON.parse(JSON.stringify(serve(message) ?? null)) };
  } catch (error) {
    return { ok: false, error: error instanceof Error ? error.message : String(error) };
  }
}

window.webkit = { messageHandlers: { invoke: { postMessage } } };

let tempDirs: string[] = [];

// Gives the test a fresh database file with the schema applied.
export function useSqlFile(): string {
  host.sql?.closeAll();
  const dir = mkdtempSync(join(tmpdir(), "vemora-ui-"));
  tempDirs.push(dir);
  const file = join(dir, "vemora_chat.db");
  host.sql = new SqlBridge(file, ["sqlite:vemora_chat.db"]);
  return file;
}

export function resetHost(): void {
  host.sql?.closeAll();
  host.sql = null;
  host.credentials.clear();
  host.overrides.clear();
  host.calls = [];
  for (const dir of tempDirs) rmSync(dir, { recursive: true, force: true });
  tempDirs = [];
}
