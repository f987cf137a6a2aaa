// The page's web process can end under the app (crash, memory, killed); the
// host lives on and shows the workspace again in a new one.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";

import { CONDITION_WAIT_MS, descendantsNamed, startApp } from "./harness.mjs";

async function waitFor(condition, what, timeoutMs = CONDITION_WAIT_MS) {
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
    await app.quit({ signal: "SIGTERM" });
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
