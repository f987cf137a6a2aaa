import "../../test/host";
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { MemoryRouter, Route, Routes } from "react-router-dom";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { dataActions } from "../../data/dataActions";
import { useDataStore } from "../../data/dataStore";
import { host } from "../../test/host";
import { freshWorkspace, hostSelect, hostSql, logMessages } from "../../test/fixtures";
import { archivedWorkspace, ids, now, texts } from "./archiveFixture";
import { ArchivePage } from "./ArchivePage";
import { useArchiveStore } from "./archiveStore";
import { chatAvatarRenders } from "../../test/avatarRenders";
import { givePanelsHeight } from "../../test/layout";

vi.mock("../kit/Avatars", async (original) =>
  (await import("../../test/avatarRenders")).countingChatAvatars(original),
);

let alert: ReturnType<typeof vi.fn>;

beforeEach(async () => {
  freshWorkspace();
  alert = vi.fn();
  vi.stubGlobal("alert", alert);
  await archivedWorkspace();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

// Lets the host's answers and the timers up to `ms` from now run.
async function settle(ms = 0) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

async function showArchive() {
  render(
    <MemoryRouter initialEntries={["/archive"]}>
      <Routes>
        <Route path="/" element={<div>Workspace page</div>} />
        <Route path="/archive" element={<ArchivePage />} />
      </Routes>
    </MemoryRouter>,
  );
  expect(screen.getByText("Loading archived chats...")).toBeTruthy();
  await settle();
}

const shownThreads = () => [...document.querySelectorAll("[data-thread-id]")].map((block) => block.getAttribute("data-thread-id"));
const block = (threadId: string) => document.querySelector(`[data-thread-id="${threadId}"]`) as HTMLElement;

async function search(text: string) {
  fireEvent.change(screen.getByPlaceholderText("Search archives..."), { target: { value: text } });
  await settle(400);
}

// A row of the archive sidebar, by its project or chat id.
const projectRow = (id: string) => document.querySelector(`aside [data-project-id="${id}"]`) as HTMLElement;
const chatRow = (id: string) => document.querySelector(`aside [data-chat-id="${id}"]`) as HTMLElement;

async function menuAction(row: HTMLElement, item: string) {
  fireEvent.contextMenu(row);
  await settle();
  await act(async () => {
    fireEvent.click(screen.getByRole("menuitem", { name: item }));
  });
  await settle();
}

describe("archive page", () => {
  test("shows the archived threads of yesterday and today with their chat, project and messages", async () => {
    await showArchive();
    expect(shownThreads()).toEqual([ids.clearedThread, ids.travelThread]);

    const eggs = within(block(ids.clearedThread));
    expect(eggs.getByRole("heading").textContent).toBe("Eggs");
    expect(eggs.getByText("Recipes", { selector: "span" })).toBeTruthy();
    expect(eggs.getByText("From: Recipes")).toBeTruthy();
    expect(eggs.getByText(texts.eggQuestion)).toBeTruthy();
    // The reply as Markdown, its code highlighted without the chat view's copy buttons.
    expect(eggs.getByText("nine").tagName).toBe("STRONG");
    expect(block(ids.clearedThread).querySelector("pre code.language-python")?.textContent).toBe("boil(egg, minutes=9)");
    expect(eggs.queryByTitle("Copy code")).toBeNull();

    // A live thread of a deleted chat names the deleted chat.
    const travel = within(block(ids.travelThread));
    expect(travel.getByText("Chat:").parentElement?.textContent).toBe("Chat: Travel Plans");
    expect(travel.getByText("Project:").parentElement?.textContent).toBe("Project: VemoraChat");
    expect(travel.queryByText(/^From:/)).toBeNull();
    expect(travel.queryByText(texts.trainAnswer)).toBeNull();
  });

  test("the filter panel moves the window by a day and hides either kind of message", async () => {
    await showArchive();
    fireEvent.click(screen.getByText("Filters"));
    await settle(300);
    const next = screen.getByRole("button", { name: "Next day" }) as HTMLButtonElement;
    fireEvent.click(next);
    expect(screen.getByText("Mar 28 - Mar 29, 2025")).toBeTruthy();
    expect(next.disabled).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "Previous day" }));
    fireEvent.click(screen.getByRole("button", { name: "Previous day" }));
    fireEvent.click(screen.getByRole("button", { name: "Previous day" }));
    expect(screen.getByText("Mar 25 - Mar 26, 2025")).toBeTruthy();
    expect(shownThreads()).toEqual([ids.travelThread]);
    expect(within(block(ids.travelThread)).getByText(texts.trainAnswer)).toBeTruthy();

    fireEvent.click(screen.getByText("Reset Filters"));
    fireEvent.click(screen.getByLabelText("User Messages"));
    expect(shownThreads()).toEqual([ids.clearedThread]);
    fireEvent.click(screen.getByLabelText("Assistant Messages"));
    expect(screen.getByText("No messages to display")).toBeTruthy();
  });

  test("the query reaches the store only once typing has paused for 400 ms", async () => {
    await showArchive();
    const box = screen.getByPlaceholderText("Search archives...");
    fireEvent.change(box, { target: { value: "Ly" } });
    await settle(300);
    fireEvent.change(box, { target: { value: "Lyon" } });
    await settle(399);
    expect(useArchiveStore.getState().filterQuery).toBe("");
    expect(screen.getByText("Projects")).toBeTruthy();
    await settle(1);
    expect(useArchiveStore.getState().filterQuery).toBe("Lyon");
    expect(screen.getByText("Found 1 messages in 1 threads")).toBeTruthy();
    expect(shownThreads()).toEqual([ids.travelThread]);
  });

  test.each([
    { query: "travel", chats: ["Travel Plans"], found: null },
    { query: "o", chats: ["Personal"], found: "Found 5 messages in 3 threads" },
    { query: "nine", chats: [], found: "Found 1 messages in 1 threads" },
    { query: "zzz", chats: [], found: null },
  ])("the search results for $query", async ({ query, chats, found }) => {
    await showArchive();
    await search(query);
    expect(screen.getByText("Search Results")).toBeTruthy();
    expect(screen.queryByText("Projects")).toBeNull();
    const listed = [...document.querySelectorAll("aside [data-chat-id]")].map((row) => row.textContent?.slice(1));
    expect(listed).toEqual(chats);
    expect(screen.queryByText("Matching Chats:") !== null).toBe(chats.length > 0);
    expect(screen.queryByText(found ?? "Matching Messages:") !== null).toBe(found !== null);
    expect(screen.queryByText("No matching results found") !== null).toBe(chats.length === 0 && found === null);
  });

  test("a matching deleted chat can be chosen as the chat filter", async () => {
    await showArchive();
    await search("plans");
    fireEvent.click(screen.getByText("Travel Plans"));
    expect(useArchiveStore.getState().activeChatId).toBe(ids.travel);
  });

  test("the project tree lists the live chats; choosing one shows only its threads, All Projects all again", async () => {
    await showArchive();
    fireEvent.click(projectRow(ids.personal));
    await settle(300);
    const tree = [...document.querySelectorAll("aside [data-chat-id]")].map((row) => row.getAttribute("data-chat-id"));
    expect(tree.sort()).toEqual([ids.personal, ids.recipes].sort());
    fireEvent.click(chatRow(ids.recipes));
    expect(shownThreads()).toEqual([ids.clearedThread]);
    fireEvent.click(screen.getByText("All Projects"));
    expect(shownThreads()).toEqual([ids.clearedThread, ids.travelThread]);
  });

  test("the tree's project and chat rows give their whole name as their tooltip", async () => {
    await showArchive();
    fireEvent.click(projectRow(ids.personal));
    await settle(300);
    const names = [projectRow(ids.personal), chatRow(ids.recipes)].map((row) => {
      const name = row.querySelector("span[title]")!;
      return [name.getAttribute("title"), name.textContent];
    });
    expect(names).toEqual([["VemoraChat", "VemoraChat"], ["Recipes", "Recipes"]]);
  });

  test("choosing a chat in the tree renders again only the rows whose selection changed", async () => {
    const chats = [];
    for (let i = 0; i < 40; i++) chats.push(await dataActions.createChat(ids.personal, `Chat ${i}`, ""));
    using _panels = givePanelsHeight(800);
    await showArchive();
    fireEvent.click(projectRow(ids.personal));
    await settle(300);
    for (const chat of chats.slice(0, 10)) {
      chatAvatarRenders.count = 0;
      fireEvent.click(chatRow(chat));
      expect(chatRow(chat).getAttribute("aria-current")).toBe("true");
      expect(chatAvatarRenders.count).toBeLessThanOrEqual(2);
    }
  });

  test.each(["Enter", " "])("%j on All Projects, a stop of the tab order, shows all threads again", async (key) => {
    await showArchive();
    fireEvent.click(projectRow(ids.personal));
    await settle(300);
    fireEvent.click(chatRow(ids.recipes));
    const allProjects = screen.getByText("All Projects").closest<HTMLElement>('[role="button"]')!;
    expect(allProjects.tabIndex).toBe(0);
    fireEvent.keyDown(allProjects, { key });
    expect(shownThreads()).toEqual([ids.clearedThread, ids.travelThread]);
  });

  test("Close Archive returns to the workspace; entering again loads afresh with the initial filters", async () => {
    await showArchive();
    await search("egg");
    fireEvent.click(screen.getByText("Close Archive"));
    expect(screen.getByText("Workspace page")).toBeTruthy();
    expect(useArchiveStore.getState().filterQuery).toBe("");
    expect(useArchiveStore.getState().messages).toEqual({});

    await act(async () => {
      await dataActions.deleteMessage(ids.liveNote);
    });
    cleanup();
    await showArchive();
    expect(within(block(ids.personal)).getByText(texts.liveNote)).toBeTruthy();
    expect(screen.getByPlaceholderText<HTMLInputElement>("Search archives...").value).toBe("");
  });

  // The app stays open across midnight: the next day's entry starts from that
  // day's yesterday and today, not from the window reckoned at the close.
  test("entering on a later day than the last close shows that day's window", async () => {
    await showArchive();
    fireEvent.click(screen.getByText("Close Archive"));
    cleanup();
    const nextDay = new Date(now.getTime() + 24 * 3600 * 1000);
    vi.setSystemTime(nextDay);
    const written = nextDay.toISOString().slice(0, 19).replace("T", " ");
    hostSql(
      "INSERT INTO messages (id, thread_id, content, role, star, created_at, updated_at, deleted_at) VALUES ($1, $2, 'Written today', 'user', 0, $3, $3, $3)",
      [`${ids.personal}-today`, ids.personal, written],
    );
    await showArchive();
    expect(within(block(ids.personal)).getByText("Written today")).toBeTruthy();
    fireEvent.click(screen.getByText("Filters"));
    await settle(300);
    expect(screen.getByText("Mar 28 - Mar 29, 2025")).toBeTruthy();
  });

  test("a failed load is told in an alert and leaves the page empty", async () => {
    host.overrides.set("plugin:sql|select", () => {
      throw new Error("database is locked");
    });
    await showArchive();
    expect(alert).toHaveBeenCalledWith('Error loading archived data: "database is locked"');
    expect(screen.getByText("No messages to display")).toBeTruthy();
    expect(screen.getByText("No projects available")).toBeTruthy();
  });
});

describe("archive project tree menus", () => {
  test("deleting the last live project is refused in an alert and logged", async () => {
    await showArchive();
    await menuAction(projectRow(ids.personal), "Delete");
    expect(alert).toHaveBeenCalledWith("Cannot delete the last project");
    expect(logMessages("error").some((text) => text.startsWith("Error deleting project:"))).toBe(true);
  });

  test("a project deleted from the archive is deleted in the workspace but keeps its row in the snapshot", async () => {
    const second = await dataActions.createProject("Second");
    await showArchive();
    await menuAction(projectRow(ids.personal), "Delete");
    expect(alert).not.toHaveBeenCalled();
    expect(hostSelect("SELECT id FROM projects WHERE deleted_at IS NOT NULL")).toEqual([{ id: ids.personal }]);
    expect(useDataStore.getState().projects[second].deleted_at).toBeNull();
    expect(projectRow(ids.personal)).toBeTruthy();
  });

  test("Star acts on the workspace; the row keeps the marker and label it had on entry", async () => {
    await showArchive();
    await menuAction(projectRow(ids.personal), "Star");
    expect(useDataStore.getState().projects[ids.personal].star).toBe(true);
    expect(screen.queryByTitle("Starred Project")).toBeNull();
    fireEvent.contextMenu(projectRow(ids.personal));
    await settle();
    expect(screen.getByRole("menuitem", { name: "Star" })).toBeTruthy();
  });

  test("a chat deleted from the tree leaves it without choosing it; the last live chat is refused", async () => {
    await showArchive();
    fireEvent.click(projectRow(ids.personal));
    await settle(300);
    await menuAction(chatRow(ids.recipes), "Delete");
    expect(useArchiveStore.getState().activeChatId).toBeNull();
    expect(hostSelect("SELECT id FROM chats WHERE deleted_at IS NOT NULL ORDER BY id").map((row) => row.id)).toEqual([
      ids.recipes,
      ids.travel,
    ]);
    expect(chatRow(ids.recipes)).toBeNull();
    await menuAction(chatRow(ids.personal), "Delete");
    expect(alert).toHaveBeenCalledWith("Cannot delete the last chat");
    expect(useArchiveStore.getState().activeChatId).toBeNull();
  });
});
