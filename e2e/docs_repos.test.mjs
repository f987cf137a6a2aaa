// Documentation repositories in the real app: a URL the host cannot reach is
// refused with the host's text, a tiny repository served by a local git
// daemon is cloned and indexed until its row shows "Ready", the same URL
// again is refused, and deleting it takes the row, the clone and the index
// away; a repository deleted while its clone is held up stays deleted; a
// clone cut short by a kill of the app shows "Error" after the next start and
// then runs again to "ready"; in a small window every row of a long list can
// be scrolled to and deleted, and a long refusal leaves the buttons in reach.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { randomBytes } from "node:crypto";
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import net from "node:net";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, describe, it } from "node:test";

import {
  By,
  CONDITION_WAIT_MS,
  artifacts,
  button,
  freePort,
  located,
  makeProfile,
  seedWorkspaceWithKey,
  startApp,
  until,
  waitForPort,
} from "./harness.mjs";
import { Database, databasePath } from "./profile.mjs";

const key = "sk-e2e-docs-repos-5c21";
const git = (cwd, ...args) =>
  execFileSync("/usr/bin/git", ["-c", "user.name=Tester", "-c", "user.email=tester@localhost", "-c", "commit.gpgsign=false", ...args], {
    cwd,
    stdio: "ignore",
  });

// One commit with a guide under docs/, the directory the test indexes.
function makeSourceRepo(dir) {
  mkdirSync(path.join(dir, "docs"), { recursive: true });
  writeFileSync(path.join(dir, "README.md"), "# Read me\n");
  writeFileSync(path.join(dir, "docs", "guide.md"), "# Guide\n\nHow to configure the frobnicator.\n");
  git(dir, "-c", "init.defaultBranch=main", "init", "-q");
  git(dir, "add", "-A");
  git(dir, "commit", "-q", "-m", "first");
}

// The daemon binary itself rather than "git daemon", whose child would
// outlive a killed parent.
async function startGitDaemon(served) {
  const port = await freePort();
  const daemonPath = path.join(execFileSync("/usr/bin/git", ["--exec-path"]).toString().trim(), "git-daemon");
  const child = spawn(
    daemonPath,
    ["--reuseaddr", "--export-all", "--listen=127.0.0.1", `--port=${port}`, `--base-path=${served}`, served],
    { stdio: "ignore" },
  );
  await waitForPort(port, Date.now() + 10_000);
  return { port, url: (repo) => `git://127.0.0.1:${port}/${repo}`, stop: () => child.kill() };
}

// Passes the first two connections (the dialog's URL check and the add's)
// straight to the daemon and holds every later one (the clone) until
// released.
async function startHeldClones(daemonPort) {
  const held = [];
  let passed = 0;
  let open = false;
  const pipe = (socket) => {
    const upstream = net.connect(daemonPort, "127.0.0.1");
    socket.pipe(upstream).pipe(socket);
    socket.on("error", () => upstream.destroy());
    upstream.on("error", () => socket.destroy());
  };
  const server = net.createServer((socket) => {
    if (open || passed++ < 2) pipe(socket);
    else held.push(socket);
  });
  const port = await freePort();
  await new Promise((resolve) => server.listen(port, "127.0.0.1", resolve));
  return {
    url: (repo) => `git://127.0.0.1:${port}/${repo}`,
    release: () => {
      open = true;
      held.splice(0).forEach(pipe);
    },
    stop: () => server.close(),
  };
}

// Passes every connection to the daemon, but of what the daemon sends on
// each only the first `limit` bytes until released: a clone of a larger pack
// stops halfway, its folder half written. `stalled` settles once one has.
async function startStalledClones(daemonPort, limit) {
  let open = false;
  let reached = () => {};
  const stalled = new Promise((resolve) => (reached = resolve));
  const held = [];
  const server = net.createServer((socket) => {
    const upstream = net.connect(daemonPort, "127.0.0.1");
    socket.pipe(upstream);
    let sent = 0;
    const kept = [];
    upstream.on("data", (chunk) => {
      if (open) return socket.write(chunk);
      const room = Math.max(0, limit - sent);
      if (room > 0) socket.write(chunk.subarray(0, room));
      sent += Math.min(room, chunk.length);
      if (chunk.length > room) {
        kept.push(chunk.subarray(room));
        reached();
      }
    });
    held.push(() => kept.splice(0).forEach((chunk) => socket.write(chunk)));
    upstream.on("end", () => (open ? socket.end() : held.push(() => socket.end())));
    socket.on("error", () => upstream.destroy());
    upstream.on("error", () => socket.destroy());
  });
  const port = await freePort();
  await new Promise((resolve) => server.listen(port, "127.0.0.1", resolve));
  return {
    url: (repo) => `git://127.0.0.1:${port}/${repo}`,
    stalled,
    release: () => {
      open = true;
      held.splice(0).forEach((flush) => flush());
    },
    stop: () => server.close(),
  };
}

function repoRows(profile) {
  const db = new Database(databasePath(profile), { readonly: true, fileMustExist: true });
  try {
    return db.prepare("SELECT id, url, dir, status, error_message, last_indexed_at FROM docs_repos").all();
  } finally {
    db.close();
  }
}

describe("documentation repositories", () => {
  let work;
  let daemon;
  let heldClones;
  let stalledClones;
  before(async () => {
    work = mkdtempSync(path.join(tmpdir(), "vc-e2e-docs-"));
    makeSourceRepo(path.join(work, "served", "docs.git"));
    makeSourceRepo(path.join(work, "served", "guides.git"));
    // Incompressible, so that its pack stays larger than what the stalled
    // clone lets through.
    const large = path.join(work, "served", "large.git");
    makeSourceRepo(large);
    writeFileSync(path.join(large, "blob.bin"), randomBytes(4 * 1024 * 1024));
    git(large, "add", "-A");
    git(large, "commit", "-q", "-m", "blob");
    daemon = await startGitDaemon(path.join(work, "served"));
    heldClones = await startHeldClones(daemon.port);
    stalledClones = await startStalledClones(daemon.port, 512 * 1024);
  });
  after(() => {
    heldClones?.release();
    heldClones?.stop();
    stalledClones?.release();
    stalledClones?.stop();
    daemon?.stop();
    rmSync(work, { recursive: true, force: true });
  });

  // The toasts quote the name in double quotes, which XPath 1.0 cannot escape.
  const waitForQuoted = (app, text) =>
    app.session.wait(located(By.xpath(`//*[normalize-space(text())='${text}']`)), CONDITION_WAIT_MS);
  const rowOf = (dir) => By.xpath(`//*[contains(@class, "border")][./div/div[normalize-space(text())=${JSON.stringify(dir)}]]`);

  it("refuses an unreachable URL, indexes a served repository to Ready and deletes it", async () => {
    const app = await startApp();
    const { session, profile } = app;
    try {
      // A stored key keeps onboarding closed once the page loads again.
      await app.waitForText("Welcome to Vemora Chat");
      await app.invoke("plugin:credentials|set", { provider: "openai", key });
      await session.navigate().refresh();
      await (await session.wait(located(By.css('button[title="Manage Docs Repositories"]')), CONDITION_WAIT_MS)).click();
      await app.waitForText("Manage Documentation Repositories");
      await app.waitUntilSettled('[role="dialog"]');
      await app.waitForText("No repositories added yet.");

      // Nothing listens on port 9: the host's own text shows in the form,
      // inside the dialog even when the URL is longer than a line.
      await session.findElement(By.css("#repo-name")).sendKeys("docs");
      for (const unreachable of ["git://127.0.0.1:9/docs.git", `git://127.0.0.1:9/${"deepfolder".repeat(16)}/docs.git`]) {
        await session.findElement(By.css("#repo-url")).clear();
        await session.findElement(By.css("#repo-url")).sendKeys(unreachable);
        await session.findElement(button("Add Repository")).click();
        const refusal = await session.wait(
          located(By.xpath(`//*[starts-with(normalize-space(text()), "Failed to validate repository '${unreachable}'. Reason: ")]`)),
          CONDITION_WAIT_MS,
        );
        assert.match(await refusal.getAttribute("textContent"), /Connection refused; class=Os \(2\)$/);
        const fit = await session.executeScript(
          `const line = arguments[0].getBoundingClientRect();
           const dialog = arguments[0].closest('[role="dialog"]').getBoundingClientRect();
           return { inside: line.left >= dialog.left && line.right <= dialog.right, overflows: arguments[0].scrollWidth > arguments[0].clientWidth };`,
          refusal,
        );
        assert.deepEqual(fit, { inside: true, overflows: false }, unreachable);
      }
      assert.deepEqual(repoRows(profile), []);

      const url = daemon.url("docs.git");
      await session.findElement(By.css("#repo-url")).clear();
      await session.findElement(By.css("#repo-url")).sendKeys(url);
      await session.findElement(button("Add Repository")).click();
      await waitForQuoted(app, 'Repository "docs" added. Indexing...');
      const row = await session.wait(located(rowOf("docs")), CONDITION_WAIT_MS);
      await session.wait(until.elementTextContains(row, "Ready"), CONDITION_WAIT_MS);
      await app.waitForText("docs indexed successfully");
      mkdirSync(artifacts, { recursive: true });
      // Two animation frames let the page paint the badge's change first.
      await session.executeAsyncScript(
        `const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => done()));`,
      );
      writeFileSync(path.join(artifacts, "docs_repos-ready.png"), await session.takeScreenshot(), "base64");

      const [stored] = repoRows(profile);
      assert.deepEqual({ ...stored, last_indexed_at: typeof stored.last_indexed_at }, {
        id: stored.id,
        url,
        dir: "docs",
        status: "ready",
        error_message: null,
        last_indexed_at: "string",
      });
      const appData = path.join(profile.dataHome, "com.vemora.chat");
      const clone = path.join(appData, "docs_repos", stored.id);
      const index = path.join(appData, "docs_indices", stored.id);
      assert.ok(existsSync(path.join(clone, "docs", "guide.md")));
      assert.ok(existsSync(index));
      const search = await app.invoke("search_repository_content", { repoId: stored.id, query: "frobnicator" });
      assert.equal(search.ok, true, JSON.stringify(search));
      assert.deepEqual(search.value.map((hit) => hit.title), ["Guide"]);

      // The same URL again is refused by the stored one and adds no row.
      await session.findElement(By.css("#repo-url")).sendKeys(url);
      await session.findElement(By.css("#repo-name")).sendKeys("docs");
      await session.findElement(button("Add Repository")).click();
      await app.waitForText("An unexpected error occurred.");
      await app.waitForText("Failed to add repository.");
      assert.equal(repoRows(profile).length, 1);
      assert.equal((await session.findElements(rowOf("docs"))).length, 1);

      await row.findElement(By.css('button[title="Delete docs"]')).click();
      await waitForQuoted(app, 'Repository "docs" deleted.');
      await app.waitForText("No repositories added yet.");
      assert.deepEqual(repoRows(profile), []);
      await session.wait(() => !existsSync(clone) && !existsSync(index), CONDITION_WAIT_MS);

      // A clone still running keeps its row "Indexing" across closing and
      // reopening the dialog; deleting it takes the row for good, and the
      // clone's later outcome only shows its toast.
      // The refused duplicate left both fields as typed.
      await session.findElement(By.css("#repo-url")).clear();
      await session.findElement(By.css("#repo-url")).sendKeys(heldClones.url("guides.git"));
      await session.findElement(button("Add Repository")).click();
      const cloning = await session.wait(located(rowOf("docs")), CONDITION_WAIT_MS);
      await session.wait(until.elementTextContains(cloning, "Indexing"), CONDITION_WAIT_MS);
      await session.findElement(button("Close")).click();
      await app.waitUntilGone(".dialog-overlay");
      await session.findElement(By.css('button[title="Manage Docs Repositories"]')).click();
      const reopened = await session.wait(located(rowOf("docs")), CONDITION_WAIT_MS);
      await app.waitUntilSettled('[role="dialog"]');
      await session.wait(until.elementTextContains(reopened, "Indexing"), CONDITION_WAIT_MS);
      await reopened.findElement(By.css('button[title="Delete guides"]')).click();
      await app.waitForText("No repositories added yet.");
      assert.deepEqual(repoRows(profile), []);
      heldClones.release();
      // The removal may pull the directory from under the clone, so either
      // outcome's toast may come.
      await session.wait(
        located(By.xpath(`//*[normalize-space(text())="guides indexed successfully" or starts-with(normalize-space(text()), "Idx Err guides: ")]`)),
        CONDITION_WAIT_MS,
      );
      assert.deepEqual(await session.findElements(rowOf("docs")), []);
      assert.deepEqual(repoRows(profile), []);
    } finally {
      await app.invoke("plugin:credentials|set", { provider: "openai", key: "" }).catch(() => {});
      await app.quit();
      profile.remove();
    }
  });

  it("ends a clone cut short by a kill as an error at the next start, and runs it again", async () => {
    const profile = makeProfile();
    await seedWorkspaceWithKey(profile, key);
    const url = stalledClones.url("large.git");
    const appData = path.join(profile.dataHome, "com.vemora.chat");
    let app = await startApp({ profile });
    try {
      await (await app.session.wait(located(By.css('button[title="Manage Docs Repositories"]')), CONDITION_WAIT_MS)).click();
      await app.waitForText("Manage Documentation Repositories");
      await app.waitUntilSettled('[role="dialog"]');
      await app.session.findElement(By.css("#repo-name")).sendKeys("docs");
      await app.session.findElement(By.css("#repo-url")).sendKeys(url);
      await app.session.findElement(button("Add Repository")).click();
      await stalledClones.stalled;
      await app.session.wait(() => repoRows(profile)[0]?.status === "Cloning", CONDITION_WAIT_MS, "the row never showed Cloning");
    } finally {
      await app.quit({ signal: "SIGKILL" });
    }
    const [killed] = repoRows(profile);
    assert.equal(killed.status, "Cloning");
    const clone = path.join(appData, "docs_repos", killed.id);
    assert.ok(existsSync(path.join(clone, ".git")), "the kill left no half-written clone");
    assert.ok(!existsSync(path.join(clone, "docs", "guide.md")), "the clone was not cut short");

    app = await startApp({ profile });
    try {
      assert.deepEqual(
        { ...repoRows(profile)[0], last_indexed_at: null },
        { id: killed.id, url, dir: "docs", status: "Error", last_indexed_at: null,
          error_message: "Interrupted: the app ended while this repository was being cloned or indexed. Delete it and add it again." },
      );
      await (await app.session.wait(located(By.css('button[title="Manage Docs Repositories"]')), CONDITION_WAIT_MS)).click();
      const row = await app.session.wait(located(rowOf("docs")), CONDITION_WAIT_MS);
      await app.session.wait(until.elementTextContains(row, "Error"), CONDITION_WAIT_MS);

      stalledClones.release();
      const again = await app.invoke("clone_and_index_repository", { repoId: killed.id, url, dir: "docs" });
      assert.equal(again.ok, true, JSON.stringify(again));
      const [stored] = repoRows(profile);
      assert.equal(stored.status, "ready");
      assert.equal(stored.error_message, null);
      assert.ok(existsSync(path.join(clone, "docs", "guide.md")));
      const search = await app.invoke("search_repository_content", { repoId: killed.id, query: "frobnicator" });
      assert.deepEqual(search.value?.map((hit) => hit.title), ["Guide"], JSON.stringify(search));
    } finally {
      await app.invoke("plugin:credentials|set", { provider: "openai", key: "" }).catch(() => {});
      await app.quit();
      profile.remove();
    }
  });

  it("keeps every row and button within reach in a small window", async () => {
    const profile = makeProfile();
    await seedWorkspaceWithKey(profile, key);
    const count = 20;
    const db = new Database(databasePath(profile), { fileMustExist: true });
    try {
      const insert = db.prepare(
        "INSERT INTO docs_repos (id, url, dir, status, created_at) VALUES (?, ?, ?, 'ready', datetime('now'))",
      );
      for (let i = 0; i < count; i++)
        insert.run(`repo-${i}`, `https://git.example.com/${"organisation".repeat(8)}/handbook-${i}.git`, `${"content/".repeat(12)}docs-${i}`);
    } finally {
      db.close();
    }
    const app = await startApp({ profile });
    const { session } = app;
    try {
      const small = await session.manage().window().setRect({ width: 800, height: 600 });
      // The page learns of its window's new size a moment later (seconds on
      // a loaded machine): a click reckoned before then aims at the old layout.
      await session.wait(
        () => session.executeScript("return outerWidth === arguments[0] && outerHeight === arguments[1];", small.width, small.height),
        CONDITION_WAIT_MS,
        `the page never saw its window at ${small.width}x${small.height}`,
      );
      await (await session.wait(located(By.css('button[title="Manage Docs Repositories"]')), CONDITION_WAIT_MS)).click();
      await app.waitForText("Manage Documentation Repositories");
      await app.waitUntilSettled('[role="dialog"]');
      await session.wait(located(By.css('button[title="Delete handbook-0"]')), CONDITION_WAIT_MS);
      // The row at the list's end, whichever repository the list puts there.
      const trash = await session.findElement(By.xpath('(//*[@role="dialog"]//button[starts-with(@title, "Delete ")])[last()]'));
      const last = (await trash.getAttribute("title")).slice("Delete ".length);
      // Where the list shows its rows, and whether the button is among them.
      const place = () =>
        session.executeScript(
          `const list = arguments[0].closest('[role="dialog"] .flex-1');
           const shown = list.getBoundingClientRect();
           const button = arguments[0].getBoundingClientRect();
           return { x: Math.round(shown.left + shown.width / 2), y: Math.round(shown.top + shown.height / 2),
                    shown: button.top >= shown.top && button.bottom <= shown.bottom && shown.bottom <= innerHeight,
                    button: { x: Math.round(button.left + button.width / 2), y: Math.round(button.top + button.height / 2) } };`,
          trash,
        );
      const before = await place();
      assert.equal(before.shown, false, "the list is not longer than the window: nothing to scroll to");
      // The mouse wheel over the list, as a user would turn it.
      await session.actions().scroll(before.x, before.y, 0, 100_000).perform();
      await session.wait(async () => (await place()).shown, CONDITION_WAIT_MS, `the last row's delete button cannot be scrolled to`);
      const { button: at } = await place();
      await session.actions().move({ x: at.x, y: at.y }).click().perform();
      await waitForQuoted(app, `Repository "${last}" deleted.`);
      const left = repoRows(profile).map((row) => row.url);
      assert.equal(left.length, count - 1);
      assert.ok(!left.some((url) => url.endsWith(`/${last}.git`)), `${last} is still stored`);

      // A refusal quoting a URL several lines long keeps the form's buttons
      // and the dialog's own inside the dialog.
      const unreachable = `git://127.0.0.1:9/${"deepfolder".repeat(60)}/docs.git`;
      await session.findElement(By.css("#repo-url")).sendKeys(unreachable);
      await session.findElement(By.css("#repo-name")).sendKeys("docs");
      await session.findElement(button("Add Repository")).click();
      await session.wait(located(By.xpath(`//*[starts-with(normalize-space(text()), "Failed to validate repository '${unreachable}'")]`)), CONDITION_WAIT_MS);
      const outside = await session.executeScript(
        `const dialog = document.querySelector('[role="dialog"]').getBoundingClientRect();
         return arguments[0].filter((text) => {
           const box = [...document.querySelectorAll('[role="dialog"] button')].find((b) => b.textContent.trim() === text).getBoundingClientRect();
           return box.top < dialog.top || box.bottom > dialog.bottom || dialog.bottom > innerHeight;
         });`,
        ["Add Repository", "Close"],
      );
      assert.deepEqual(outside, [], "buttons pushed out of the dialog");
    } finally {
      await app.invoke("plugin:credentials|set", { provider: "openai", key: "" }).catch(() => {});
      await app.quit();
      profile.remove();
    }
  });
});
