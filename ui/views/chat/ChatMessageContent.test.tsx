import "../../test/host";
import { cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, test } from "vitest";
import type { Message } from "../../data/records";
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
