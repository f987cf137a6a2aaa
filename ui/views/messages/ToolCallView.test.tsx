import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, test, vi } from "vitest";
import type { MessageTool } from "../../data/records";
import { ToolCallList } from "./ToolCallView";

afterEach(cleanup);

function toolRow(overrides: Partial<MessageTool> = {}): MessageTool {
  return {
    id: "t1",
    message_id: "m1",
    call_id: "c1",
    tool_id: "search_docs",
    tool_args: '{"query":"hooks"}',
    response_success: null,
    response_error: null,
    created_at: "2026-01-01 00:00:00",
    updated_at: "2026-01-01 00:00:00",
    deleted_at: null,
    ...overrides,
  };
}

function expand() {
  fireEvent.click(screen.getByRole("button"));
}

describe("ToolCallView", () => {
  test.each([
    ["loading", {}],
    ["success", { response_success: '"ok"' }],
    ["error", { response_error: "boom" }],
  ] as const)("status %s", (status, overrides) => {
    const { container } = render(<ToolCallList messageTools={[toolRow(overrides)]} />);
    expect(container.querySelector(`[data-status="${status}"]`)).not.toBeNull();
  });

  test("object arguments are indented by two spaces without a note", () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    render(<ToolCallList messageTools={[toolRow()]} />);
    expand();
    expect(screen.getByText("Arguments:")).toBeTruthy();
    expect(document.querySelector("pre")?.textContent).toBe('{\n  "query": "hooks"\n}');
    expect(screen.queryByText(/Could not parse/)).toBeNull();
  });

  test("a result that is not JSON shows the note and the raw text", () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    render(<ToolCallList messageTools={[toolRow({ response_success: "plain words" })]} />);
    expand();
    expect(screen.getByText("Could not parse result as JSON. Displaying raw string.")).toBeTruthy();
    expect(screen.getByText("plain words")).toBeTruthy();
  });

  test("an error text is shown under the red heading", () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    render(<ToolCallList messageTools={[toolRow({ response_error: "Tool failed" })]} />);
    expand();
    expect(screen.getByText("Error:")).toBeTruthy();
    expect(screen.getByText("Could not parse error as JSON. Displaying raw string.")).toBeTruthy();
  });

  test("empty tool name shows Unnamed Tool; header controls the details", () => {
    render(<ToolCallList messageTools={[toolRow({ tool_id: "" })]} />);
    expect(screen.getByText("Unnamed Tool")).toBeTruthy();
    const header = screen.getByRole("button");
    expect(header.getAttribute("aria-expanded")).toBe("false");
    expect(header.getAttribute("aria-controls")).toBe("tool-details-t1");
    fireEvent.click(header);
    expect(header.getAttribute("aria-expanded")).toBe("true");
    expect(document.getElementById("tool-details-t1")).not.toBeNull();
  });
});

describe("ToolCallList", () => {
  test("renders nothing for no rows or only deleted rows", () => {
    const { container } = render(
      <ToolCallList messageTools={[toolRow({ deleted_at: "2026-01-01 00:00:00" })]} />,
    );
    expect(container.innerHTML).toBe("");
  });

  test("one row per live tool in order", () => {
    render(
      <ToolCallList
        messageTools={[
          toolRow({ id: "a", tool_id: "first" }),
          toolRow({ id: "b", tool_id: "gone", deleted_at: "x" }),
          toolRow({ id: "c", tool_id: "second" }),
        ]}
      />,
    );
    expect(screen.getAllByRole("button").map((b) => b.textContent)).toEqual(["first", "second"]);
  });
});
