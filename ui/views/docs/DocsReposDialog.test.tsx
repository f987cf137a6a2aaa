import "../../test/host";
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { Toaster } from "sonner";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { dataActions } from "../../data/dataActions";
import type { DocsRepo } from "../../data/records";
import { initDatabase } from "../../data/startup";
import { freshWorkspace, hostSelect, hostSql } from "../../test/fixtures";
import { host } from "../../test/host";
import { pendingCommand, settled } from "../../test/pendingCommand";
import { DocsReposDialog } from "./DocsReposDialog";

const URL = "https://example.com/acme/docs.git";

beforeEach(() => {
  freshWorkspace();
  host.overrides.set("validate_git_repo_url", () => null);
  host.overrides.set("delete_docs_repo", () => null);
});
afterEach(cleanup);

function open(onClose = () => {}) {
  render(
    <>
      <DocsReposDialog isOpen onClose={onClose} />
      <Toaster />
    </>,
  );
}

const urlField = () => document.getElementById("repo-url") as HTMLInputElement;
const dirField = () => document.getElementById("repo-name") as HTMLInputElement;
const addButton = () => screen.getByRole("button", { name: /Add Repository|Adding\.\.\./ }) as HTMLButtonElement;
const fill = (url: string, dir: string) => {
  fireEvent.change(urlField(), { target: { value: url } });
  fireEvent.change(dirField(), { target: { value: dir } });
};
const storedRows = () => hostSelect<DocsRepo>("SELECT * FROM docs_repos");
const validated = () => host.calls.filter((call) => call.cmd === "validate_git_repo_url").map((call) => call.args?.url);
const rowOf = (dir: string) => screen.getByText(dir).closest(".border") as HTMLElement;

describe("the form", () => {
  test.each([
    ["", "", true],
    [URL, "", true],
    ["", "docs", true],
    [" ", " ", false],
    [URL, "docs", false],
  ])("url %j and directory %j: button disabled %s", (url, dir, disabled) => {
    open();
    fill(url, dir);
    expect(addButton().disabled).toBe(disabled);
  });

  test.each([
    [" ", "docs"],
    [URL, "   "],
  ])("url %j with directory %j asks for both and asks the host nothing", async (url, dir) => {
    open();
    fill(url, dir);
    fireEvent.click(addButton());
    expect(await screen.findByText("Both Name and URL are required.")).toBeTruthy();
    expect(validated()).toEqual([]);
  });

  test.each([
    ["the host's text", "Failed to validate repository 'nope'. Reason: unsupported URL protocol", "Failed to validate repository 'nope'. Reason: unsupported URL protocol"],
    ["a fallback for an empty text", "", "Invalid repository URL."],
  ])("a URL that fails validation shows %s and stores nothing", async (_name, hostText, shown) => {
    host.overrides.set("validate_git_repo_url", () => {
      throw hostText;
    });
    open();
    fill("nope", "docs");
    fireEvent.click(addButton());
    expect(await screen.findByText(shown)).toBeTruthy();
    expect(storedRows()).toEqual([]);
    expect([urlField().value, dirField().value, addButton().disabled]).toEqual(["nope", "docs", false]);
  });

  test("adding validates the URL as typed, stores it trimmed and shows the row at once", async () => {
    const validation = pendingCommand("validate_git_repo_url");
    const clone = pendingCommand("clone_and_index_repository");
    open();
    fill(`  ${URL} `, " src/docs ");
    fireEvent.click(addButton());
    await settled();
    // While the check runs, the form is locked.
    expect([addButton().textContent, addButton().disabled, urlField().disabled, dirField().disabled]).toEqual([
      "Adding...",
      true,
      true,
      true,
    ]);
    await act(async () => {
      validation.calls[0].resolve(null);
      await settled();
      validation.calls[1].resolve(null);
    });
    expect(await screen.findByText('Repository "src/docs" added. Indexing...')).toBeTruthy();
    expect(validated()).toEqual([`  ${URL} `, URL]);
    expect(storedRows()).toMatchObject([{ url: URL, dir: "src/docs", status: "pending" }]);
    expect([urlField().value, dirField().value, addButton().textContent]).toEqual(["", "", "Add Repository"]);
    expect(within(rowOf("src/docs")).getByText("Indexing")).toBeTruthy();
    expect(screen.queryByText("No repositories added yet.")).toBeNull();

    await act(async () => clone.calls[0].resolve(null));
    expect(await screen.findByText("docs indexed successfully")).toBeTruthy();
    expect(within(rowOf("src/docs")).getByText("Ready")).toBeTruthy();
  });

  test("a failed run shows its message on the row", async () => {
    const clone = pendingCommand("clone_and_index_repository");
    open();
    fill(URL, "docs");
    fireEvent.click(addButton());
    await screen.findByText('Repository "docs" added. Indexing...');
    const failure = "Indexing error: the directory 'docs' does not exist";
    await act(async () => clone.calls[0].reject(failure));
    const row = rowOf("docs");
    expect(within(row).getByText("Error")).toBeTruthy();
    expect(within(row).getByTitle(failure).textContent).toBe(failure);
  });

  test("a URL already added is refused with a toast and a form error", async () => {
    pendingCommand("clone_and_index_repository");
    await dataActions.addDocsRepo(URL, "first");
    const consoleError = vi.mocked(console.error);
    open();
    fill(URL, "second");
    fireEvent.click(addButton());
    expect(await screen.findByText("Failed to add repository.")).toBeTruthy();
    expect(screen.getByText("An unexpected error occurred.")).toBeTruthy();
    expect(consoleError.mock.calls.some(([text]) => text === "Failed to add repository:")).toBe(true);
    expect(storedRows().map((row) => row.dir)).toEqual(["first"]);
    expect([urlField().value, dirField().value]).toEqual([URL, "second"]);
  });
});

describe("the list", () => {
  test("an empty list says so; Close asks to close", () => {
    const onClose = vi.fn();
    open(onClose);
    expect(screen.getByText("No repositories added yet.")).toBeTruthy();
    fireEvent.click(screen.getByText("Close", { selector: "button" }));
    expect(onClose).toHaveBeenCalled();
  });

  // Rows as the start-up load finds them, in the host's words or the page's.
  test.each([
    ["pending", null, " Pending", "bg-secondary", null],
    ["indexing", null, " Indexing", "text-purple-700", null],
    ["ready", null, " Ready", "text-green-700", null],
    ["error", "Failed to clone repo: 404", " Error", "bg-destructive", "Failed to clone repo: 404"],
    ["error", "", " Error", "bg-destructive", null],
    ["Error", "Failed to clone repo: 404", "Error", "bg-secondary", null],
    ["Cloning", null, "Cloning", "bg-secondary", null],
    ["Fetching", null, "Fetching", "bg-secondary", null],
  ])("status %j with message %j: badge %j (%s), message line %j", async (status, message, badge, style, line) => {
    hostSql(
      "INSERT INTO docs_repos (id, url, dir, status, error_message, created_at) VALUES ('0195e826-0000-7000-8000-000000000001', $1, 'docs', $2, $3, datetime('now'))",
      [URL, status, message],
    );
    await initDatabase();
    open();
    const row = rowOf("docs");
    const shown = within(row).getByText(badge.trim());
    expect([shown.textContent, shown.className.includes(style)]).toEqual([badge, true]);
    expect(within(row).getByTitle(URL).textContent).toBe(URL);
    const messageLine = message ? within(row).queryByTitle(message) : null;
    expect(messageLine?.textContent ?? null).toBe(line);
  });

  test("rows follow the store: loaded ones newest first, then those added", async () => {
    for (const [id, dir] of [["0195e826-0000-7000-8000-000000000001", "older"], ["0195e826-0000-7000-8000-000000000002", "newer"]]) {
      hostSql("INSERT INTO docs_repos (id, url, dir, status, created_at) VALUES ($1, $2, $3, 'ready', datetime('now'))", [
        id,
        `https://example.com/acme/${dir}.git`,
        dir,
      ]);
    }
    await initDatabase();
    pendingCommand("clone_and_index_repository");
    await dataActions.addDocsRepo(URL, "added");
    open();
    const dirs = [...document.querySelectorAll(".font-medium.truncate")].map((line) => line.textContent);
    expect(dirs).toEqual(["newer", "older", "added"]);
  });

  test("the trash button deletes at once and says so", async () => {
    pendingCommand("clone_and_index_repository");
    await dataActions.addDocsRepo(URL, "docs");
    open();
    fireEvent.click(screen.getByTitle("Delete docs"));
    expect(await screen.findByText('Repository "docs" deleted.')).toBeTruthy();
    expect(screen.queryByText("docs")).toBeNull();
    expect(storedRows()).toEqual([]);
    expect(host.calls.filter((call) => call.cmd === "delete_docs_repo")).toHaveLength(1);
  });

  test("a failed deletion keeps the row and says so", async () => {
    pendingCommand("clone_and_index_repository");
    await dataActions.addDocsRepo(URL, "docs");
    open();
    host.overrides.set("plugin:sql|execute", () => {
      throw "database is locked";
    });
    fireEvent.click(screen.getByTitle("Delete docs"));
    expect(await screen.findByText("Failed to delete repository.")).toBeTruthy();
    expect(rowOf("docs")).toBeTruthy();
  });
});
