import "../../test/host";
import { cleanup, fireEvent, render, waitFor } from "@testing-library/react";
import { Toaster } from "sonner";
import { afterEach, describe, expect, test, vi } from "vitest";
import type { Message } from "../../data/records";
import { freshWorkspace, logMessages } from "../../test/fixtures";
import { ChatMessageContent } from "./ChatMessageContent";

afterEach(cleanup);

function message(role: "user" | "assistant", content: string): Message {
  return {
    id: "m1",
    thread_id: "t1",
    star: false,
    content,
    role,
    created_at: "2026-01-01 00:00:00",
    updated_at: "2026-01-01 00:00:00",
    deleted_at: null,
  };
}

const bubble = (container: HTMLElement) => container.querySelector("[data-message-id]")!;

describe("bubble width", () => {
  test.each([
    ["user", 49, "w-fit"],
    ["user", 50, "max-w-[85%]"],
    ["assistant", 49, "w-fit"],
    ["assistant", 50, "max-w-[95%]"],
  ] as const)("%s message of %i characters is %s", (role, length, width) => {
    const { container } = render(
      <ChatMessageContent message={message(role, "x".repeat(length))} attachments={[]} messageTools={[]} />,
    );
    expect(bubble(container).className).toContain(width);
  });
});

describe("assistant content", () => {
  test("an empty reply without tools shows only the typing indicator", () => {
    const { queryByTestId } = render(
      <ChatMessageContent message={message("assistant", "")} attachments={[]} messageTools={[]} />,
    );
    expect(queryByTestId("typing-indicator")).not.toBeNull();
  });

  test("a tool row ends the typing indicator even while the text is empty", () => {
    const tool = {
      id: "t",
      message_id: "m1",
      call_id: null,
      tool_id: "echo",
      tool_args: "{}",
      response_success: null,
      response_error: null,
      created_at: "",
      updated_at: "",
      deleted_at: null,
    };
    const { queryByTestId, getByText } = render(
      <ChatMessageContent message={message("assistant", "")} attachments={[]} messageTools={[tool]} />,
    );
    expect(queryByTestId("typing-indicator")).toBeNull();
    expect(getByText("echo")).toBeTruthy();
  });

  test("user messages have copy, edit and delete; assistant messages only delete", () => {
    const user = render(<ChatMessageContent message={message("user", "q")} attachments={[]} messageTools={[]} />);
    expect(["Copy message", "Edit message", "Delete message"].every((t) => user.queryByTitle(t))).toBe(true);
    cleanup();
    const reply = render(<ChatMessageContent message={message("assistant", "a")} attachments={[]} messageTools={[]} />);
    expect(reply.queryByTitle("Copy message")).toBeNull();
    expect(reply.queryByTitle("Delete message")).not.toBeNull();
  });
});

describe("Copy message", () => {
  function showQuestion(content: string) {
    freshWorkspace();
    const view = render(
      <>
        <ChatMessageContent message={message("user", content)} attachments={[]} messageTools={[]} />
        <Toaster />
      </>,
    );
    const copy = view.getByTitle("Copy message");
    // Every icon the button shows, in turn, and when it began to show: the
    // observer sees each change as it happens, however late a check runs.
    const icons: { icon: string; at: number }[] = [];
    const note = () => {
      const icon = /lucide-(copy|check)\b/.exec(copy.querySelector("svg")!.getAttribute("class")!)![1];
      if (icons.at(-1)?.icon !== icon) icons.push({ icon, at: performance.now() });
    };
    note();
    new MutationObserver(note).observe(copy, { childList: true, subtree: true, attributes: true });
    return { view, copy, icons };
  }

  test("puts the text on the clipboard, says so, and shows a check mark for 2000 ms", async () => {
    const text = "How do I cook **rice**?\n\n```sh\nboil water\n```";
    const { view, copy, icons } = showQuestion(text);
    const clicked = performance.now();
    fireEvent.click(copy);
    expect(await view.findByText("Message copied to clipboard")).toBeTruthy();
    expect(await navigator.clipboard.readText()).toBe(text);
    await waitFor(() => expect(icons.map((entry) => entry.icon)).toEqual(["copy", "check", "copy"]));
    // A timer never fires early: the mark stays at least 2000 ms from the click.
    expect(icons[2].at - clicked).toBeGreaterThanOrEqual(2000);
  });

  test("a clipboard that refuses the text gives an error toast and a log, and no check mark", async () => {
    const { view, copy, icons } = showQuestion("kept to myself");
    vi.spyOn(navigator.permissions, "query").mockResolvedValue({ state: "denied" } as PermissionStatus);
    fireEvent.click(copy);
    expect(await view.findByText("Failed to copy message")).toBeTruthy();
    expect(logMessages("error").some((entry) => entry.startsWith("Error copying message:"))).toBe(true);
    expect(icons.map((entry) => entry.icon)).toEqual(["copy"]);
  });
});
