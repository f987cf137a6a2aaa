// The page's content policy in the real window: the app scheme sends it with
// the page, and a script that is not one of the app's own files never runs,
// whether written into the page, loaded from elsewhere or made by eval. Each
// refusal is reported by the page as it would be if a view broke the policy,
// which fails every end-to-end file (the harness reads the reports). Under
// the policy, each provider's library streams a reply that the Markdown
// renderer and the lazily loaded highlighter show.
import assert from "node:assert/strict";
import http from "node:http";
import { after, before, describe, it } from "node:test";

import { By, CONDITION_WAIT_MS, Key, located, makeProfile, startApp } from "./harness.mjs";
import {
  anthropicMessage,
  anthropicStream,
  geminiChunk,
  geminiStream,
  isCompletion,
  openaiEvents,
  openaiFinish,
  openaiText,
  startProviderServer,
} from "./provider_server_node.mjs";

describe("content policy", () => {
  let app;
  let server;
  const requested = [];
  before(async () => {
    server = http.createServer((request, response) => {
      requested.push(request.url);
      response.writeHead(200, { "Content-Type": "text/javascript" });
      response.end("window.vcRemote = true;");
    });
    await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
    app = await startApp();
    await app.waitUntilReady();
  });
  after(async () => {
    await app?.quit();
    app?.profile.remove();
    server?.close();
  });

  it("comes with the app's page as a response header", async () => {
    const policy = await app.session.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       fetch("/").then((response) => done(response.headers.get("content-security-policy")), (error) => done(String(error)));`,
    );
    for (const directive of ["script-src 'self'", "frame-src 'none'", "object-src 'none'", "base-uri 'none'", "form-action 'none'"])
      assert.ok(policy.split(/;\s*/).includes(directive), `${directive} missing from ${policy}`);
  });

  it("refuses an inline script, a remote script and eval, and the page reports each", async () => {
    const remote = `http://127.0.0.1:${server.address().port}/injected.js`;
    const seen = await app.session.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       const inline = document.createElement("script");
       inline.textContent = "window.vcInline = true;";
       document.head.append(inline);
       const loaded = document.createElement("script");
       loaded.src = arguments[0];
       document.head.append(loaded);
       let evaluated;
       try {
         evaluated = eval("'evaluated'");
       } catch (error) {
         evaluated = error.name;
       }
       const reports = window.__VEMORA_POLICY_VIOLATIONS__;
       const waitForReports = () => {
         if (reports.length >= 3 || Date.now() > deadline) {
           done({inline: window.vcInline ?? null, remote: window.vcRemote ?? null, evaluated, reports: [...reports]});
           // Refusals this test made on purpose are not the views' doing.
           reports.length = 0;
         } else setTimeout(waitForReports, 20);
       };
       const deadline = Date.now() + arguments[1];
       waitForReports();`,
      remote,
      CONDITION_WAIT_MS,
    );
    assert.equal(seen.inline, null);
    assert.equal(seen.remote, null);
    assert.equal(seen.evaluated, "EvalError");
    assert.equal(seen.reports.length, 3, seen.reports.join("\n"));
    assert.ok(seen.reports.some((report) => report.startsWith("script-src-elem refused inline")), seen.reports.join("\n"));
    assert.ok(seen.reports.some((report) => report.startsWith(`script-src-elem refused ${remote}`)), seen.reports.join("\n"));
    assert.ok(seen.reports.some((report) => report.startsWith("script-src refused eval")), seen.reports.join("\n"));
    assert.deepEqual(requested, []);
    // The page itself still answers.
    assert.deepEqual(await app.invoke("plugin:sql|load", { db: "sqlite:vemora_chat.db" }), { ok: true, value: "sqlite:vemora_chat.db" });
  });
});

// Each provider's reply to one message, as its service streams it.
const replyText = (provider) => `From **${provider}**:\n\n\`\`\`js\nconst answer = 42;\n\`\`\`\n`;
const providers = [
  ["openai", "gpt-4o-mini", isCompletion,
    (text) => openaiEvents([...text.match(/[^]{1,12}/g).map(openaiText), openaiFinish("stop")])],
  ["anthropic", "claude-3-5-haiku", (request) => request.method === "POST" && request.path.startsWith("/v1/messages"),
    (text) => anthropicStream(anthropicMessage([{ text: text.match(/[^]{1,12}/g) }], "end_turn"))],
  ["gemini", "gemini-2.0-flash", (request) => request.method === "POST" && request.path.includes(":streamGenerateContent"),
    (text) => geminiStream([geminiChunk([{ text }], "STOP")])],
];

describe("views under the content policy", () => {
  const profile = makeProfile();
  let server;
  let app;
  before(async () => {
    server = await startProviderServer();
    const env = {
      VEMORA_OPENAI_BASE_URL: server.baseUrl,
      VEMORA_ANTHROPIC_BASE_URL: server.baseUrl,
      VEMORA_GEMINI_BASE_URL: server.baseUrl,
    };
    const first = await startApp({ profile, env });
    try {
      await first.waitForText("Welcome to Vemora Chat");
      for (const [provider] of providers) {
        const stored = await first.invoke("plugin:credentials|set", { provider, key: `sk-e2e-policy-${provider}` });
        assert.notEqual(stored?.ok, false, stored?.error);
      }
    } finally {
      await first.quit();
    }
    app = await startApp({ profile, env });
    await app.waitUntilReady();
  });
  after(async () => {
    // The keyring outlives the profile.
    for (const [provider] of providers)
      await app?.invoke("plugin:credentials|set", { provider, key: "" }).catch(() => {});
    await app?.quit();
    await server?.close();
    profile.remove();
  });

  for (const [provider, model, match, body] of providers) {
    it(`shows ${provider}'s streamed reply as Markdown with highlighted code`, async () => {
      const { session } = app;
      await (await session.wait(located(By.css("button.rounded-full.bg-primary\\/10")), CONDITION_WAIT_MS)).click();
      await app.waitForText("Select AI Model");
      const choice = By.xpath(`//*[@role="dialog"]//button[.//*[normalize-space(text())=${JSON.stringify(model)}]]`);
      await (await session.wait(located(choice), CONDITION_WAIT_MS)).click();
      await app.waitUntilGone(".dialog-overlay");
      server.reply({ match, body: body(replyText(provider)) });
      await session.findElement(By.css('textarea[placeholder="Type your message here..."]')).sendKeys(`Code from ${provider}`, Key.ENTER);
      const reply = `//*[@data-role="assistant"][.//strong[normalize-space()=${JSON.stringify(provider)}]]`;
      await session.wait(located(By.xpath(`${reply}//code//*[contains(@class, "token")]`)), CONDITION_WAIT_MS);
      assert.match(await session.findElement(By.xpath(reply)).getText(), /const answer = 42;/);
      assert.ok(server.requests.some(match), `no request reached the ${provider} server`);
    });
  }
});
