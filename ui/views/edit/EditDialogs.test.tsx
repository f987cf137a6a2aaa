import "../../test/host";
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { MemoryRouter } from "react-router-dom";
import { toast } from "sonner";
import { afterEach, beforeAll, beforeEach, describe, expect, test } from "vitest";
import { appActions } from "../../data/appStore";
import { dataActions } from "../../data/dataActions";
import { useDataStore } from "../../data/dataStore";
import { defaultProjectId } from "../../data/defaults";
import { initDatabase, loadAllData } from "../../data/startup";
import { uiActions, useUiStore } from "../../data/uiStore";
import { host } from "../../test/host";
import {
  failExecuteStartingWith,
  freshWorkspace,
  hostIndexedFolder,
  hostSelect,
  hostSql,
  logMessages,
} from "../../test/fixtures";
import { MainLayout } from "../shell/MainLayout";
import { FileSearchDialog } from "../files/lazyFileSearchDialog";
import { EditChatDialog, EditProjectDialog } from "../lazyViews";
import { COLD_IMPORT_MS } from "../../test/allowances";

const chatId = defaultProjectId;
const projectId = defaultProjectId;
const dirId = "dir-app";
const dirPath = `/home/user/${dirId}`;
let indexRuns: unknown[];
let pickerAnswer: string | null;
let pickerCalls: unknown[];

// The dialogs' chunks load before any test opens them; how a chunk loads is
// the lazy view's own test.
beforeAll(() => Promise.all([EditChatDialog.load(), EditProjectDialog.load(), FileSearchDialog.load()]), COLD_IMPORT_MS);

beforeEach(async () => {
  freshWorkspace();
  indexRuns = [];
  pickerCalls = [];
  pickerAnswer = dirPath;
  host.overrides.set("index_files", (args) => {
    indexRuns.push(args);
    return null;
  });
  host.overrides.set("plugin:dialog|open", (args) => {
    pickerCalls.push(args);
    return pickerAnswer;
  });
  hostIndexedFolder(dirId, [{ path: "src/alpha.ts" }, { path: "src/beta.ts" }]);
  await initDatabase();
  appActions.setActiveChat(chatId);
});
// Toasts outlive a test in sonner's own queue.
afterEach(() => {
  cleanup();
  toast.dismiss();
});

function show() {
  return render(
    <MemoryRouter>
      <MainLayout />
    </MemoryRouter>,
  );
}

const field = (placeholder: string) => screen.getByPlaceholderText(placeholder) as HTMLInputElement;
const button = (name: string) => screen.getByRole("button", { name }) as HTMLButtonElement;
const typeInto = (placeholder: string, value: string) => fireEvent.change(field(placeholder), { target: { value } });
const click = (name: string) => act(async () => fireEvent.click(button(name)));
const chatRow = () => hostSelect<{ name: string; star: string; system_message: string; project_dir_id: string | null }>(
  "SELECT name, star, system_message, project_dir_id FROM chats WHERE id = $1",
  [chatId],
)[0];
const storedAttachments = () =>
  hostSelect<{ absolute_path: string }>("SELECT absolute_path FROM chat_attachments WHERE chat_id = $1 ORDER BY absolute_path", [chatId]).map(
    (row) => row.absolute_path,
  );


async function bindFolder() {
  await dataActions.updateChatPath(chatId, projectId, dirPath);
  await waitFor(() => expect(useDataStore.getState().chats[chatId].project_dir_id).toBe(dirId));
}

function openEditChat() {
  show();
  act(() => uiActions.setEditChatModal(true, chatId));
}

describe("Edit Project", () => {
  const openEditProject = async (star: boolean) => {
    await dataActions.updateProject(projectId, "VemoraChat", star);
    show();
    act(() => uiActions.setEditProjectModal(true, projectId));
    expect(field("Enter project name").value).toBe("VemoraChat");
  };

  test.each([
    ["  Renamed  ", true, "Renamed"],
    ["Work", false, "Work"],
  ])("saving %j (starred %s) stores %j, keeps the star and closes", async (typed, star, saved) => {
    await openEditProject(star);
    typeInto("Enter project name", typed);
    await click("Save changes");
    expect(hostSelect("SELECT name, star FROM projects WHERE id = $1", [projectId])).toEqual([
      { name: saved, star: String(star) },
    ]);
    expect(useUiStore.getState()).toMatchObject({ editProjectModalOpen: false, editProjectId: null });
  });

  test("a name of spaces only cannot be saved", async () => {
    await openEditProject(false);
    typeInto("Enter project name", "   ");
    expect(button("Save changes").disabled).toBe(true);
  });

  test("a failed save is logged and the dialog stays open", async () => {
    await openEditProject(false);
    failExecuteStartingWith("UPDATE projects");
    typeInto("Enter project name", "Other");
    await click("Save changes");
    expect(logMessages("error").some((message) => message.startsWith("Error updating project:"))).toBe(true);
    expect(useUiStore.getState().editProjectModalOpen).toBe(true);
    expect(screen.getByText("Edit Project")).toBeTruthy();
  });
});

describe("Edit Chat, saving", () => {
  test.each([
    ["  Be brief.  ", "Be brief."],
    ["   ", "You are a helpful assistant"],
  ])("the system message %j stores %j; the name is trimmed and the star kept", async (typed, stored) => {
    await dataActions.updateChat(chatId, "Personal", true);
    openEditChat();
    expect(field("Enter chat name").value).toBe("Personal");
    typeInto("Enter chat name", " Renamed ");
    typeInto("Enter system message for the AI", typed);
    await click("Save changes");
    expect(await screen.findByText("Chat updated successfully")).toBeTruthy();
    expect(chatRow()).toMatchObject({ name: "Renamed", star: "true", system_message: stored });
    expect(useUiStore.getState().editChatModalOpen).toBe(false);
  });

  test("saving a chat with a folder indexes it again, also when the folder did not change", async () => {
    await bindFolder();
    const before = indexRuns.length;
    openEditChat();
    await click("Save changes");
    await screen.findByText("Chat updated successfully");
    expect(indexRuns.slice(before)).toContainEqual({ id: dirId, pathStr: dirPath });
  });

  test("a failing step shows an error, keeps the dialog open and keeps the steps already done", async () => {
    openEditChat();
    failExecuteStartingWith("UPDATE chats SET system_message");
    typeInto("Enter chat name", "Renamed");
    typeInto("Enter system message for the AI", "New instructions");
    await click("Save changes");
    expect(await screen.findByText("Failed to update chat")).toBeTruthy();
    expect(logMessages("error").some((message) => message.startsWith("Error updating chat:"))).toBe(true);
    expect(chatRow()).toMatchObject({ name: "Renamed", system_message: "You are a helpful assistant" });
    expect(screen.getByText("Edit Chat")).toBeTruthy();
  });

  // A double click, or Enter pressed twice, reaches the form again while the
  // first save is still waiting for the database.
  test("a second submit while saving stores the attachments once and reports once", async () => {
    hostSql("INSERT INTO chat_attachments (id, chat_id, absolute_path, name, ext, is_dir) VALUES ('att-a', $1, '/w/a.md', 'a.md', 'md', 'false')", [chatId]);
    await loadAllData();
    openEditChat();
    await act(async () => {
      fireEvent.click(button("Save changes"));
      fireEvent.click(button("Save changes"));
    });
    expect(await screen.findAllByText("Chat updated successfully")).toHaveLength(1);
    await waitFor(() => expect(useUiStore.getState().editChatModalOpen).toBe(false));
    expect(storedAttachments()).toEqual(["/w/a.md"]);
  });

  test("a chat gone from the store is not saved", async () => {
    openEditChat();
    act(() =>
      useDataStore.setState((state) => {
        const { [chatId]: _gone, ...chats } = state.chats;
        return { chats };
      }),
    );
    typeInto("Enter chat name", "Renamed");
    await click("Save changes");
    expect(await screen.findByText("Chat not found")).toBeTruthy();
    expect(chatRow().name).toBe("Personal");
  });
});

describe("Edit Chat, folder", () => {
  // The chooser starts where the chat's folder is, or, without one, where the
  // host starts it (the home folder).
  const pickerOptions = (defaultPath: string | null) => ({
    options: { directory: true, multiple: false, title: "Select Project Directory", defaultPath },
  });

  test("Set Path binds the chosen folder at once; Cancel keeps it and reopening shows Change, whose chooser starts there", async () => {
    openEditChat();
    expect(screen.getByText("(not specified)")).toBeTruthy();
    expect(screen.queryByText("(You can use @@ to attach files)")).toBeNull();
    await click("Set Path");
    expect(pickerCalls).toEqual([pickerOptions(null)]);
    await waitFor(() => expect(chatRow().project_dir_id).toBe(dirId));
    expect(screen.getByText(dirPath)).toBeTruthy();
    expect(await screen.findByText("(You can use @@ to attach files)")).toBeTruthy();
    await click("Cancel");
    act(() => uiActions.setEditChatModal(true, chatId));
    expect(screen.getByText(dirPath)).toBeTruthy();
    expect(button("Change")).toBeTruthy();
    await click("Change");
    expect(pickerCalls).toEqual([pickerOptions(null), pickerOptions(dirPath)]);
  });

  test("a cancelled picker changes nothing", async () => {
    pickerAnswer = null;
    openEditChat();
    await click("Set Path");
    expect(screen.getByText("(not specified)")).toBeTruthy();
    expect(chatRow().project_dir_id).toBeNull();
    expect(indexRuns).toEqual([]);
  });
});

describe("Edit Chat, attached files", () => {
  const systemMessage = () => field("Enter system message for the AI").value;

  test("with a folder, @@ hides the dialog for the search; a pick brings it back with a chip and the name", async () => {
    await bindFolder();
    openEditChat();
    typeInto("Enter system message for the AI", "Read @@");
    await waitFor(() => expect(screen.queryByText("Edit Chat")).toBeNull());
    const search = await screen.findByLabelText("Search for files to attach");
    fireEvent.change(search, { target: { value: "beta" } });
    await screen.findAllByRole("option");
    fireEvent.keyDown(search, { key: "Enter" });
    expect(await screen.findByText("Edit Chat")).toBeTruthy();
    expect(systemMessage()).toBe("Read beta.ts");
    expect(screen.getByTitle("Remove src/beta.ts").parentElement!.title).toBe("src/beta.ts");
  });

  test("without a folder, @@ stays as typed and the dialog stays", async () => {
    openEditChat();
    typeInto("Enter system message for the AI", "Read @@");
    expect(systemMessage()).toBe("Read @@");
    expect(screen.getByText("Edit Chat")).toBeTruthy();
    expect(screen.queryByLabelText("Search for files to attach")).toBeNull();
  });

  test.each([
    ["Cancel", ["/w/a.md", "/w/b.md"]],
    ["Save changes", ["/w/b.md"]],
  ])("removing a stored attachment, then %s, stores %j", async (action, stored) => {
    hostSql("INSERT INTO chat_attachments (id, chat_id, absolute_path, name, ext, is_dir) VALUES ('att-a', $1, '/w/a.md', 'a.md', 'md', 'false')", [chatId]);
    hostSql("INSERT INTO chat_attachments (id, chat_id, absolute_path, name, ext, is_dir) VALUES ('att-b', $1, '/w/b.md', 'b.md', 'md', 'false')", [chatId]);
    await loadAllData();
    openEditChat();
    expect(screen.getByTitle("/w/a.md").textContent).toBe("a.md");
    fireEvent.click(screen.getByTitle("Remove /w/a.md"));
    expect(screen.queryByTitle("/w/a.md")).toBeNull();
    await click(action);
    await waitFor(() => expect(storedAttachments()).toEqual(stored));
    expect(useUiStore.getState().editChatModalOpen).toBe(false);
  });
});
