import "../../test/host";
import { act, cleanup, render } from "@testing-library/react";
import { MemoryRouter } from "react-router-dom";
import { afterEach, beforeAll, beforeEach, describe, expect, test, vi } from "vitest";
import { dataActions } from "../../data/dataActions";
import { useDataStore } from "../../data/dataStore";
import { defaultProjectId } from "../../data/defaults";
import { initDatabase, loadAllData } from "../../data/startup";
import { freshWorkspace, hostSql } from "../../test/fixtures";
import { MessageArea } from "./MessageArea";
import { AssistantMarkdown } from "../messages/lazyMarkdown";

// The page's own browser tells rows apart by where they are; here the test
// says which rows come near the view.
class ControlledIntersections {
  static all: ControlledIntersections[] = [];
  readonly watched = new Set<Element>();
  constructor(
    readonly callback: IntersectionObserverCallback,
    readonly options: IntersectionObserverInit = {},
  ) {
    ControlledIntersections.all.push(this);
  }
  observe(element: Element) {
    this.watched.add(element);
  }
  unobserve(element: Element) {
    this.watched.delete(element);
  }
  disconnect() {
    this.watched.clear();
  }
  takeRecords() {
    return [];
  }
  report(element: Element, isIntersecting: boolean) {
    const entry = { target: element, isIntersecting } as IntersectionObserverEntry;
    this.callback([entry], this as unknown as IntersectionObserver);
  }
}

const threadId = defaultProjectId;
const messageCount = 30;
const id = (i: number) => `m${String(i).padStart(2, "0")}`;
const reply = (i: number) => `Reply ${i} uses **bold** words:\n\n\`\`\`ts\nconst answer${i} = ${i};\n\`\`\``;

// The reply renderer's chunk loads before any thread opens, as it has long
// since loaded in a page whose user opens one thread after another.
beforeAll(() => AssistantMarkdown.load());

beforeEach(async () => {
  freshWorkspace();
  ControlledIntersections.all = [];
  vi.stubGlobal("IntersectionObserver", ControlledIntersections);
  await initDatabase();
  for (let i = 0; i < messageCount; i++) {
    const at = `2025-01-01 10:00:${String(i).padStart(2, "0")}`;
    hostSql(
      "INSERT INTO messages (id, thread_id, content, role, star, created_at, updated_at) VALUES ($1, $2, $3, $4, 0, $5, $5)",
      [id(i), threadId, i % 2 === 0 ? `Question ${i}` : reply(i), i % 2 === 0 ? "user" : "assistant", at],
    );
  }
  await loadAllData();
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

function openThread() {
  const chat = useDataStore.getState().chats[defaultProjectId]!;
  const view = render(
    <MemoryRouter>
      <MessageArea chat={chat} threadId={threadId} />
    </MemoryRouter>,
  );
  const bubble = (i: number) => view.container.querySelector(`[data-message-id="${id(i)}"]`)!;
  const row = (i: number) => bubble(i).closest(".message-row")!;
  const isMarkdown = (i: number) => bubble(i).querySelector(".prose strong") !== null;
  return { view, bubble, row, isMarkdown };
}

// The observer that decides when rows render in full (another one watches
// the blocks of rows).
const rowsObserver = () =>
  ControlledIntersections.all.find((o) => [...o.watched].some((e) => e.classList.contains("message-row")));
const blocksObserver = () =>
  ControlledIntersections.all.find((o) => [...o.watched].some((e) => e.classList.contains("message-block")));

describe("replies render their Markdown as they come near the view", () => {
  test.each([
    ["a far reply shows its plain text", 1, false],
    ["a reply in the middle shows its plain text", 15, false],
    ["the last reply renders at once", messageCount - 1, true],
    ["a reply among the last rows renders at once", messageCount - 9, true],
  ])("%s", (_, i, markdown) => {
    const { bubble, isMarkdown } = openThread();
    expect(isMarkdown(i)).toBe(markdown);
    expect(bubble(i).querySelector(".code-block") !== null).toBe(markdown);
    expect(bubble(i).textContent).toContain(`Reply ${i} uses`);
    expect(bubble(i).textContent).toContain(`const answer${i} = ${i};`);
    expect(bubble(i).querySelector('button[title="Delete message"]')).not.toBeNull();
  });

  test("rows are watched against the scrolled area with a margin beyond it", () => {
    const { view, row } = openThread();
    const observer = rowsObserver();
    expect(observer!.options.root).toBe(view.container.querySelector(".message-area"));
    expect(observer!.options.rootMargin).toMatch(/^[1-9]\d*%/);
    expect(observer!.watched.has(row(1))).toBe(true);
    expect(observer!.watched.has(row(messageCount - 1))).toBe(false);
  });

  test("a far reply switches to Markdown when it comes near and keeps it after it leaves", async () => {
    const { row, isMarkdown } = openThread();
    const observer = rowsObserver();
    act(() => observer!.report(row(1), false));
    expect(isMarkdown(1)).toBe(false);

    act(() => observer!.report(row(1), true));
    expect(isMarkdown(1)).toBe(true);
    expect(isMarkdown(3)).toBe(false);
    expect(observer!.watched.has(row(1))).toBe(false);

    act(() => observer!.report(row(1), false));
    await act(() => dataActions.deleteMessage(id(messageCount - 1)));
    expect(isMarkdown(1)).toBe(true);
  });

  test("a reply that becomes one of the last rows renders without coming near", async () => {
    const { isMarkdown } = openThread();
    const reply = messageCount - 11;
    expect(isMarkdown(reply)).toBe(false);
    await act(() => dataActions.deleteMessage(id(messageCount - 1)));
    expect(isMarkdown(reply)).toBe(true);
  });

  test("a row that leaves the thread is no longer watched", async () => {
    const { row } = openThread();
    const observer = rowsObserver();
    const far = row(3);
    await act(() => dataActions.deleteMessage(id(3)));
    expect(far.isConnected).toBe(false);
    expect(observer!.watched.has(far)).toBe(false);
  });
});

describe("blocks of rows far from the view drop their blur", () => {
  test("a block reported far is marked, and unmarked when it comes near; rows are not rendered again", () => {
    const { view, row, isMarkdown } = openThread();
    const observer = blocksObserver();
    const block = view.container.querySelector(".message-block")!;
    expect(observer!.options.root).toBe(view.container.querySelector(".message-area"));
    expect(observer!.watched.has(block)).toBe(true);
    expect(block.hasAttribute("data-far")).toBe(false);

    const farRow = row(1);
    act(() => observer!.report(block, false));
    expect(block.hasAttribute("data-far")).toBe(true);
    act(() => observer!.report(block, true));
    expect(block.hasAttribute("data-far")).toBe(false);
    expect(row(1)).toBe(farRow);
    expect(isMarkdown(1)).toBe(false);
  });

  test("a block added by a growing thread is watched too", async () => {
    const { view } = openThread();
    for (let i = messageCount; i < 60; i++) {
      await act(() => dataActions.createMessage(threadId, `Question ${i}`, "user"));
    }
    const blocks = view.container.querySelectorAll(".message-block");
    expect(blocks.length).toBeGreaterThan(1);
    expect(blocksObserver()!.watched.has(blocks[blocks.length - 1]!)).toBe(true);
  });
});
