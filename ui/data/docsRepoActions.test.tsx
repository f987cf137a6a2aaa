import "../test/host";
import { cleanup, render, screen } from "@testing-library/react";
import { Toaster } from "sonner";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { freshWorkspace, hostSelect, logMessages } from "../test/fixtures";
import { host } from "../test/host";
import { pendingCommand, settled } from "../test/pendingCommand";
import { dataActions } from "./dataActions";
import { validateDocsRepoUrl } from "./docsRepoActions";
import { useDataStore } from "./dataStore";
import type { DocsRepo } from "./records";

const URL = "https://example.com/acme/docs.git";
const cloneFailure = "Failed to clone repo x: unexpected http status code: 404; class=Http (34)";

beforeEach(() => {
  freshWorkspace();
  host.overrides.set("validate_git_repo_url", () => null);
  host.overrides.set("delete_docs_repo", () => null);
  render(<Toaster />);
});
afterEach(cleanup);

const storedRows = () => hostSelect<DocsRepo>("SELECT * FROM docs_repos");
const entry = (id: string) => useDataStore.getState().docsRepos[id];
const callsOf = (cmd: string) => host.calls.filter((call) => call.cmd === cmd).map((call) => call.args);

describe("validateDocsRepoUrl", () => {
  test.each([
    ["a reachable repository", () => null, { isValid: true }],
    [
      "the host's refusal",
      () => {
        throw "Failed to validate repository ' x'. Reason: unsupported URL protocol; class=Net (12)";
      },
      { isValid: false, error: "Failed to validate repository ' x'. Reason: unsupported URL protocol; class=Net (12)" },
    ],
  ])("%s", async (_name, answer, validation) => {
    host.overrides.set("validate_git_repo_url", answer);
    expect(await validateDocsRepoUrl(" x")).toEqual(validation);
    expect(callsOf("validate_git_repo_url")).toEqual([{ url: " x" }]);
  });

  test("a failure that carries no host text", async () => {
    host.overrides.set("validate_git_repo_url", () => {
      throw undefined;
    });
    expect(await validateDocsRepoUrl("x")).toEqual({ isValid: false, error: "Unknown validation error" });
  });
});

describe("addDocsRepo", () => {
  test.each([
    ["indexed", (answer: { resolve(v: unknown): void }) => answer.resolve(null), "ready", null, "docs indexed successfully"],
    [
      "failed",
      (answer: { reject(text: string): void }) => answer.reject(cloneFailure),
      "error",
      cloneFailure,
      `Idx Err docs: ${cloneFailure}`,
    ],
  ] as const)("a run that %s settles the entry and tells the user", async (_name, settle, status, message, toastText) => {
    const clone = pendingCommand("clone_and_index_repository");
    const repo = await dataActions.addDocsRepo(URL, "src/docs");
    // Stored as pending; the mirror says indexing while the host runs.
    expect(storedRows()).toMatchObject([{ id: repo.id, url: URL, dir: "src/docs", status: "pending" }]);
    expect(entry(repo.id)).toBe(repo);
    expect(repo.status).toBe("indexing");
    expect(clone.calls.map((call) => call.args)).toEqual([{ repoId: repo.id, url: URL, dir: "src/docs" }]);

    settle(clone.calls[0]);
    expect(await screen.findByText(toastText)).toBeTruthy();
    expect(entry(repo.id)).toMatchObject({ status, error_message: message });
    // The host owns the stored status: the page writes nothing back.
    expect(storedRows()[0].status).toBe("pending");
  });

  test.each([
    ["indexed", (answer: { resolve(v: unknown): void }) => answer.resolve(null), "docs indexed successfully"],
    ["failed", (answer: { reject(text: string): void }) => answer.reject(cloneFailure), `Idx Err docs: ${cloneFailure}`],
  ] as const)("a repository deleted while its run %s stays deleted; the toast still shows", async (_name, settle, toastText) => {
    const clone = pendingCommand("clone_and_index_repository");
    const repo = await dataActions.addDocsRepo(URL, null);
    await dataActions.deleteDocsRepo(repo.id);
    settle(clone.calls[0]);
    expect(await screen.findByText(toastText)).toBeTruthy();
    expect(useDataStore.getState().docsRepos).toEqual({});
  });

  test("two repositories settle each on its own", async () => {
    const clone = pendingCommand("clone_and_index_repository");
    const first = await dataActions.addDocsRepo(URL, "a");
    const second = await dataActions.addDocsRepo("https://example.com/acme/guide.git", "b");
    clone.calls[1].reject(cloneFailure);
    await settled();
    expect([entry(first.id).status, entry(second.id).status]).toEqual(["indexing", "error"]);
    clone.calls[0].resolve(null);
    await settled();
    expect([entry(first.id).status, entry(second.id).status]).toEqual(["ready", "error"]);
    expect(Object.keys(useDataStore.getState().docsRepos)).toEqual([first.id, second.id]);
  });

  test.each([
    ["a URL the host refuses", "Failed to validate repository 'x'. Reason: timed out", "Failed to validate repository 'x'. Reason: timed out"],
    ["a URL the host refuses without a text", "", ""],
  ])("%s stores nothing and starts no run", async (_name, hostText, message) => {
    host.overrides.set("validate_git_repo_url", () => {
      throw hostText;
    });
    await expect(dataActions.addDocsRepo(URL, null)).rejects.toThrow(new Error(message));
    expect(storedRows()).toEqual([]);
    expect(useDataStore.getState().docsRepos).toEqual({});
    expect(callsOf("clone_and_index_repository")).toEqual([]);
  });

  test("the same URL twice is refused by the database", async () => {
    pendingCommand("clone_and_index_repository");
    await dataActions.addDocsRepo(URL, "a");
    await expect(dataActions.addDocsRepo(URL, "b")).rejects.toMatch(/UNIQUE constraint failed: docs_repos.url/);
    expect(storedRows().map((row) => row.dir)).toEqual(["a"]);
    expect(Object.keys(useDataStore.getState().docsRepos)).toHaveLength(1);
    expect(callsOf("clone_and_index_repository")).toHaveLength(1);
  });
});

describe("credentials typed into the URL", () => {
  const secretUrl = "https://me:hunter2@example.com/acme/docs.git";
  const quoting = (verb: string) => `Failed to ${verb} repository '${secretUrl}'. Reason: unexpected http status code: 401`;

  test.each([
    ["a URL the host accepts, and a clone it fails", null, quoting("clone")],
    ["a URL the host refuses", quoting("validate"), null],
  ])("reach the host but not the in-app log or the console: %s", async (_name, refusal, cloneFailureText) => {
    host.overrides.set("validate_git_repo_url", () => {
      if (refusal) throw refusal;
      return null;
    });
    const clone = pendingCommand("clone_and_index_repository");
    const console_ = [vi.spyOn(console, "log"), vi.spyOn(console, "error"), vi.spyOn(console, "info")];
    try {
      const added = dataActions.addDocsRepo(secretUrl, null);
      if (refusal) await expect(added).rejects.toThrow();
      else {
        await added;
        clone.calls[0].reject(cloneFailureText!);
        await settled();
      }
      expect(callsOf("validate_git_repo_url")).toEqual([{ url: secretUrl }]);
      const logged = [...logMessages(), ...console_.flatMap((spy) => spy.mock.calls.map((call) => call.join(" ")))];
      expect(logged.some((text) => text.includes("https://me:***@example.com/acme/docs.git"))).toBe(true);
      expect(logged.filter((text) => text.includes("hunter2"))).toEqual([]);
    } finally {
      console_.forEach((spy) => spy.mockRestore());
    }
  });
});

describe("deleteDocsRepo", () => {
  async function addedRepo(): Promise<DocsRepo> {
    host.overrides.set("clone_and_index_repository", () => null);
    const repo = await dataActions.addDocsRepo(URL, null);
    await settled();
    return repo;
  }

  test("removes the row and the entry and asks the host to remove clone and index", async () => {
    const repo = await addedRepo();
    await dataActions.deleteDocsRepo(repo.id);
    expect(callsOf("delete_docs_repo")).toEqual([{ id: repo.id }]);
    expect(storedRows()).toEqual([]);
    expect(useDataStore.getState().docsRepos).toEqual({});
  });

  test("a failed removal on the host is only logged; the row goes anyway", async () => {
    const repo = await addedRepo();
    host.overrides.set("delete_docs_repo", () => {
      throw "Failed to delete repository directory for x: Permission denied";
    });
    await dataActions.deleteDocsRepo(repo.id);
    await settled();
    expect(logMessages("error")).toContain(
      '[Host] Deletion error: ["Failed to delete repository directory for x: Permission denied"]',
    );
    expect(storedRows()).toEqual([]);
    expect(useDataStore.getState().docsRepos).toEqual({});
  });

  test("a failed row deletion rejects and keeps the entry", async () => {
    const repo = await addedRepo();
    host.overrides.set("plugin:sql|execute", () => {
      throw "database is locked";
    });
    await expect(dataActions.deleteDocsRepo(repo.id)).rejects.toBe("database is locked");
    expect(entry(repo.id)).toMatchObject({ id: repo.id, status: "ready" });
    expect(logMessages("error")).toContain('Database operation failed: ["database is locked"]');
  });
});
