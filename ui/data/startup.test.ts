import "../test/host";
import { beforeEach, describe, expect, test, vi } from "vitest";
import { host, resetHost, useSqlFile } from "../test/host";
import { hostSelect, hostSql, quietConsole } from "../test/fixtures";

const fixedId = "0195e826-98e2-7e9f-9056-1f0ae8fae403";

beforeEach(() => {
  vi.restoreAllMocks();
  quietConsole();
  resetHost();
  useSqlFile();
  localStorage.clear();
  catalogRequests.length = 0;
  // The background catalogue refresh fails here, which start-up must not notice.
  vi.stubGlobal("fetch", (url: string) => {
    catalogRequests.push(url);
    return Promise.reject(new TypeError("Load failed"));
  });
});

const catalogRequests: string[] = [];

// A page load: every module and store created afresh over the same host.
async function pageLoad() {
  vi.resetModules();
  const page = {
    ...(await import("./startup")),
    ...(await import("./appStore")),
    ...(await import("./dataStore")),
    ...(await import("./uiStore")),
    ...(await import("./logStore")),
  };
  host.calls = [];
  return page;
}

async function start() {
  const page = await pageLoad();
  await page.initializeApp(new AbortController().signal);
  return page;
}

const logText = (page: Awaited<ReturnType<typeof pageLoad>>) =>
  page.useLogStore.getState().logs.map((entry) => `${entry.level} ${entry.message}`);

const sqlCalls = () => host.calls.filter((call) => call.cmd.startsWith("plugin:sql|"));

describe("first start", () => {
  test("seeds the project, chat and thread with the fixed id and opens onboarding on welcome", async () => {
    const page = await start();
    expect(hostSelect("SELECT id, name FROM projects")).toEqual([{ id: fixedId, name: "VemoraChat" }]);
    expect(hostSelect("SELECT id, project_id, name, system_message FROM chats")).toEqual([
      { id: fixedId, project_id: fixedId, name: "Personal", system_message: "You are a helpful assistant" },
    ]);
    expect(hostSelect("SELECT id, chat_id, name FROM threads")).toEqual([{ id: fixedId, chat_id: fixedId, name: "" }]);

    const data = page.useDataStore.getState();
    expect(data.initialized).toBe(true);
    expect(Object.keys(data.projects)).toEqual([fixedId]);
    expect(Object.keys(data.threads)).toEqual([fixedId]);
    expect(page.useAppStore.getState().activeChatId).toBe(fixedId);
    // Chosen before the mirror was filled: the chat view picks the thread.
    expect(page.useUiStore.getState()).toMatchObject({
      initialized: true,
      loading: false,
      onboardingModalOpen: true,
      onboardingStep: "welcome",
      activeThreadId: null,
    });
    expect(catalogRequests).toEqual([expect.stringMatching(/^https:\/\/models\.vemora\.chat\/ai\.json\?cache=\d+$/)]);
  });

  test("loads the database, then seeds, then runs the nine selects in order", async () => {
    await start();
    const queries = sqlCalls().map((call) => `${call.cmd} ${String(call.args?.query ?? call.args?.db)}`);
    expect(queries[0]).toBe("plugin:sql|load sqlite:vemora_chat.db");
    expect(queries[1]).toBe("plugin:sql|select SELECT COUNT(*) as count FROM projects");
    expect(queries.slice(4).map((q) => q.match(/FROM (\w+)/)![1])).toEqual([
      "projects",
      "chats",
      "threads",
      "messages",
      "message_attachments",
      "chat_attachments",
      "message_tools",
      "project_dirs",
      "docs_repos",
    ]);
  });
});

test("start-up run twice at once, as a development build mounts the page, seeds once", async () => {
  const page = await pageLoad();
  const first = new AbortController();
  const running = page.initializeApp(first.signal);
  // The first mount goes away while its run is under way; the second starts.
  first.abort();
  await Promise.all([running, page.initializeApp(new AbortController().signal)]);
  expect(hostSelect("SELECT id FROM projects")).toEqual([{ id: fixedId }]);
  expect(logText(page).filter((line) => line.startsWith("error") && !line.includes("AI models"))).toEqual([]);
  expect(page.useUiStore.getState()).toMatchObject({ initialized: true, loading: false });
  expect(Object.keys(page.useDataStore.getState().chats)).toEqual([fixedId]);
});

describe("later starts", () => {
  test("load the rows again without seeding", async () => {
    await start();
    const page = await start();
    expect(sqlCalls().filter((call) => call.cmd === "plugin:sql|execute")).toEqual([]);
    expect(Object.keys(page.useDataStore.getState().chats)).toEqual([fixedId]);
  });

  test("a workspace whose projects are all soft-deleted is not seeded again", async () => {
    hostSql("INSERT INTO projects (id, name, star, created_at, updated_at, deleted_at) VALUES ('p', 'gone', 0, 'x', 'x', 'x')");
    const page = await start();
    expect(page.useDataStore.getState().projects).toEqual({});
    expect(hostSelect("SELECT COUNT(*) AS n FROM projects")).toEqual([{ n: 1 }]);
    expect(logText(page)).toContain("debug Projects count: [1]");
  });

  test("a saved active chat is kept even when it was soft-deleted", async () => {
    await start();
    hostSql("INSERT INTO chats (id, project_id, name, star, system_message, created_at, updated_at, deleted_at) VALUES ('old', $1, 'old', 0, '', 'x', 'x', 'x')", [fixedId]);
    localStorage.setItem("app-local-storage", JSON.stringify({ state: { activeChatId: "old" }, version: 0 }));
    const page = await start();
    expect(page.useAppStore.getState().activeChatId).toBe("old");
  });

  test("a key in the credential store skips onboarding", async () => {
    host.credentials.set("anthropic", "sk-ant-secret");
    const page = await start();
    expect(page.useUiStore.getState()).toMatchObject({ onboardingModalOpen: false, onboardingStep: "completed" });
    expect(JSON.stringify(page.useLogStore.getState().logs)).not.toContain("sk-ant-secret");
  });
});

describe("failures", () => {
  test("a database that cannot be opened ends the loading screen with an empty workspace", async () => {
    host.overrides.set("plugin:sql|load", () => {
      throw new Error("unable to open database file");
    });
    const page = await start();
    expect(page.useUiStore.getState()).toMatchObject({ initialized: false, loading: false });
    expect(page.useDataStore.getState()).toMatchObject({ initialized: false, projects: {}, chats: {} });
    expect(logText(page).filter((line) => line.startsWith("error") && !line.includes("AI models"))).toEqual([
      'error Database operation failed: ["unable to open database file"]',
      'error Failed to initialize SQLite database: ["unable to open database file"]',
    ]);
  });

  test("a failed load is tried again by the next call", async () => {
    host.overrides.set("plugin:sql|load", () => {
      throw new Error("busy");
    });
    const page = await pageLoad();
    await expect(page.initDatabase()).resolves.toBe(false);
    host.overrides.clear();
    await expect(page.initDatabase()).resolves.toBe(true);
  });

  test("an aborted signal stops before the database is touched", async () => {
    const page = await pageLoad();
    const controller = new AbortController();
    controller.abort();
    await expect(page.initializeApp(controller.signal)).rejects.toThrow("Initialization aborted via signal");
    expect(host.calls).toEqual([]);
    expect(page.useUiStore.getState().loading).toBe(true);
  });

  test("an abort during the load leaves the start-up state alone", async () => {
    const page = await pageLoad();
    const controller = new AbortController();
    const run = page.initializeApp(controller.signal);
    controller.abort();
    await run;
    expect(page.useDataStore.getState().initialized).toBe(true);
    expect(page.useUiStore.getState()).toMatchObject({ initialized: false, loading: true });
  });

  test("initDatabase does nothing once the data is loaded", async () => {
    const page = await start();
    host.calls = [];
    await expect(page.initDatabase()).resolves.toBe(true);
    expect(host.calls).toEqual([]);
  });
});
