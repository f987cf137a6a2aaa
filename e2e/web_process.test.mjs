// The page's web process can end under the app (crash, memory, killed); the
// host lives on and shows the workspace again in a new one.
import assert from "node:assert/strict";
import { readFileSync, readdirSync } from "node:fs";
import { after, before, describe, it } from "node:test";

import { startApp } from "./harness.mjs";

// Processes below `pid` (the sandbox puts the web process under bubblewrap)
// whose command name starts with `name`.
function descendantsNamed(pid, name) {
  const parents = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const comm = stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")"));
      const parent = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      parents.set(Number(entry), { parent, comm });
    } catch {
      // The process ended while the table was read.
    }
  }
  const below = (candidate) => {
    for (let at = parents.get(candidate)?.parent; at; at = parents.get(at)?.parent) if (at === pid) return true;
    return false;
  };
  return [...parents].filter(([candidate, { comm }]) => comm.startsWith(name) && below(candidate)).map(([p]) => p);
}

async function waitFor(condition, what, timeoutMs = 30_000) {
  const deadline = Date.now() + timeoutMs;
  while (!condition()) {
    if (Date.now() > deadline) throw new Error(`not seen within ${timeoutMs / 1000} s: ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

const webProcesses = (app) => descendantsNamed(app.pid(), "WebKitWebProces");

describe("web process ending", () => {
  let app;
  before(async () => {
    app = await startApp();
    await app.waitUntilReady();
  });
  after(async () => {
    await app.quit({ pageLost: true });
    app.profile.remove();
  });

  it("shows the workspace again after its web process is killed, and the host keeps answering", async () => {
    await app.waitForText("Welcome to Vemora Chat");
    const [killed] = webProcesses(app);
    assert.ok(killed, "no web process below the app");
    process.kill(killed, "SIGKILL");

    // The driver drops the session of a page whose process ended, so what
    // the new page does is read from the host's side: a new web process, and
    // the workspace's start-up queries asked and answered once more.
    const lastStartupQuery = "SELECT * FROM docs_repos ORDER BY id DESC; rows affected: 0, rows returned: 0";
    const afterLoss = () => {
      const log = app.stderr();
      const at = log.search(/\[error\] the page's web process ended \(crashed\); loading the page again/);
      return at < 0 ? null : log.slice(at);
    };
    await waitFor(() => webProcesses(app).some((pid) => pid !== killed), "a new web process");
    await waitFor(() => afterLoss()?.includes(lastStartupQuery), "the workspace loaded again");
    assert.equal(process.kill(app.pid(), 0), true);
  });
});
