import "../../test/host";
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { toast, Toaster } from "sonner";
import { afterEach, beforeAll, beforeEach, describe, expect, onTestFinished, test } from "vitest";
import { appActions, useAppStore } from "../../data/appStore";
import { dataActions } from "../../data/dataActions";
import { useDataStore } from "../../data/dataStore";
import { defaultProjectId } from "../../data/defaults";
import { initDatabase } from "../../data/startup";
import { uiActions, useUiStore } from "../../data/uiStore";
import { setErrorNotice, setPlainNotice } from "../../data/notices";
import { host } from "../../test/host";
import { freshWorkspace, hostIndexedFolder } from "../../test/fixtures";
import { ChatInput } from "./ChatInput";
import { FileSearchDialog } from "../files/lazyFileSearchDialog";
import { DocsReposDialog } from "../lazyViews";
import { COLD_IMPORT_MS } from "../../test/allowances";

// The dialogs' chunks load before any test opens them; how a chunk loads is
// the lazy view's own test.
beforeAll(() => Promise.all([DocsReposDialog.load(), FileSearchDialog.load()]), COLD_IMPORT_MS);

beforeEach(async () => {
  freshWorkspace();
  setErrorNotice((text) => toast.error(text));
  setPlainNotice((text) => toast(text));
  await initDatabase();
  appActions.setActiveChat(defaultProjectId);
});
afterEach(cleanup);

function Input() {
  const chat = useDataStore((state) => state.chats[defaultProjectId]);
  const threadId = useUiStore((state) => state.activeThreadId)!;
  const editMessageId = useUiStore((state) => state.editMessageId);
  return (
    <>
      <ChatInput chat={chat} threadId={threadId} editMessageId={editMessageId} />
      <Toaster />
    </>
  );
}

const box = () => screen.getByPlaceholderText("Type your message here...") as HTMLTextAreaElement;
const sendButton = () => screen.getByTitle("Enter") as HTMLButtonElement;
const type = (text: string) => fireEvent.change(box(), { target: { value: text } });

describe("send button", () => {
  test.each([
    ["", false, "Send", true],
    ["   ", false, "Send", true],
    ["hello", false, "Send", false],
    ["hello", true, "Sending...", true],
  ])("text %j sending %s shows %s (disabled %s)", (text, sending, label, disabled) => {
    render(<Input />);
    type(text);
    if (sending) act(() => uiActions.setIsSending(defaultProjectId, true));
    expect(sendButton().textContent).toBe(label);
    expect(sendButton().disabled).toBe(disabled);
    expect(box().disabled).toBe(sending);
  });

  test("Enter on an empty box is refused with a toast and leaves the input usable", async () => {
    render(<Input />);
    fireEvent.keyDown(box(), { key: "Enter" });
    expect(await screen.findByText("Message cannot be empty")).toBeTruthy();
    expect(useUiStore.getState().isSending[defaultProjectId]).toBeFalsy();
    expect(box().disabled).toBe(false);
  });

  // An input method's Enter confirms the composed characters.
  test.each([
    ["composing flag", { isComposing: true }],
    ["key code 229", { keyCode: 229 }],
  ])("Enter during composition (%s) does not send", (_, composing) => {
    render(<Input />);
    type("こんにちは");
    const event = fireEvent.keyDown(box(), { key: "Enter", ...composing });
    expect(event).toBe(true);
    expect(useUiStore.getState().isSending[defaultProjectId]).toBeFalsy();
    expect(box().value).toBe("こんにちは");
  });

  test("the text area has the focus again when the reply has ended", () => {
    render(<Input />);
    act(() => uiActions.setIsSending(defaultProjectId, true));
    screen.getByTitle("Manage Docs Repositories").focus();
    act(() => uiActions.setIsSending(defaultProjectId, false));
    expect(document.activeElement).toBe(box());
  });

  test.each([
    ["outside any dialog, the text area takes it", false],
    ["in a dialog, it stays there", true],
  ])("the window regaining the focus: %s", (_, inDialog) => {
    render(
      <>
        <Input />
        <div role={inDialog ? "dialog" : undefined}>
          <button>elsewhere</button>
        </div>
      </>,
    );
    const elsewhere = screen.getByText("elsewhere");
    elsewhere.focus();
    act(() => void window.dispatchEvent(new Event("focus")));
    expect(document.activeElement).toBe(inDialog ? elsewhere : box());
  });

  test("a message the database refuses stays in the input, with a toast giving the reason", async () => {
    useAppStore.setState({ apiKeys: { openai: "sk-input" }, selectedProvider: "openai", selectedModel: "gpt-4o" });
    host.overrides.set("plugin:sql|execute", () => {
      throw new Error("attempt to write a readonly database");
    });
    render(<Input />);
    type("Keep me");
    fireEvent.keyDown(box(), { key: "Enter" });
    expect(await screen.findByText("The message could not be saved: attempt to write a readonly database")).toBeTruthy();
    await waitFor(() => expect(box().disabled).toBe(false));
    expect(box().value).toBe("Keep me");
  });

  test("Shift+Enter does not send", () => {
    render(<Input />);
    type("line one");
    const event = fireEvent.keyDown(box(), { key: "Enter", shiftKey: true });
    expect(event).toBe(true); // not prevented: the text area inserts the break
    expect(useUiStore.getState().isSending[defaultProjectId]).toBeFalsy();
  });
});

describe("file search trigger", () => {
  // Without a project folder there is no search to ask for, so nothing typed is taken.
  test.each([
    ["look at @@", "look at @@"],
    ["a@@b", "a@@b"],
    ["@", "@"],
  ])("in a chat without a folder, typing %j leaves %j", (typed, left) => {
    render(<Input />);
    type(typed);
    expect(box().value).toBe(left);
  });
});

describe("editing", () => {
  const inDialog = () => {
    const dialog = document.body.appendChild(document.createElement("div"));
    dialog.setAttribute("role", "dialog");
    onTestFinished(() => dialog.remove());
    return dialog.appendChild(document.createElement("input"));
  };
  test.each([
    ["Cancel", () => fireEvent.click(screen.getByText("Cancel")), true],
    ["Escape in the text area", () => fireEvent.keyDown(box(), { key: "Escape" }), true],
    ["Escape elsewhere in the page", () => fireEvent.keyDown(document.body, { key: "Escape" }), true],
    ["Escape in an open dialog", () => fireEvent.keyDown(inDialog(), { key: "Escape" }), false],
    ["Escape ending a composition", () => fireEvent.keyDown(box(), { key: "Escape", isComposing: true }), false],
  ])("%s: ends the edit and puts the unsent text back: %s", async (_, action, ends) => {
    const threadId = useUiStore.getState().activeThreadId!;
    const messageId = (await dataActions.createMessage(threadId, "the old question", "user", []))!.id;
    render(<Input />);
    type("draft in progress");
    act(() => uiActions.setEditMessageId(messageId));
    expect(box().value).toBe("the old question");
    expect(screen.getByText("Editing message...")).toBeTruthy();
    expect(sendButton().textContent).toBe("Update");
    action();
    expect(box().value).toBe(ends ? "draft in progress" : "the old question");
    expect(useUiStore.getState().editMessageId).toBe(ends ? null : messageId);
  });

  // The copy of the earlier messages takes a database round trip per message.
  test("pressing Enter again while the edit's thread is being copied sends once", async () => {
    const threadId = useUiStore.getState().activeThreadId!;
    for (const text of ["one", "two", "three"]) await dataActions.createMessage(threadId, text, "user", []);
    const edited = Object.values(useDataStore.getState().messages).find((message) => message.content === "three")!.id;
    render(<Input />);
    act(() => uiActions.setEditMessageId(edited));
    fireEvent.keyDown(box(), { key: "Enter" });
    fireEvent.keyDown(box(), { key: "Enter" });
    fireEvent.click(sendButton());
    expect(await screen.findByText("Please set your openai API key in settings")).toBeTruthy();
    await waitFor(() => expect(box().disabled).toBe(false));
    const liveThreads = Object.values(useDataStore.getState().threads).filter(
      (thread) => thread.chat_id === defaultProjectId && !thread.deleted_at,
    );
    expect(liveThreads.map((thread) => thread.id)).toEqual([useUiStore.getState().activeThreadId]);
  });
});

describe("clear context", () => {
  test("an empty thread shows a toast and keeps the thread", async () => {
    const before = useUiStore.getState().activeThreadId;
    render(<Input />);
    fireEvent.keyDown(box(), { key: "r", ctrlKey: true });
    expect(await screen.findByText("Current thread is empty")).toBeTruthy();
    expect(useUiStore.getState().activeThreadId).toBe(before);
  });

  test("a thread with messages is replaced by a new empty one", async () => {
    const before = useUiStore.getState().activeThreadId!;
    await dataActions.createMessage(before, "hi", "user", []);
    render(<Input />);
    fireEvent.keyDown(box(), { key: "r", metaKey: true });
    await waitFor(() => expect(useUiStore.getState().activeThreadId).not.toBe(before));
    expect(useAppStore.getState().activeChatId).toBe(defaultProjectId);
  });
});

describe("attached files", () => {
  const dirId = "dir-app";

  async function bindFolder() {
    hostIndexedFolder(dirId, [{ path: "src/alpha.ts" }, { path: "src/beta.ts" }]);
    host.overrides.set("index_files", () => null);
    await dataActions.updateChatPath(defaultProjectId, defaultProjectId, `/home/user/${dirId}`);
    await waitFor(() => expect(useDataStore.getState().chats[defaultProjectId].project_dir_id).toBe(dirId));
  }

  const searchOpen = () => screen.queryByText("Attach File") !== null;

  async function pick(query: string) {
    fireEvent.change(await screen.findByLabelText("Search for files to attach"), { target: { value: query } });
    await screen.findAllByRole("option");
    fireEvent.keyDown(screen.getByLabelText("Search for files to attach"), { key: "Enter" });
    await waitFor(() => expect(searchOpen()).toBe(false));
  }

  const chipTitles = () => screen.queryAllByTitle(/^Remove /).map((button) => button.parentElement!.title);

  test.each([
    [true, "look at @@", "look at ", true],
    [true, "a@@b", "a@@b", false],
    [false, "look at @@", "look at @@", false],
  ])("with a folder %s, typing %j leaves %j and opens the search: %s", async (folder, typed, left, opens) => {
    if (folder) await bindFolder();
    render(<Input />);
    type(typed);
    expect(box().value).toBe(left);
    expect(searchOpen()).toBe(opens);
  });

  test("Attach File opens the search only for a chat with a folder, and without one says what to set", async () => {
    render(<Input />);
    const noFolder = screen.getByTitle("Attach File: set a project folder in Edit Chat first");
    fireEvent.click(noFolder);
    expect(await screen.findByText("To attach files, set a project folder for this chat in Edit Chat first.")).toBeTruthy();
    expect(searchOpen()).toBe(false);
    await bindFolder();
    expect(searchOpen()).toBe(false);
    fireEvent.click(screen.getByTitle("Attach File"));
    expect(searchOpen()).toBe(true);
  });

  test("a picked file adds its name to the text and a chip, and the caret goes to the end", async () => {
    await bindFolder();
    render(<Input />);
    type("see @@");
    const search = await screen.findByLabelText("Search for files to attach");
    fireEvent.change(search, { target: { value: "alpha" } });
    await screen.findAllByRole("option");
    fireEvent.keyDown(search, { key: "Enter" });
    // Right after the pick, before the delayed focus.
    box().setSelectionRange(0, 0);
    expect(document.activeElement).not.toBe(box());
    expect(box().value).toBe("see alpha.ts");
    expect(chipTitles()).toEqual(["src/alpha.ts"]);
    await waitFor(() => expect(document.activeElement).toBe(box()));
    expect(box().selectionStart).toBe("see alpha.ts".length);
  });

  test("the same file picked twice gives two chips; removing one removes both and keeps the text", async () => {
    await bindFolder();
    render(<Input />);
    type("@@");
    await pick("alpha");
    type(`${box().value}@@`);
    await pick("beta");
    type(`${box().value}@@`);
    await pick("alpha");
    expect(chipTitles()).toEqual(["src/alpha.ts", "src/beta.ts", "src/alpha.ts"]);
    fireEvent.click(screen.getAllByTitle("Remove src/alpha.ts")[1]);
    expect(chipTitles()).toEqual(["src/beta.ts"]);
    expect(box().value).toBe("alpha.tsbeta.tsalpha.ts");
  });
});

describe("documentation repositories", () => {
  test("the toolbar button opens the dialog, which keeps its fields across a reopening", async () => {
    render(<Input />);
    expect(screen.queryByText("Manage Documentation Repositories")).toBeNull();
    fireEvent.click(screen.getByTitle("Manage Docs Repositories"));
    expect(await screen.findByText("Manage Documentation Repositories")).toBeTruthy();
    fireEvent.change(document.getElementById("repo-name")!, { target: { value: "src/docs" } });
    fireEvent.click(screen.getByText("Close", { selector: "button" }));
    await waitFor(() => expect(screen.queryByText("Manage Documentation Repositories")).toBeNull());
    fireEvent.click(screen.getByTitle("Manage Docs Repositories"));
    expect(((await screen.findByPlaceholderText("src/content/docs")) as HTMLInputElement).value).toBe("src/docs");
  });
});
