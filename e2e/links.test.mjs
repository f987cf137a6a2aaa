// The link rule: the view never leaves the app's page; web and contact
// addresses go to the system's default handler, which here is a recorder.
import assert from "node:assert/strict";
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";

import { By, CONDITION_WAIT_MS, located, makeProfile, root, seedWorkspaceWithKey, startApp } from "./harness.mjs";
import { Database, databasePath } from "./profile.mjs";

// Makes the recorder the profile's default handler of http and https.
function installRecorder(profile) {
  const log = path.join(profile.dir, "opened.txt");
  const recorder = path.join(profile.dir, "record-open");
  writeFileSync(recorder, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${log}'\n`);
  chmodSync(recorder, 0o755);
  const applications = path.join(profile.dataHome, "applications");
  mkdirSync(applications, { recursive: true });
  writeFileSync(path.join(applications, "vc-recorder.desktop"),
    `[Desktop Entry]\nType=Application\nName=Recorder\nExec=${recorder} %u\n` +
    "MimeType=x-scheme-handler/http;x-scheme-handler/https;\n");
  writeFileSync(path.join(profile.configHome, "mimeapps.list"),
    "[Default Applications]\nx-scheme-handler/http=vc-recorder.desktop\nx-scheme-handler/https=vc-recorder.desktop\n");
  return () => (existsSync(log) ? readFileSync(log, "utf8").split("\n").filter(Boolean) : []);
}

async function eventually(read, timeoutMs = CONDITION_WAIT_MS) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = read();
    if (value.length > 0 || Date.now() > deadline) return value;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

describe("links in the page", () => {
  const profile = makeProfile();
  const opened = installRecorder(profile);
  let app;
  before(async () => {
    app = await startApp({ profile });
    // Start-up has ended once onboarding shows (the profile has no key).
    await app.waitForText("Welcome to Vemora Chat");
  });
  after(async () => {
    await app.quit();
    profile.remove();
  });

  async function click(href, target) {
    await app.session.executeScript(
      `const a = document.createElement("a");
       a.id = "vc-link"; a.href = arguments[0]; a.textContent = "link";
       if (arguments[1]) a.target = arguments[1];
       a.style = "position:fixed;top:0;left:0;z-index:99999;font-size:40px";
       document.getElementById("vc-link")?.remove();
       // A modal dialog (onboarding, on a profile without keys) makes the
       // rest of the page inert, so the link goes into it when one is open.
       (document.querySelector('[role="dialog"]') ?? document.body).append(a);`,
      href,
      target,
    );
    await app.session.findElement({ id: "vc-link" }).click();
  }

  it("hands a plain web link to the system and stays on the page", async () => {
    await click("http://127.0.0.1:45678/plain", null);
    assert.deepEqual(await eventually(opened), ["http://127.0.0.1:45678/plain"]);
    assert.equal(await app.session.getCurrentUrl(), "app://localhost/");
  });

  it("hands a new-window web link to the system", async () => {
    await click("https://127.0.0.1:45678/blank", "_blank");
    const seen = await eventually(() => opened().filter((url) => url.endsWith("/blank")));
    assert.deepEqual(seen, ["https://127.0.0.1:45678/blank"]);
    assert.equal((await app.session.getAllWindowHandles()).length, 1);
  });

  // Each starts a navigation to a web address without the user's click; the
  // app's log line says it was refused, and the handler never runs. A frame
  // does not even get to start one: the page's content policy refuses it
  // first and reports so (a report this test clears, having caused it).
  const refusedInTheLog = (url) => app.stderr().includes(`not opening ${url} with the system`);
  const refusedByThePolicy = (url) =>
    app.session.executeScript(
      `const reports = window.__VEMORA_POLICY_VIOLATIONS__;
       const found = reports.some((report) => report.startsWith("frame-src refused " + arguments[0]));
       if (found) reports.length = 0;
       return found;`,
      new URL(url).origin,
    );
  const withoutClick = [
    ["a frame's address", "frame", refusedByThePolicy,
      `const frame = document.createElement("iframe"); frame.src = arguments[0]; document.body.append(frame);`],
    ["a script's navigation", "script", refusedInTheLog, "window.location.href = arguments[0];"],
    ["a script's click on a link", "synthetic", refusedInTheLog,
      `const a = document.createElement("a"); a.href = arguments[0]; document.body.append(a); a.click();`],
    // The link-click script leaves such a click alone (a listener after it
    // sees the click not taken), and the view opens no window for it.
    ["a script's click on a new-window link", "synthetic-blank", (_url, taken) => taken === false,
      `const a = document.createElement("a"); a.href = arguments[0]; a.target = "_blank";
       document.body.append(a);
       let taken = null;
       window.addEventListener("click", (event) => (taken = event.defaultPrevented), {once: true});
       a.click();
       return taken;`],
  ];
  for (const [what, name, refused, script] of withoutClick) {
    it(`starts nothing for ${what}`, async () => {
      const url = `http://127.0.0.1:45678/${name}`;
      const returned = await app.session.executeScript(script, url);
      await app.session.wait(() => refused(url, returned), CONDITION_WAIT_MS, `no refusal of ${url}`);
      assert.ok(!opened().includes(url), `${url} was opened`);
      assert.equal(await app.session.getCurrentUrl(), "app://localhost/");
    });
  }

  it("ignores a link of any other scheme", async () => {
    await click("ftp://127.0.0.1:45678/file", null);
    await new Promise((resolve) => setTimeout(resolve, 300));
    assert.ok(!opened().some((url) => url.startsWith("ftp:")));
    assert.equal(await app.session.getCurrentUrl(), "app://localhost/");
  });
});

// A stored reply with links of every kind, in the thread the first start seeds.
const replyThreadId = "0195e826-98e2-7e9f-9056-1f0ae8fae403";
const replyLinks = [
  ["a relative path", "the readme", "README.md"],
  ["a path from the root", "home", "/"],
  ["a query of the page", "again", "?tab=1"],
  ["a refused scheme", "run it", "javascript:alert(1)"],
];
const replyText = [
  ...replyLinks.map(([, label, target]) => `[${label}](${target})`),
  "[the site](https://127.0.0.1:45678/reply)",
].join(" and ");

function seedReply(profile) {
  const db = new Database(databasePath(profile), { fileMustExist: true });
  try {
    const at = new Date().toISOString();
    db.prepare("INSERT INTO messages (id, thread_id, star, content, role, created_at, updated_at) VALUES (?, ?, 'false', ?, 'assistant', ?, ?)")
      .run("0195e826-98e2-7e9f-9056-00000000000a", replyThreadId, replyText, at, at);
  } finally {
    db.close();
  }
}

describe("links in a reply", () => {
  const profile = makeProfile();
  const opened = installRecorder(profile);
  const key = "sk-e2e-reply-links-73b1";
  let app;
  before(async () => {
    await seedWorkspaceWithKey(profile, key);
    seedReply(profile);
    app = await startApp({ profile });
  });
  after(async () => {
    // The keyring outlives the profile.
    await app?.invoke("plugin:credentials|set", { provider: "openai", key: "" }).catch(() => {});
    await app?.quit();
    profile.remove();
  });

  const replyLink = (label) =>
    app.session.wait(located(By.xpath(`//*[@data-role="assistant"]//a[normalize-space()=${JSON.stringify(label)}]`)), CONDITION_WAIT_MS);

  // A mark on the page's window tells whether the page was loaded anew.
  for (const [kind, label] of replyLinks) {
    it(`keeps the page when a link to ${kind} is clicked`, async () => {
      const link = await replyLink(label);
      await app.session.executeScript("window.vcSamePage = true;");
      await link.click();
      await app.session.executeAsyncScript(
        `const done = arguments[arguments.length - 1]; setTimeout(() => requestAnimationFrame(() => done()), 300);`,
      );
      assert.equal(await app.session.getCurrentUrl(), "app://localhost/");
      assert.equal(await app.session.executeScript("return window.vcSamePage === true;"), true);
      assert.ok(await replyLink(label));
    });
  }

  it("still hands a web link of a reply to the system", async () => {
    await (await replyLink("the site")).click();
    assert.deepEqual(await eventually(opened), ["https://127.0.0.1:45678/reply"]);
    assert.equal(await app.session.getCurrentUrl(), "app://localhost/");
  });
});
