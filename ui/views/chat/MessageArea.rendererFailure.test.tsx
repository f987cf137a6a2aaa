import "../../test/host";
import { cleanup, render, screen } from "@testing-library/react";
import { MemoryRouter } from "react-router-dom";
import { afterEach, beforeEach, expect, test, vi } from "vitest";
import { useDataStore } from "../../data/dataStore";
import { defaultProjectId } from "../../data/defaults";
import { setErrorNotice } from "../../data/notices";
import { initDatabase, loadAllData } from "../../data/startup";
import { freshWorkspace, hostSql } from "../../test/fixtures";
import { LOAD_FAILED_TEXT } from "../kit/lazyView";
import { MessageArea } from "./MessageArea";

// The reply renderer's chunk cannot be loaded.
vi.mock("../messages/AssistantMarkdown", () => {
  throw new Error("chunk missing");
});

let notices: string[];
beforeEach(async () => {
  freshWorkspace();
  notices = [];
  setErrorNotice((text) => notices.push(text));
  await initDatabase();
  hostSql(
    "INSERT INTO messages (id, thread_id, content, role, star, created_at, updated_at) VALUES ('q', $1, 'Question', 'user', 0, '2025-01-01 10:00:00', '2025-01-01 10:00:00'), ('r', $1, 'The **answer**', 'assistant', 0, '2025-01-01 10:00:01', '2025-01-01 10:00:01')",
    [defaultProjectId],
  );
  await loadAllData();
});
afterEach(cleanup);

test("a thread whose reply renderer fails to load shows its replies as plain text and says so", async () => {
  const chat = useDataStore.getState().chats[defaultProjectId]!;
  render(
    <MemoryRouter>
      <MessageArea chat={chat} threadId={defaultProjectId} />
    </MemoryRouter>,
  );
  expect((await screen.findByTestId("reply-stand-in")).textContent).toBe("The **answer**");
  expect(screen.getByText("Question")).toBeTruthy();
  expect(notices).toEqual([LOAD_FAILED_TEXT]);
});
