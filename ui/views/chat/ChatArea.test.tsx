import "../../test/host";
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { MemoryRouter } from "react-router-dom";
import { toast, Toaster } from "sonner";
import { afterEach, beforeAll, beforeEach, describe, expect, test } from "vitest";
import { appActions, useAppStore } from "../../data/appStore";
import { dataActions } from "../../data/dataActions";
import { useDataStore } from "../../data/dataStore";
import { defaultProjectId } from "../../data/defaults";
import { initDatabase, loadAllData } from "../../data/startup";
import { uiActions, useUiStore } from "../../data/uiStore";
import { setErrorNotice } from "../../data/notices";
import { host } from "../../test/host";
import { freshWorkspace, hostIndexedFolder, hostSql, logMessages } from "../../test/fixtures";
import { AssistantMarkdown } from "../messages/lazyMarkdown";
import { COLD_IMPORT_MS } from "../../test/allowances";
import { ChatArea } from "./ChatArea";

let indexRuns: unknown[];
let indexAnswer: () => unknown;

beforeEach(async () => {
  freshWorkspace();
  indexRuns = [];
  indexAnswer = () => null;
  host.overrides.set("index_files", (args) => {
    indexRuns.push(args);
    return indexAnswer();
  });
});
afterEach(() => {
  cleanup();
  toast.dismiss();
});

// The default chat, bound to a folder by an earlier run when `dirId` is given.
async function start(dirId?: string) {
  await initDatabase();
  if (dirId) {
    hostIndexedFolder(dirId, []);
    hostSql("UPDATE chats SET project_dir_id = $1 WHERE id = $2", [dirId, defaultProjectId]);
    await loadAllData();
  }
  appActions.setActiveChat(defaultProjectId);
  return render(
    <MemoryRouter>
      <ChatArea />
      <Toaster />
    </MemoryRouter>,
  );
}

const box = () => screen.getByPlaceholderText("Type your message here...") as HTMLTextAreaElement;
const focusWindow = () => act(() => void window.dispatchEvent(new Event("focus")));

describe("folder indexing of the shown chat", () => {
  test("runs when the chat shows and on every focus, and stops when the view goes", async () => {
    const view = await start("dir-app");
    const run = { id: "dir-app", pathStr: "/home/user/dir-app" };
    await waitFor(() => expect(indexRuns).toEqual([run]));
    focusWindow();
    focusWindow();
    await waitFor(() => expect(indexRuns).toEqual([run, run, run]));
    view.unmount();
    focusWindow();
    await act(() => new Promise((resolve) => setTimeout(resolve, 20)));
    expect(indexRuns).toHaveLength(3);
  });

  test("a chat without a folder is never indexed", async () => {
    await start();
    focusWindow();
    await act(() => new Promise((resolve) => setTimeout(resolve, 20)));
    expect(indexRuns).toEqual([]);
  });

  test("a failed run is logged and shown with the host's text", async () => {
    indexAnswer = () => {
      throw new Error("Provided path is not a valid directory: /home/user/dir-gone");
    };
    await start("dir-gone");
    expect(
      await screen.findByText("Indexing Error: Provided path is not a valid directory: /home/user/dir-gone"),
    ).toBeTruthy();
    expect(logMessages("error")[0]).toMatch(
      /^Error indexing files for project dir-gone path \/home\/user\/dir-gone: Provided path is not a valid directory: \/home\/user\/dir-gone/,
    );
  });
});

describe("an edit begun in one chat", () => {
  // The edit belongs to the thread it was begun in: once another chat shows,
  // the input sends there as usual and the edited chat is left as it was.
  test("ends when another chat shows, which then sends and settles as usual", async () => {
    setErrorNotice((text) => toast.error(text));
    await start();
    const otherChat = await dataActions.createChat(defaultProjectId, "Other", "You are terse");
    act(() => appActions.setActiveChat(defaultProjectId));
    const firstThread = useUiStore.getState().activeThreadId!;
    const edited = (await dataActions.createMessage(firstThread, "the old question", "user", []))!.id;
    fireEvent.change(box(), { target: { value: "draft in progress" } });
    act(() => uiActions.setEditMessageId(edited));
    expect(box().value).toBe("the old question");
    act(() => appActions.setActiveChat(otherChat));
    await waitFor(() => expect(useUiStore.getState().activeThreadId).not.toBe(firstThread));
    expect(screen.queryByText("Editing message...")).toBeNull();
    expect(box().value).toBe("draft in progress");
    fireEvent.click(screen.getByTitle("Enter"));
    // No key is stored: the send is refused and this chat's input is usable again.
    expect(await screen.findByText("Please set your openai API key in settings")).toBeTruthy();
    await waitFor(() => expect(box().disabled).toBe(false));
    expect(useUiStore.getState().isSending).not.toHaveProperty(otherChat, true);
    expect(useDataStore.getState().threads[firstThread].deleted_at).toBeNull();
    expect(useAppStore.getState().activeChatId).toBe(otherChat);
  });
});

describe("the keyboard in the thread", () => {
  // A reply's renderer loads before the thread shows, as it has long since in
  // a page in use.
  beforeAll(() => AssistantMarkdown.load(), COLD_IMPORT_MS);
  const actionsOf = (content: string) =>
    [...screen.getByText(content).closest("[data-message-id]")!.querySelectorAll("[data-message-actions] button")].map(
      (button) => button.getAttribute("title"),
    );
  const focused = () => {
    const active = document.activeElement!;
    return [active.closest("[data-message-id]")?.textContent ?? active.id, active.getAttribute("title")];
  };

  test("deleting a message from the keyboard puts the focus on the next message's first action, after the last on the input", async () => {
    await start();
    const thread = useUiStore.getState().activeThreadId!;
    for (const [content, role] of [["first question", "user"], ["first answer", "assistant"], ["second question", "user"]] as const) {
      await act(() => dataActions.createMessage(thread, content, role, []));
    }
    expect(actionsOf("first answer")).toEqual(["Delete message"]);
    const deleteOf = (content: string) =>
      screen.getByText(content).closest("[data-message-id]")!.querySelector<HTMLElement>('[title="Delete message"]')!;
    for (const [deleted, next] of [
      ["first question", ["first answer", "Delete message"]],
      ["first answer", ["second question", "Copy message"]],
      ["second question", ["chat-input", null]],
    ]) {
      deleteOf(deleted as string).focus();
      fireEvent.click(document.activeElement!);
      await waitFor(() => expect(screen.queryByText(deleted as string)).toBeNull());
      await waitFor(() => expect(focused()).toEqual(next));
    }
  });
});
