// A real MCP server through the app: failed launches shown in the "MCP"
// dialog, then a working server added there, relaunched at the next start,
// its "echo" tool called by the model, then deleted.
// The keyring is shared by the whole test session, so this file takes its
// key back and the E2E files run one at a time.
import assert from "node:assert/strict";
import { readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";

import {
  By,
  CONDITION_WAIT_MS,
  Key,
  button,
  clickWhenStill,
  located,
  makeProfile,
  root,
  startApp,
} from "./harness.mjs";
import { isCompletion, openaiFinish, openaiStream, openaiText, openaiToolFragment, startProviderServer } from "./provider_server_node.mjs";

const everythingServer = path.join(root, "ui", "node_modules", "@modelcontextprotocol", "server-everything", "dist", "index.js");

const key = "sk-e2e-mcp-servers-5b21";

describe("MCP servers", () => {
  const profile = makeProfile();
  let server;
  let env;
  before(async () => {
    server = await startProviderServer();
    env = { VEMORA_OPENAI_BASE_URL: server.baseUrl };
  });
  after(async () => {
    await server?.close();
    profile.remove();
  });

  // The lines of the one server row: tool names, command line, error line,
  // then the badge. Read as text content, which the dialog's animation
  // cannot hide from the driver.
  const rowLines = (app) =>
    app.session.executeScript(
      `const row = document.querySelector("[data-server-id]");
       return row ? [...row.querySelectorAll("p, span")].map((line) => line.textContent.trim()) : [];`,
    );
  const waitForRowLine = (app, line) =>
    app.session.wait(async () => (await rowLines(app)).includes(line), CONDITION_WAIT_MS).catch(async (error) => {
      throw new Error(`${error.message}: row shows ${JSON.stringify(await rowLines(app))}`);
    });
  // Clicks a row's delete button and waits for the list to empty. Seen once
  // on a loaded machine: the click left the row in place without a word, so
  // a failed wait tells what the button was at the click and every toast
  // shown since.
  const deleteRow = async (app, script) => {
    const target = await app.session.executeScript(
      `window.__toastsSeen = [];
       new MutationObserver(() => {
         for (const toast of document.querySelectorAll("[data-sonner-toast]")) {
           const text = toast.textContent.trim();
           if (!window.__toastsSeen.includes(text)) window.__toastsSeen.push(text);
         }
       }).observe(document.body, { childList: true, subtree: true, characterData: true });
       const button = document.querySelector(\`button[title="Delete \${arguments[0]}"]\`);
       const box = button.getBoundingClientRect();
       const hit = document.elementFromPoint(box.x + box.width / 2, box.y + box.height / 2);
       return { disabled: button.disabled, box: [box.x, box.y, box.width, box.height], hitsButton: button.contains(hit) };`,
      script,
    );
    await clickWhenStill(app.session, await app.session.findElement(By.css(`button[title="Delete ${script}"]`)));
    await app.waitForText("No MCP servers added yet.").catch(async (error) => {
      const toasts = await app.session.executeScript("return window.__toastsSeen;");
      error.message += `\nthe delete button before the click: ${JSON.stringify(target)}\ntoasts since: ${JSON.stringify(toasts)}`;
      throw error;
    });
  };
  // Toast texts quote the script path, which an XPath literal cannot hold.
  const waitForPageText = (app, text) =>
    app.session.wait(
      async () => app.session.executeScript(`return document.body.textContent.includes(arguments[0]);`, text),
      CONDITION_WAIT_MS,
    );
  const openDialog = async (app) => {
    await (await app.session.wait(located(button("MCP")), CONDITION_WAIT_MS)).click();
    await app.waitForText("Manage MCP Servers");
    await app.waitUntilSettled('[role="dialog"]');
  };

  it("shows a failed launch, adds a server, relaunches it at the next start, runs its tool for the model and deletes it", async () => {
    // A stored key keeps onboarding closed and lets the chat send.
    const first = await startApp({ profile, env });
    try {
      await first.waitForText("Welcome to Vemora Chat");
      assert.deepEqual(await first.invoke("plugin:credentials|set", { provider: "openai", key }), { ok: true, value: null });
    } finally {
      await first.quit();
    }

    let clientId;
    const second = await startApp({ profile, env });
    try {
      const { session } = second;
      await openDialog(second);
      await second.waitForText("No MCP servers added yet.");
      // Servers that never finish the handshake: the row shows the host's
      // error, which tells how a server that ended went and what it wrote
      // last; deleting it leaves the list empty.
      const exitingScript = path.join(profile.dir, "exiting_server.js");
      writeFileSync(exitingScript, "process.exit(3);\n");
      const failedLaunches = [
        {
          what: "a script that does not exist",
          command: "/usr/bin/node",
          script: path.join(profile.dir, "missing_server.js"),
          reason: /^Error: "Connection closed: the server process exited with status 1 before the handshake was complete; its standard error ended with:\\n.*Error: Cannot find module '[^']*missing_server\.js'.*"$/,
        },
        {
          what: "a server that exits at once",
          command: "/usr/bin/node",
          script: exitingScript,
          reason: /^Error: "Connection closed: the server process exited with status 3 before the handshake was complete, writing nothing to its standard error"$/,
        },
        { what: "a command that does not exist", command: path.join(profile.dir, "no-such-command"), script: exitingScript, reason: /^Error: ".+: No such file or directory"$/ },
      ];
      for (const { what, command, script, reason } of failedLaunches) {
        await session.findElement(By.css("#mcp-command")).clear();
        await session.findElement(By.css("#mcp-command")).sendKeys(command);
        await session.findElement(By.css("#script-path")).sendKeys(script);
        await session.findElement(button("Add & Connect")).click();
        await waitForPageText(second, `Failed to connect to server "${script}".`);
        await waitForRowLine(second, "Error");
        const errorLine = (await rowLines(second)).find((line) => line.startsWith("Error: "));
        assert.match(errorLine ?? "", reason, what);
        await deleteRow(second, script);
      }
      await session.findElement(By.css("#mcp-command")).clear();
      await session.findElement(By.css("#mcp-command")).sendKeys("/usr/bin/node");

      await session.findElement(By.css("#script-path")).sendKeys(everythingServer);
      await session.findElement(button("Add & Connect")).click();
      await waitForPageText(second, `Successfully connected to server "${everythingServer}".`);
      await waitForRowLine(second, "Connected");
      const [names, commandLine] = await rowLines(second);
      assert.ok(names.split(", ").includes("echo") && names.split(", ").includes("get-sum"), names);
      assert.equal(commandLine, `/usr/bin/node ${everythingServer}`);
      clientId = await second.session.executeScript(`return document.querySelector("[data-server-id]").dataset.serverId;`);
      // As if its last launch had failed: the next start shows this status
      // until its relaunch ends, which makes the relaunch visible.
      await session.executeScript(`
        const stored = JSON.parse(localStorage.getItem("app-local-storage"));
        stored.state.mcpServers[0] = { ...stored.state.mcpServers[0], status: "error", errorMessage: "stale" };
        localStorage.setItem("app-local-storage", JSON.stringify(stored));`);
    } finally {
      await second.quit();
    }

    const third = await startApp({ profile, env });
    try {
      const { session } = third;
      // The relaunch registers the server on the host again and refills the
      // page's tool list: only then does a request offer its tools.
      await openDialog(third);
      await waitForRowLine(third, "Connected");
      assert.ok(!(await rowLines(third)).includes("Error: stale"));
      await session.findElement(button("Close")).click();
      await third.waitUntilGone(".dialog-overlay");

      server.reply(
        {
          match: isCompletion,
          body: openaiStream([
            openaiToolFragment(0, { id: "call_echo_1", name: "echo", arguments: "" }),
            openaiToolFragment(0, { arguments: '{"message":"from the model"}' }),
            openaiFinish("tool_calls"),
          ]),
        },
        { match: isCompletion, body: openaiStream([openaiText("The server echoed it."), openaiFinish("stop")]) },
      );
      const input = await session.wait(located(By.css('textarea[placeholder="Type your message here..."]')), CONDITION_WAIT_MS);
      await input.sendKeys("Echo something", Key.ENTER);
      await third.waitForText("The server echoed it.");
      await session.wait(located(By.css('[data-role="assistant"] [data-status="success"]')), CONDITION_WAIT_MS);
      const [offered, answered] = server.requests.filter(isCompletion).map((request) => request.json);
      assert.ok(offered.tools.some((tool) => tool.function.name === "echo"));
      const toolMessage = answered.messages.find((message) => message.role === "tool");
      assert.deepEqual(
        { id: toolMessage.tool_call_id, content: toolMessage.content },
        { id: "call_echo_1", content: "Echo: from the model" },
      );

      // Arguments nested deeper than any tool's schema goes: the web engine
      // takes seconds to hand such a message to the host, and past some tens
      // of thousands of levels it never does, or its process ends. The call
      // is refused at once, and the model is told why.
      const depth = 30_000;
      server.reply(
        {
          match: isCompletion,
          body: openaiStream([
            openaiToolFragment(0, { id: "call_deep_1", name: "echo", arguments: "" }),
            openaiToolFragment(0, { arguments: `{"message":"deep","nested":${'{"a":'.repeat(depth)}{}${"}".repeat(depth)}}` }),
            openaiFinish("tool_calls"),
          ]),
        },
        { match: isCompletion, body: openaiStream([openaiText("Too deep to echo."), openaiFinish("stop")]) },
      );
      await input.sendKeys("Echo something deep", Key.ENTER);
      await third.waitForText("Too deep to echo.", CONDITION_WAIT_MS);
      const refused = server.requests.filter(isCompletion).at(-1).json.messages.filter((message) => message.role === "tool").at(-1);
      assert.deepEqual(
        { id: refused.tool_call_id, content: refused.content },
        { id: "call_deep_1", content: "Error: Error invoking tool: The arguments of mcp_client_call_tool are nested more than 512 levels deep" },
      );

      // Deleting it removes the record and stops the server on the host.
      await openDialog(third);
      await session.findElement(By.css(`button[title="Delete ${everythingServer}"]`)).click();
      await waitForPageText(third, `Server "${everythingServer}" deleted.`);
      await third.waitForText("No MCP servers added yet.");
      const listed = await third.invoke("mcp_client_list_tools", { clientId });
      assert.deepEqual(listed, { ok: false, error: `MCP Client with ID '${clientId}' not found.` });
    } finally {
      await third.invoke("plugin:credentials|set", { provider: "openai", key: "" });
      await third.quit();
    }
  });
});

// How long the end of the app's children may take once the app has ended.
const SERVER_END_LIMIT_MS = 10_000;

// Gone, or a zombie left for its new parent to reap.
const hasEnded = (pid) => {
  let stat;
  try {
    stat = readFileSync(`/proc/${pid}/stat`, "utf8");
  } catch {
    return true;
  }
  return stat.slice(stat.lastIndexOf(")") + 2).startsWith("Z");
};

// Logout, Ctrl+C in a terminal and `kill` ask the app to end with a signal.
// A server started through a wrapper is the wrapper's child, not the app's,
// so only the app's orderly end stops it; this one also outlives the end of
// its input, as a server that does not watch it would.
describe("tool servers when the system asks the app to end", () => {
  const scriptedServer = path.join(root, "src", "platform", "mcp_client", "testdata", "scripted_server.py");
  for (const signal of ["SIGTERM", "SIGINT", "SIGHUP"]) {
    it(`ends a server started through a wrapper with the app on ${signal}`, async () => {
      const app = await startApp();
      const pidFile = path.join(app.profile.dir, "server.pid");
      let servers = [];
      try {
        await app.waitUntilReady();
        const launched = await app.invoke("mcp_client_launch", {
          clientId: "wrapped",
          command: "/bin/sh",
          args: ["-c", `/usr/bin/python3 ${scriptedServer} --linger --pidfile ${pidFile}; true`],
        });
        assert.equal(launched.ok, true, JSON.stringify(launched));
        servers = readFileSync(pidFile, "utf8").trim().split("\n").map(Number);
        assert.equal(servers.length, 1, `servers started: ${servers}`);
      } finally {
        await app.quit({ signal });
        app.profile.remove();
      }
      const deadline = Date.now() + SERVER_END_LIMIT_MS;
      while (servers.some((pid) => !hasEnded(pid)) && Date.now() < deadline) await new Promise((resolve) => setTimeout(resolve, 50));
      const left = servers.filter((pid) => !hasEnded(pid));
      for (const pid of left) process.kill(pid, "SIGKILL");
      assert.deepEqual(left, [], "servers still running after the app ended");
    });
  }
});
