// A stand-in for the native host behind the page's invoke channel. Importing
// this module installs it as window.__VEMORA_INVOKE__, so it must be imported
// before any module that calls the host while it loads.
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

// A handler may answer later, through a promise, as a long-running command
// does.
type Handler = (args: Record<string, unknown>) => unknown;

interface Message {
  cmd: string;
  args?: Record<string, unknown>;
}

interface TestHost {
  sql: SqlBridge | null;
  credentials: Map<string, string>;
  // Commands answered differently for one test, by command name.
  overrides: Map<string, Handler>;
  calls: Message[];
  tempDirs: string[];
}

// One host per test file, also when a test reloads the modules
// (vi.resetModules) to see a store created afresh.
const global = globalThis as { vemoraTestHost?: TestHost };
export const host: TestHost = (global.vemoraTestHost ??= {
  sql: null,
  credentials: new Map(),
  overrides: new Map(),
  calls: [],
  tempDirs: [],
});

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
    return JSON.parse(JSON.stringify({ ok: true, value: (await serve(message)) ?? null }));
  } catch (error) {
    // Anything else thrown stands for the host's error value as it is, text
    // or none.
    return JSON.parse(JSON.stringify({ ok: false, error: error instanceof Error ? error.message : error }));
  }
}

// The page takes the channel off the window; this one stays for the modules
// a test loads afresh (vi.resetModules).
if (!("__VEMORA_INVOKE__" in window))
  Object.defineProperty(window, "__VEMORA_INVOKE__", { value: postMessage, configurable: false });

// Gives the test a fresh database file with the schema applied, in a
// throw-away folder or in `dir` (a small disk of the test's own).
export function useSqlFile(dir?: string): string {
  host.sql?.closeAll();
  if (!dir) {
    dir = mkdtempSync(join(tmpdir(), "vemora-ui-"));
    host.tempDirs.push(dir);
  }
  const file = join(dir, "vemora_chat.db");
  host.sql = new SqlBridge(file, { preload: ["sqlite:vemora_chat.db"] });
  return file;
}

export function resetHost(): void {
  host.sql?.closeAll();
  host.sql = null;
  host.credentials.clear();
  host.overrides.clear();
  host.calls = [];
  for (const dir of host.tempDirs) rmSync(dir, { recursive: true, force: true });
  host.tempDirs = [];
}
