// Starts the real app under WebKitWebDriver with a profile of its own and
// hands the test a WebDriver session on its main view.
//
//   const app = await startApp();            // fresh HOME and XDG folders
//   const rows = await app.invoke("plugin:sql|select", {db, query, values: []});
//   await app.quit();                        // the app's stderr: app.stderr()
import { spawn } from "node:child_process";
import { createRequire } from "node:module";
import { mkdtempSync, mkdirSync, rmSync } from "node:fs";
import net from "node:net";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
// selenium-webdriver is one of the page project's development packages.
const { Builder, By, Capabilities, until } = createRequire(path.join(root, "ui", "package.json"))("selenium-webdriver");

export const appBinary = path.join(root, "build", "vemora-chat");
export const READY_ATTRIBUTE = "data-vemora-ready";

// A throw-away profile: HOME, XDG_CONFIG_HOME and XDG_DATA_HOME.
export function makeProfile() {
  const dir = mkdtempSync(path.join(tmpdir(), "vc-e2e-"));
  const profile = {
    dir,
    home: path.join(dir, "home"),
    configHome: path.join(dir, "home", ".config"),
    dataHome: path.join(dir, "home", ".local", "share"),
    // The engine's helper processes may still be writing caches for a moment.
    remove: () => rmSync(dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 }),
  };
  mkdirSync(profile.configHome, { recursive: true });
  mkdirSync(profile.dataHome, { recursive: true });
  return profile;
}

export function profileEnv(profile) {
  return {
    ...process.env,
    HOME: profile.home,
    XDG_CONFIG_HOME: profile.configHome,
    XDG_DATA_HOME: profile.dataHome,
    XDG_CACHE_HOME: path.join(profile.home, ".cache"),
    // The model catalogue is fetched at start: a closed loopback port keeps
    // every test off the network unless it serves one itself.
    // The GL shader cache would still be written while a profile is removed.
    MESA_SHADER_CACHE_DISABLE: "true",
    VEMORA_MODELS_URL: process.env.VEMORA_MODELS_URL ?? "http://127.0.0.1:9/ai.json",
  };
}

// A port on 127.0.0.1 that was free a moment ago.
export function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.unref();
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// Waits until something accepts connections on the port.
export async function waitForPort(port, deadline) {
  while (Date.now() < deadline) {
    const open = await new Promise((resolve) => {
      const socket = net.connect(port, "127.0.0.1", () => {
        socket.end();
        resolve(true);
      });
      socket.on("error", () => resolve(false));
    });
    if (open) return;
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
  throw new Error(`nothing listened on port ${port}`);
}

// The driver hands its own environment and standard error to the app it
// launches, so both are set here.
async function startDriver(env) {
  const port = await freePort();
  const driver = spawn("WebKitWebDriver", [`--port=${port}`], { env, stdio: ["ignore", "ignore", "pipe"] });
  let stderr = "";
  driver.stderr.on("data", (chunk) => (stderr += chunk));
  const exited = new Promise((resolve) => driver.on("exit", resolve));
  await waitForPort(port, Date.now() + 10_000);
  return { port, process: driver, exited, stderr: () => stderr };
}

// `browserName` must be the name the launched program reports to the driver;
// `args` replace the driver's defaults, so they start with the automation flag.
export async function startApp({
  profile = makeProfile(),
  env = {},
  binary = appBinary,
  browserName = "vemora-chat",
  args = ["--automation"],
} = {}) {
  const driver = await startDriver({ ...profileEnv(profile), ...env });
  const capabilities = new Capabilities({
    browserName,
    "webkitgtk:browserOptions": { binary, args },
  });
  let session;
  try {
    session = await new Builder().usingServer(`http://127.0.0.1:${driver.port}`).withCapabilities(capabilities).build();
  } catch (error) {
    driver.process.kill();
    throw new Error(`${error.message}\n--- driver and app output ---\n${driver.stderr()}`);
  }
  const app = {
    profile,
    session,
    driverPid: driver.process.pid,
    stderr: driver.stderr,
    // One call of the page's invoke channel, answered as the host answered it.
    invoke: (cmd, args = {}) =>
      session.executeAsyncScript(
        `const done = arguments[arguments.length - 1];
         window.webkit.messageHandlers.invoke.postMessage({cmd: arguments[0], args: arguments[1]})
           .then((text) => done(JSON.parse(text)), (error) => done({ok: false, error: String(error)}));`,
        cmd,
        args,
      ),
    // Waits until the page shows an element with exactly this text.
    waitForText: (text, timeoutMs = 15_000) =>
      session.wait(until.elementLocated(By.xpath(`//*[normalize-space(text())=${JSON.stringify(text)}]`)), timeoutMs),
    waitUntilReady: async (timeoutMs = 15_000) => {
      const deadline = Date.now() + timeoutMs;
      for (;;) {
        const stamp = await session.executeScript(
          `return document.documentElement.getAttribute(arguments[0]);`,
          READY_ATTRIBUTE,
        );
        if (stamp) return Number(stamp);
        if (Date.now() > deadline) throw new Error("the page never signalled ready");
        await new Promise((resolve) => setTimeout(resolve, 20));
      }
    },
    // Ends the session (the app quits with it), then the driver.
    quit: async () => {
      if (driver.process.exitCode !== null || driver.process.signalCode !== null) return;
      await session.quit().catch(() => {});
      driver.process.kill();
      await driver.exited;
    },
  };
  return app;
}
