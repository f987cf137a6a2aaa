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

  // Each end follows the last one's recovery at once, well within the time
  // that makes them a run of ends: the page comes back every time, after a
  // wait that grows.
  it("shows the workspace again however many times its web process is killed close together", async () => {
    const lastStartupQuery = "SELECT * FROM docs_repos ORDER BY id DESC; rows affected: 0, rows returned: 0";
    const endLine = "[error] the page's web process ended (crashed); loading the page again";
    const afterEnd = (number) => {
      const log = app.stderr();
      let at = -1;
      for (let seen = 0; seen < number; seen++) {
        at = log.indexOf(endLine, at + 1);
        if (at < 0) return null;
      }
      return log.slice(at);
    };
    const endsBefore = app.stderr().split(endLine).length - 1;
    for (let kill = 1; kill <= 4; kill++) {
      const [killed] = webProcesses(app);
      assert.ok(killed, `no web process below the app before kill ${kill}`);
      process.kill(killed, "SIGKILL");
      await waitFor(() => afterEnd(endsBefore + kill)?.includes(lastStartupQuery), `the workspace loaded again after kill ${kill}`);
    }
    assert.match(afterEnd(endsBefore + 4), /^[^\n]*loading the page again in \d+ ms/);
    assert.equal(process.kill(app.pid(), 0), true);
  });
});
