import "../../test/host";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { MemoryRouter } from "react-router-dom";
import { Toaster } from "sonner";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { appActions, useAppStore } from "../../data/appStore";
import { dataActions } from "../../data/dataActions";
import { useDataStore } from "../../data/dataStore";
import { useUiStore } from "../../data/uiStore";
import { defaultProjectId } from "../../data/defaults";
import { initDatabase } from "../../data/startup";
import { chatAvatarRenders } from "../../test/avatarRenders";
import { givePanelsHeight } from "../../test/layout";
import { failExecuteStartingWith, freshWorkspace, hostSelect, logMessages } from "../../test/fixtures";
import { Sidebar } from "./Sidebar";
import { untilSettled } from "../../test/allowances";

vi.mock("../kit/Avatars", async (original) =>
  (await import("../../test/avatarRenders")).countingChatAvatars(original),
);

beforeEach(async () => {
  freshWorkspace();
  await initDatabase();
  appActions.setActiveChat(defaultProjectId);
});
afterEach(cleanup);

function show() {
  return render(
    <MemoryRouter>
      <Sidebar />
      <Toaster />
    </MemoryRouter>,
  );
}

async function menuAction(rowText: string, item: string) {
  fireEvent.contextMenu(screen.getByText(rowText));
  await act(async () => {
    fireEvent.click(await screen.findByText(item));
  });
}

const projectNames = () => [...document.querySelectorAll("[data-project-id]")].map((row) => row.textContent);

describe("sidebar", () => {
  test("the last project cannot be deleted: an alert says why and the row stays", async () => {
    const alert = vi.fn();
    vi.stubGlobal("alert", alert);
    show();
    await menuAction("VemoraChat", "Delete");
    expect(alert).toHaveBeenCalledWith("Cannot delete the last project");
    expect(projectNames()).toEqual(["VVemoraChat"]);
  });

  test("the last chat cannot be deleted: an error toast says why", async () => {
    show();
    await menuAction("Personal", "Delete");
    expect(await screen.findByText("Cannot delete the last chat")).toBeTruthy();
  });

  test("a starred project is listed first, and unstarring puts it back in store order", async () => {
    show();
    await act(async () => {
      await dataActions.createProject("Second");
    });
    // Row text is the avatar's initials followed by the name.
    expect(projectNames()).toEqual(["VVemoraChat", "SSecond"]);
    await menuAction("Second", "Star");
    expect(projectNames()).toEqual(["SSecond", "VVemoraChat"]);
    await menuAction("Second", "Unstar");
    expect(projectNames()).toEqual(["VVemoraChat", "SSecond"]);
  });

  test("New Project adds an expanded project whose first chat is active", async () => {
    show();
    const before = useAppStore.getState().activeChatId;
    fireEvent.click(screen.getByText("New Project"));
    await vi.waitFor(() => expect(useAppStore.getState().activeChatId).not.toBe(before), untilSettled);
    const active = useAppStore.getState().activeChatId!;
    const chat = useDataStore.getState().chats[active];
    expect(useDataStore.getState().projects[chat.project_id].name).toBe("New Project");
    expect(document.querySelector(`[data-chat-id="${active}"]`)?.textContent).toContain("Untitled");
  });

  // A user keeps every chat they ever made; showing another one must not
  // cost a render of each.
  test("selecting a chat renders again only the rows whose selection changed", async () => {
    const chats = [];
    for (let i = 0; i < 40; i++) chats.push(await dataActions.createChat(defaultProjectId, `Chat ${i}`, ""));
    using _panels = givePanelsHeight(800);
    act(() => appActions.setActiveChat(defaultProjectId));
    show();
    for (const chat of chats.slice(0, 10)) {
      chatAvatarRenders.count = 0;
      fireEvent.click(document.querySelector(`[data-chat-id="${chat}"]`)!);
      expect(document.querySelector(`[data-chat-id="${chat}"]`)?.getAttribute("aria-current")).toBe("true");
      expect(chatAvatarRenders.count).toBeLessThanOrEqual(2);
    }
  });

  test("a deleted project comes back with its chats through the toast's Undo", async () => {
    show();
    let chat = "";
    await act(async () => {
      await dataActions.createProject("Travel");
      const project = Object.values(useDataStore.getState().projects).find((row) => row.name === "Travel")!;
      chat = await dataActions.createChat(project.id, "Lyon trip", "");
    });
    const stored = () => hostSelect<{ deleted_at: string | null }>("SELECT deleted_at FROM projects WHERE name = 'Travel'");

    await menuAction("Travel", "Delete");
    expect(await screen.findByText("Project has been deleted")).toBeTruthy();
    expect(projectNames()).toEqual(["VVemoraChat"]);
    expect(stored()[0].deleted_at).not.toBeNull();

    await act(async () => {
      fireEvent.click(screen.getByText("Undo"));
    });
    await vi.waitFor(() => expect(projectNames()).toEqual(["VVemoraChat", "TTravel"]), untilSettled);
    expect(stored()[0].deleted_at).toBeNull();
    expect(document.querySelector(`[data-chat-id="${chat}"]`)?.textContent).toContain("Lyon trip");
  });

  test("Clone makes the copy active and confirms it", async () => {
    show();
    await menuAction("Personal", "Clone");
    expect(await screen.findByText("Chat cloned successfully")).toBeTruthy();
    const active = useAppStore.getState().activeChatId!;
    expect(useDataStore.getState().chats[active].name).toBe("Personal (copy)");
  });
});

describe("failed writes", () => {
  // The database refuses the statement; the user must learn that nothing happened.
  test.each([
    {
      what: "New Chat",
      failing: "INSERT INTO chats",
      run: async () => {
        fireEvent.click(screen.getByText("New Chat"));
      },
      toast: "Failed to create chat",
      log: "Error creating chat:",
    },
    {
      what: "Star of a project",
      failing: "UPDATE projects",
      run: () => menuAction("VemoraChat", "Star"),
      toast: "Failed to update project",
      log: "Error starring project:",
    },
    {
      what: "Undo of a chat deletion",
      failing: "UPDATE chats SET deleted_at = null",
      run: async () => {
        await dataActions.createChat(defaultProjectId, "Second", "");
        await menuAction("Second", "Delete");
        fireEvent.click(await screen.findByText("Undo"));
      },
      toast: "Failed to undo the deletion",
      log: "Error undoing deletion:",
    },
  ])("$what shows an error toast and logs", async ({ failing, run, toast, log }) => {
    show();
    failExecuteStartingWith(failing);
    await act(run);
    expect(await screen.findByText(toast)).toBeTruthy();
    expect(logMessages("error").some((message) => message.startsWith(log))).toBe(true);
  });
});

describe("keyboard", () => {
  // Rows are stops of the tab order that Enter and Space activate.
  test.each(["Enter", " "])("%j on a chat row selects the chat", async (key) => {
    const second = await dataActions.createChat(defaultProjectId, "Second", "");
    act(() => appActions.setActiveChat(defaultProjectId));
    show();
    const row = document.querySelector(`[data-chat-id="${second}"]`) as HTMLElement;
    expect(row.tabIndex).toBe(0);
    fireEvent.keyDown(row, { key });
    expect(useAppStore.getState().activeChatId).toBe(second);
  });

  test.each(["Enter", " "])("%j on a project row folds and unfolds it", (key) => {
    show();
    const row = document.querySelector("[data-project-id]") as HTMLElement;
    expect(row.tabIndex).toBe(0);
    expect(row.getAttribute("aria-expanded")).toBe("true");
    fireEvent.keyDown(row, { key });
    expect(row.getAttribute("aria-expanded")).toBe("false");
  });

  test("a project's and a chat's row give their whole name as its tooltip", async () => {
    const projectName = "A project whose name is far longer than the sidebar has room for";
    const chatName = "A chat whose name is also far longer than its row in the sidebar";
    await dataActions.updateProject(defaultProjectId, projectName, false);
    await dataActions.updateChat(defaultProjectId, chatName, false);
    show();
    for (const name of [projectName, chatName]) expect(screen.getByText(name).getAttribute("title")).toBe(name);
  });

  test("the logo is a button that opens the logs", () => {
    show();
    const logo = screen.getByRole("button", { name: "Vemora Chat Logo" });
    fireEvent.click(logo);
    expect(useUiStore.getState().logsModalOpen).toBe(true);
  });
});

describe("menus from the keyboard", () => {
  const menuKeys = [
    ["the Menu key", { key: "ContextMenu" }],
    ["Shift+F10", { key: "F10", shiftKey: true }],
  ] as const;

  test.each(menuKeys)("%s on a focused chat row opens its menu with the focus on its first item, and arrows move", async (_, key) => {
    show();
    const row = document.querySelector(`[data-chat-id="${defaultProjectId}"]`) as HTMLElement;
    row.focus();
    fireEvent.keyDown(row, key);
    const items = await screen.findAllByRole("menuitem");
    expect(items.map((item) => item.textContent)).toEqual(["Star", "Rename Chat", "Clone", "Delete"]);
    await vi.waitFor(() => expect(document.activeElement).toBe(items[0]));
    fireEvent.keyDown(items[0], { key: "ArrowDown" });
    await vi.waitFor(() => expect(document.activeElement).toBe(items[1]));
    fireEvent.keyDown(items[1], { key: "Escape" });
    await vi.waitFor(() => expect(screen.queryByRole("menu")).toBeNull());
    await vi.waitFor(() => expect(document.activeElement).toBe(row));
  });

  test.each(menuKeys)("%s on a focused project row opens the project's menu, whose items act", async (_, key) => {
    show();
    const row = document.querySelector("[data-project-id]") as HTMLElement;
    row.focus();
    fireEvent.keyDown(row, key);
    const items = await screen.findAllByRole("menuitem");
    expect(items.map((item) => item.textContent)).toEqual(["Star", "Rename", "Delete"]);
    expect(row.getAttribute("aria-expanded")).toBe("true");
    await vi.waitFor(() => expect(document.activeElement).toBe(items[0]));
    await act(async () => {
      fireEvent.keyDown(items[0], { key: "Enter" });
    });
    await vi.waitFor(() => expect(useDataStore.getState().projects[defaultProjectId].star).toBe(true), untilSettled);
    expect(row.getAttribute("aria-expanded")).toBe("true");
  });

  test("other keys and a key on a control inside the row open no menu", () => {
    show();
    const row = document.querySelector("[data-project-id]") as HTMLElement;
    fireEvent.keyDown(row, { key: "F10" });
    fireEvent.keyDown(row.querySelector("span")!, { key: "ContextMenu" });
    expect(screen.queryByRole("menu")).toBeNull();
  });
});
