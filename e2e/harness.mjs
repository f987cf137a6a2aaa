// Starts the real app under WebKitWebDriver with a profile of its own and
// hands the test a WebDriver session on its main view.
//
//   const app = await startApp();            // fresh HOME and XDG folders
//   const rows = await app.invoke("plugin:sql|select", {db, query, values: []});
//   await app.quit();                        // the app's stderr: app.stderr()
import { spawn } from "node:child_process";
import { createRequire } from "node:module";
import { mkdtempSync, mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import net from "node:net";
import { constants, tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

// What every test file opens with: the repository's root, the page project's
// packages (selenium-webdriver and better-sqlite3 are among its development
// packages), WebDriver's locators and keys, and the artifacts folder.
export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
export const requireUi = createRequire(path.join(root, "ui", "package.json"));
const webdriver = requireUi("selenium-webdriver");
const { Builder, Capabilities, WebElementCondition } = webdriver;
export const { By, Key, until } = webdriver;
export const artifacts = path.join(root, "e2e", "artifacts");

// The button whose whole text is `text`.
export const button = (text) => By.xpath(`//button[normalize-space()=${JSON.stringify(text)}]`);

export const appBinary = path.join(root, "build", "vemora-chat");
// A page call made as the page's invoke() makes it, for a script run in the
// page: the channel resolves to the host's answer, a large one taken from
// the memory the host shared with the page's process.
export const PAGE_CALL = `(cmd, args) => window.__VEMORA_INVOKE__({cmd, args})`;
export const READY_ATTRIBUTE = "data-vemora-ready";

// How long a wait for something the page or the app is about to do allows.
// A wait ends as soon as its condition holds, so the allowance costs nothing
// when all is well; it is long because a loaded machine (a second test run
// beside this one, or two cores) takes seconds for what a quiet one does at
// once, and a first screen after a start has taken 16 s there.
export const CONDITION_WAIT_MS = 45_000;

const DRIVER_START_LIMIT_MS = 30_000;
// A start under load (two apps building beside it) takes a few seconds; a
// session still not there after this long never comes.
const SESSION_START_LIMIT_MS = 90_000;
const APP_EXIT_LIMIT_MS = 15_000;
// How much of the page's text a failed wait quotes.
const PAGE_TEXT_SHOWN_CHARS = 4_000;
const launcher = path.join(root, "e2e", "app_launcher.sh");
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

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

// Starts the app once on a fresh profile, which seeds its workspace, and
// stores an OpenAI key there, so later starts skip onboarding. The keyring
// outlives the profile: a test takes the key back when it ends.
export async function seedWorkspaceWithKey(profile, key, env = {}) {
  const first = await startApp({ profile, env });
  try {
    await first.waitForText("Welcome to Vemora Chat");
    const stored = await first.invoke("plugin:credentials|set", { provider: "openai", key });
    if (stored?.ok === false) throw new Error(`Could not store the key: ${stored.error}`);
  } finally {
    await first.quit();
  }
}

// Ends what a test file started: the app, its provider server, its profile.
// The keyring outlives the file, and a key left there would skip onboarding
// for every app started after it, so the key is taken back first.
export async function endFile({ app, server, profile }) {
  await app?.invoke("plugin:credentials|set", { provider: "openai", key: "" }).catch(() => {});
  await app?.quit();
  await server?.close();
  profile.remove();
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
    await sleep(25);
  }
  throw new Error(`nothing listened on port ${port}`);
}

// The driver hands its own environment and standard error to the app it
// launches, so both are set here.
async function startDriver(env) {
  const port = await freePort();
  const driver = spawn("/usr/bin/WebKitWebDriver", [`--port=${port}`], { env, stdio: ["ignore", "ignore", "pipe"] });
  let stderr = "";
  driver.stderr.on("data", (chunk) => (stderr += chunk));
  const exited = new Promise((resolve) => driver.on("exit", resolve));
  await waitForPort(port, Date.now() + DRIVER_START_LIMIT_MS);
  return { port, process: driver, exited, stderr: () => stderr };
}

function readNumber(file) {
  try {
    const text = readFileSync(file, "utf8").trim();
    return text === "" ? null : Number(text);
  } catch {
    return null;
  }
}

const describeStatus = (status) =>
  status === null ? "still running or never started" : status > 128 ? `killed by signal ${status - 128}` : `exit status ${status}`;

// Where each app's output and ending are kept, so a failed file can show them
// (scripts/run-tests prints these after a failure).
const logDir = path.join(artifacts, "app-logs");
let appsStarted = 0;

// Processes below `pid` (the sandbox puts the web process under bubblewrap)
// whose command name starts with `name`.
export function descendantsNamed(pid, name) {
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

// The app launched by the driver, through e2e/app_launcher.sh.
function watchApp(dir) {
  const pidFile = path.join(dir, "app.pid");
  const exitFile = path.join(dir, "app.exit");
  return {
    env: { VC_E2E_APP_PID_FILE: pidFile, VC_E2E_APP_EXIT_FILE: exitFile },
    pid: () => readNumber(pidFile),
    status: () => readNumber(exitFile),
    async waitForExit(limitMs) {
      const deadline = Date.now() + limitMs;
      while (this.status() === null && Date.now() < deadline) await sleep(25);
      return this.status();
    },
  };
}

// The condition of selenium's until.elementLocated, except that a lookup the
// page outran counts as not found yet. The driver finds the matches, then
// makes their handles in a later step, and a match that the page replaced in
// between (a list rendered anew as a search narrows, a dialog shown again)
// fails the whole lookup as stale: 190 of 300 lookups of a node replaced
// every millisecond did.
//
//   const row = await session.wait(located(By.css("[data-server-id]")), CONDITION_WAIT_MS);
export const located = (locator) =>
  new WebElementCondition(`for element to be located ${locator}`, async (session) => {
    try {
      const [element] = await session.findElements(locator);
      return element ?? null;
    } catch (error) {
      if (error.name === "StaleElementReferenceError") return null;
      throw error;
    }
  });

// `browserName` must be the name the launched program reports to the driver;
// `args` replace the driver's defaults, so they start with the automation flag.
// Clicks `element` once it has stopped moving. The driver reckons the point
// to click from where the element is and clicks it a moment later: a toast
// sliding in, or a dialog centred again as it grows, can move the element
// out from under that point in between on a loaded machine.
export async function clickWhenStill(session, element, timeoutMs = CONDITION_WAIT_MS) {
  await session.wait(
    () =>
      session.executeAsyncScript(
        `const [element, done] = [arguments[0], arguments[arguments.length - 1]];
         const box = () => JSON.stringify(element.getBoundingClientRect());
         const before = box();
         requestAnimationFrame(() => requestAnimationFrame(() => done(box() === before)));`,
        element,
      ),
    timeoutMs,
  );
  await element.click();
}

export async function startApp({
  profile = makeProfile(),
  env = {},
  binary = appBinary,
  browserName = "vemora-chat",
  args = ["--automation"],
} = {}) {
  const watchDir = mkdtempSync(path.join(tmpdir(), "vc-e2e-app-"));
  const watched = watchApp(watchDir);
  const driver = await startDriver({ ...profileEnv(profile), ...env, ...watched.env, VC_E2E_APP_BINARY: binary });
  const logName = `${path.basename(process.argv[1] ?? "e2e", ".test.mjs")}-${++appsStarted}.log`;
  const report = () => {
    const text = `--- ${binary} ${describeStatus(watched.status())}; driver and app output ---\n${driver.stderr()}`;
    mkdirSync(logDir, { recursive: true });
    writeFileSync(path.join(logDir, logName), text);
    return text;
  };
  const stopAll = async () => {
    driver.process.kill();
    await driver.exited;
    const pid = watched.pid();
    if (pid && (await watched.waitForExit(APP_EXIT_LIMIT_MS)) === null) process.kill(pid, "SIGKILL");
  };
  const capabilities = new Capabilities({
    browserName,
    "webkitgtk:browserOptions": { binary: launcher, args },
  });
  let session;
  try {
    session = await startSession(driver, watched, capabilities);
  } catch (error) {
    await stopAll();
    const text = report();
    rmSync(watchDir, { recursive: true, force: true });
    throw new Error(`${error.message}\n${text}`);
  }
  const app = {
    profile,
    session,
    // The app's own process, whose children are the engine's processes.
    pid: watched.pid,
    stderr: driver.stderr,
    // One call of the page's invoke channel, answered as the host answered it.
    invoke: (cmd, args = {}) =>
      session.executeAsyncScript(
        `const done = arguments[arguments.length - 1];
         (${PAGE_CALL})(arguments[0], arguments[1]).then(done, (error) => done({ok: false, error: String(error)}));`,
        cmd,
        args,
      ),
    // Waits until the page shows an element with exactly this text. A wait
    // that times out says where the test waited (the driver's error carries
    // only its own frames) and what the page showed instead.
    waitForText: async (text, timeoutMs = CONDITION_WAIT_MS) => {
      const waitedAt = new Error().stack.split("\n")[2]?.trim() ?? "(unknown)";
      try {
        return await session.wait(
          located(By.xpath(`//*[normalize-space(text())=${JSON.stringify(text)}]`)),
          timeoutMs,
        );
      } catch (error) {
        const shown = await session
          .executeScript("return document.body.innerText;")
          .catch((reason) => `(unreadable: ${reason.message})`);
        error.message += `\nwaited ${waitedAt}\nthe page showed:\n${String(shown).slice(0, PAGE_TEXT_SHOWN_CHARS)}`;
        throw error;
      }
    },
    // Waits until nothing in the page matches `css`, such as the overlay a
    // closing dialog keeps while it fades out, or a removed row. Matches are
    // counted in the page: the driver's element lookup fails as stale when a
    // match goes between being found and being handed back.
    waitUntilGone: (css, timeoutMs = CONDITION_WAIT_MS) =>
      session.wait(
        async () => (await session.executeScript("return document.querySelectorAll(arguments[0]).length;", css)) === 0,
        timeoutMs,
      ),
    // Waits until no element matching `css` runs an animation of its own,
    // such as a dialog's zoom as it opens. The driver reckons where to click
    // a moment before it clicks: a button near the dialog's edge moves by
    // half its width during the zoom, and a click reckoned in its first
    // frames misses it.
    waitUntilSettled: (css, timeoutMs = CONDITION_WAIT_MS) =>
      session.wait(
        () =>
          session.executeScript(
            `return [...document.querySelectorAll(arguments[0])].every((element) =>
               element.getAnimations().every((animation) => animation.playState !== "running"));`,
            css,
          ),
        timeoutMs,
        `${css} still moving after ${timeoutMs} ms`,
      ),
    waitUntilReady: async (timeoutMs = CONDITION_WAIT_MS) => {
      const deadline = Date.now() + timeoutMs;
      for (;;) {
        const stamp = await session.executeScript(
          `return document.documentElement.getAttribute(arguments[0]);`,
          READY_ATTRIBUTE,
        );
        if (stamp) return Number(stamp);
        if (Date.now() > deadline) throw new Error("the page never signalled ready");
        await sleep(20);
      }
    },
    // Ends the session (the app quits with it), then the driver; once, however
    // often it is called. An app that had already ended, or ended badly,
    // fails the test with its output. Given a `signal` ("SIGTERM"), the app
    // is sent that instead, as the system asks a process to end (and as the
    // only way left once the driver has dropped the session of a page whose
    // process ended); it must then end with the status a shell reports for
    // that signal.
    quit: async ({ signal = null } = {}) => {
      if (quitting) return quitting;
      quitting = endSession(signal);
      return quitting;
    },
  };
  let quitting = null;
  const endSession = async (signal) => {
    const endedEarly = watched.status();
    // What the page's content policy refused while the session lasted (a
    // page whose process ended has no session left to ask).
    const violations = endedEarly === null && !signal
      ? await session.executeScript("return window.__VEMORA_POLICY_VIOLATIONS__ ?? [];").catch(() => [])
      : [];
    if (endedEarly === null && signal) process.kill(watched.pid(), signal);
    else if (endedEarly === null) await session.quit().catch(() => {});
    const status = await watched.waitForExit(APP_EXIT_LIMIT_MS);
    await stopAll();
    const text = report();
    rmSync(watchDir, { recursive: true, force: true });
    if (endedEarly !== null) throw new Error(`the app ended before the test let it go\n${text}`);
    if (violations.length > 0) throw new Error(`the page's content policy refused:\n${violations.join("\n")}`);
    const expected = signal ? 128 + constants.signals[signal] : 0;
    if (status !== expected) throw new Error(`the app did not end cleanly when ${signal ?? "its session was closed"}\n${text}`);
  };
  return app;
}

// The new session, or an error as soon as the driver or the app is gone or
// the time limit has passed: a driver whose app went away never answers.
async function startSession(driver, watched, capabilities) {
  const building = new Builder().usingServer(`http://127.0.0.1:${driver.port}`).withCapabilities(capabilities).build();
  let settled = false;
  building.then(() => (settled = true), () => (settled = true));
  const deadline = Date.now() + SESSION_START_LIMIT_MS;
  const failure = (async () => {
    while (!settled) {
      if (watched.status() !== null) return "the app ended before its WebDriver session started";
      if (driver.process.exitCode !== null || driver.process.signalCode !== null) return "the driver ended before the session started";
      if (Date.now() > deadline) return `no WebDriver session within ${SESSION_START_LIMIT_MS / 1000} s`;
      await sleep(50);
    }
    return null;
  })();
  const problem = await Promise.race([building.then(() => null, (error) => error.message), failure]);
  if (problem !== null) {
    // A session that arrives after the failure was decided is ended with the rest.
    building.catch(() => {});
    throw new Error(problem);
  }
  return building;
}

const BUS_START_LIMIT_MS = 10_000;

// A D-Bus session bus of the test's own that offers no services
// (e2e/bare_session_bus.conf), listening in `dir`: an app given its address
// runs in a session without a Secret Service. The bus ends with stop(), and
// with the test's process if that dies first.
export async function startBareSessionBus(dir) {
  const daemon = spawn(
    "/usr/bin/setpriv",
    [
      "--pdeathsig=TERM",
      "/usr/bin/dbus-daemon",
      "--nofork",
      "--print-address=1",
      `--config-file=${path.join(root, "e2e", "bare_session_bus.conf")}`,
      `--address=unix:dir=${dir}`,
    ],
    { stdio: ["ignore", "pipe", "pipe"] },
  );
  let output = "";
  let stderr = "";
  daemon.stderr.on("data", (chunk) => (stderr += chunk));
  const exited = new Promise((resolve) => daemon.on("exit", resolve));
  const address = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`no bus address within ${BUS_START_LIMIT_MS / 1000} s: ${stderr}`)), BUS_START_LIMIT_MS);
    daemon.stdout.on("data", (chunk) => {
      output += chunk;
      if (!output.includes("\n")) return;
      clearTimeout(timer);
      resolve(output.trim());
    });
    exited.then((status) => {
      clearTimeout(timer);
      reject(new Error(`the bus ended at start (${status}): ${stderr}`));
    });
  });
  return {
    address,
    stop: async () => {
      daemon.kill();
      await exited;
    },
  };
}
