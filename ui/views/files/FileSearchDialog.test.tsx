import "../../test/host";
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import type { ProjectDirFile } from "../../data/records";
import { host } from "../../test/host";
import { freshWorkspace, hostIndexedFolder } from "../../test/fixtures";
import { FileSearchDialog } from "./FileSearchDialog";

const dirId = "dir-app";
let picked: ProjectDirFile[];

beforeEach(() => {
  freshWorkspace();
  picked = [];
  hostIndexedFolder(dirId, [
    { path: "src", dir: true },
    { path: "src/alpha.ts" },
    { path: "src/beta.ts" },
    { path: "docs/gamma.md" },
  ]);
  hostIndexedFolder("dir-other", [{ path: "src/alpha-elsewhere.ts" }]);
});
afterEach(cleanup);

function Harness({ startOpen = true }: { startOpen?: boolean }) {
  const [open, setOpen] = useState(startOpen);
  return (
    <>
      <button onClick={() => setOpen(true)}>reopen</button>
      <FileSearchDialog
        isOpen={open}
        onClose={() => setOpen(false)}
        onFileSelect={(file) => picked.push(file)}
        projectDirId={dirId}
      />
    </>
  );
}

const field = () => screen.getByLabelText("Search for files to attach") as HTMLInputElement;
const sleep = (ms: number) => act(() => new Promise((resolve) => setTimeout(resolve, ms)));
const fileSearches = () =>
  host.calls.filter((call) => call.cmd === "plugin:sql|select" && String(call.args?.query).includes("project_dirs_files"));
const optionNames = () => screen.queryAllByRole("option").map((option) => option.querySelector("div")!.textContent);
const closed = () => waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
const selected = () => field().getAttribute("aria-activedescendant");

async function search(query: string) {
  fireEvent.change(field(), { target: { value: query } });
  await screen.findAllByRole("option");
}

function press(key: string) {
  const [name, shift] = key === "Shift+Tab" ? ["Tab", true] : [key, false];
  return fireEvent.keyDown(field(), { key: name, shiftKey: shift });
}

describe("searching", () => {
  test("typing in quick succession asks the database once, for the last text, within the folder's files", async () => {
    render(<Harness />);
    for (const text of ["t", "ts", ".ts"]) fireEvent.change(field(), { target: { value: text } });
    await screen.findAllByRole("option");
    expect(fileSearches().map((call) => call.args?.values)).toEqual([[dirId, ".ts"]]);
    expect(optionNames().sort()).toEqual(["alpha.ts", "beta.ts"]);
    expect(screen.getByText("src/alpha.ts")).toBeTruthy();
  });

  test.each([
    ["", null],
    ["nothing-like-this", "No files found."],
  ])("the query %j shows %j and no list", async (query, text) => {
    render(<Harness />);
    fireEvent.change(field(), { target: { value: query } });
    await sleep(120);
    await waitFor(() => expect(screen.queryByText("No files found.")?.textContent ?? null).toBe(text));
    expect(screen.queryByRole("listbox")).toBeNull();
  });

  test("a failing search writes to the console and empties the list", async () => {
    render(<Harness />);
    await search("alpha");
    host.overrides.set("plugin:sql|select", () => {
      throw new Error("disk I/O error");
    });
    fireEvent.change(field(), { target: { value: "beta" } });
    await screen.findByText("No files found.");
    expect(vi.mocked(console.error).mock.calls.some((call) => call[0] === "Error searching files:")).toBe(true);
  });

  test("closing cancels a search still waiting, and reopening starts empty", async () => {
    render(<Harness />);
    await search("alpha");
    const before = fileSearches().length;
    fireEvent.change(field(), { target: { value: "beta" } });
    press("Escape");
    await sleep(120);
    expect(fileSearches().length).toBe(before);
    fireEvent.click(screen.getByText("reopen"));
    expect(field().value).toBe("");
    expect(screen.queryAllByRole("option")).toEqual([]);
    await waitFor(() => expect(document.activeElement).toBe(field()));
  });
});

describe("keyboard and mouse", () => {
  test("closing gives the focus back to the control that opened it", async () => {
    render(<Harness startOpen={false} />);
    const opener = screen.getByText("reopen");
    opener.focus();
    fireEvent.click(opener);
    await waitFor(() => expect(document.activeElement).toBe(field()));
    press("Escape");
    await closed();
    expect(document.activeElement).toBe(opener);
  });


  test.each([
    [["ArrowDown"], 0],
    [["ArrowDown", "ArrowDown", "ArrowDown", "ArrowDown"], 0],
    [["ArrowUp"], 2],
    [["ArrowDown", "ArrowUp"], 2],
    [["Tab", "Tab"], 1],
    [["Tab", "Tab", "Tab", "Tab"], null],
    [["Shift+Tab"], 2],
    [["ArrowDown", "Shift+Tab"], null],
  ])("with three results %j selects %s", async (keys, index) => {
    render(<Harness />);
    await search(".");
    expect(optionNames()).toHaveLength(3);
    field().blur();
    for (const key of keys) expect(press(key)).toBe(false);
    expect(selected()).toBe(index === null ? null : `file-option-${index}`);
    if (index === null) expect(document.activeElement).toBe(field());
    else expect(screen.getAllByRole("option")[index].getAttribute("aria-selected")).toBe("true");
  });

  test("Tab without results leaves the focus to the browser", async () => {
    render(<Harness />);
    expect(press("Tab")).toBe(true);
  });

  test.each([
    [["Enter"], 0],
    [["ArrowUp", "Enter"], 2],
  ])("%j picks result %s and closes", async (keys, index) => {
    render(<Harness />);
    await search(".");
    const names = optionNames();
    for (const key of keys) press(key);
    expect(picked.map((file) => file.name)).toEqual([names[index]]);
    expect(picked[0]).toMatchObject({ project_dir_id: dirId, is_dir: false });
    await closed();
  });

  test("the pointer selects an item and a click picks it", async () => {
    render(<Harness />);
    await search(".");
    const option = screen.getAllByRole("option")[1];
    const name = optionNames()[1];
    fireEvent.mouseEnter(option);
    expect(selected()).toBe("file-option-1");
    fireEvent.click(option);
    expect(picked.map((file) => file.name)).toEqual([name]);
    await closed();
  });

  test("a click on the backdrop closes, a click inside does not", async () => {
    render(<Harness />);
    const dialog = screen.getByRole("dialog");
    fireEvent.click(dialog);
    expect(screen.getByRole("dialog")).toBeTruthy();
    fireEvent.click(dialog.parentElement!);
    await closed();
    expect(document.body.style.overflow).toBe("");
  });
});

describe("acting on the answer to the query as it stands", () => {
  // Holds the database's answer to the searches for `held` until released,
  // as a busy machine does.
  function holdSearches(held: string) {
    let release!: () => void;
    const gate = new Promise<void>((resolve) => (release = resolve));
    host.overrides.set("plugin:sql|select", async (args) => {
      const values = args.values as unknown[];
      if (String(args.query).includes("project_dirs_files") && values[1] === held) await gate;
      return host.sql!.handle("plugin:sql|select", args as never);
    });
    return release;
  }
  const asked = (text: string) => waitFor(() => expect(fileSearches().some((call) => (call.args?.values as unknown[])[1] === text)).toBe(true));

  test.each([
    ["waiting in the debounce", "beta", ["beta.ts"]],
    ["waiting for the database", "beta", ["beta.ts"]],
    ["waiting for the database", "nothing-like-this", []],
  ])("Enter while the new query's search is %s picks from its answer: %j gives %j", async (stage, query, expected) => {
    render(<Harness />);
    await search("alpha");
    const release = holdSearches(query);
    fireEvent.change(field(), { target: { value: query } });
    if (stage === "waiting for the database") await asked(query);
    // The earlier list is gone, so neither a click nor Enter can take it.
    expect(screen.queryAllByRole("option")).toEqual([]);
    expect(screen.getByText("Loading...")).toBeTruthy();
    press("Enter");
    expect(picked).toEqual([]);
    release();
    if (expected.length > 0) await closed();
    else await screen.findByText("No files found.");
    expect(picked.map((file) => file.name)).toEqual(expected);
  });

  test("an earlier query's search answering last leaves the list of the query as it stands", async () => {
    render(<Harness />);
    const release = holdSearches("alpha");
    fireEvent.change(field(), { target: { value: "alpha" } });
    await asked("alpha");
    await search("gamma");
    release();
    await sleep(120);
    expect(optionNames()).toEqual(["gamma.md"]);
    press("Enter");
    expect(picked.map((file) => file.name)).toEqual(["gamma.md"]);
  });
});
