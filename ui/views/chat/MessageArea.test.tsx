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
import { ROWS_PER_BLOCK } from "./MessageList";
import { AssistantMarkdown } from "../messages/lazyMarkdown";
import { COLD_IMPORT_MS } from "../../test/allowances";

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
const id = (i: number) => `m${String(i).padStart(3, "0")}`;
const reply = (i: number) => `Reply ${i} uses **bold** words:\n\n\`\`\`ts\nconst answer${i} = ${i};\n\`\`\``;

// The reply renderer's chunk loads before any thread opens, as it has long
// since loaded in a page whose user opens one thread after another.
beforeAll(() => AssistantMarkdown.load(), COLD_IMPORT_MS);

beforeEach(async () => {
  freshWorkspace();
  ControlledIntersections.all = [];
  vi.stubGlobal("IntersectionObserver", ControlledIntersections);
  await initDatabase();
});

// A thread of `count` rows, questions and replies in turn.
async function seedThread(count: number) {
  for (let i = 0; i < count; i++) {
    const at = `2025-01-01 10:${String(Math.floor(i / 60)).padStart(2, "0")}:${String(i % 60).padStart(2, "0")}`;
    hostSql(
      "INSERT INTO messages (id, thread_id, content, role, star, created_at, updated_at) VALUES ($1, $2, $3, $4, 0, $5, $5)",
      [id(i), threadId, i % 2 === 0 ? `Question ${i}` : reply(i), i % 2 === 0 ? "user" : "assistant", at],
    );
  }
  await loadAllData();
}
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

test("the header gives the chat's whole name as its tooltip", async () => {
  const name = "A chat whose name is far longer than a narrow window's header";
  await dataActions.updateChat(defaultProjectId, name, false);
  openThread();
  expect(document.querySelector("h2")!.getAttribute("title")).toBe(name);
});

describe("replies render their Markdown as they come near the view", () => {
  beforeEach(() => seedThread(messageCount));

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
    expect(bubble(i).querySelector('button[title="Delete message"]') !== null).toBe(markdown);
  });

  test.each([
    ["a far question", 0, ["Copy message", "Edit message", "Delete message"]],
    ["a far reply", 1, ["Delete message"]],
  ])("%s gets its buttons when it comes near", (_, i, titles) => {
    const { bubble, row } = openThread();
    // The bubble's own buttons, not those of its code blocks.
    const buttons = () => [...bubble(i).querySelectorAll('button[title$=" message"]')].map((button) => button.getAttribute("title"));
    expect(buttons()).toEqual([]);
    act(() => rowsObserver()!.report(row(i), true));
    expect(buttons()).toEqual(titles);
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
  beforeEach(() => seedThread(messageCount));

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

// A stand-in for the page's layout: the message area is VIEW_PX tall at the
// top of the window and scrolls within its content; its blocks are stacked
// from the top, UNLAID_PX tall while unlaid and LAID_OUT_PX once laid out;
// nothing else has a box.
const VIEW_PX = 1000;
const UNLAID_PX = 2000;
const LAID_OUT_PX = 3000;
const faked = ["scrollTop", "scrollHeight", "clientHeight"] as const;
const realScrollProps = faked.map((name) => Object.getOwnPropertyDescriptor(HTMLElement.prototype, name));
function realLayout() {
  faked.forEach((name, i) => {
    const real = realScrollProps[i];
    if (real) Object.defineProperty(HTMLElement.prototype, name, real);
    else delete (HTMLElement.prototype as unknown as Record<string, unknown>)[name];
  });
}

function fakeLayout() {
  const isArea = (element: Element) => element.classList.contains("message-area");
  const blocks = () => [...document.querySelectorAll(".message-block")];
  const heightOf = (block: Element) => (block.hasAttribute("data-unlaid") ? UNLAID_PX : LAID_OUT_PX);
  const contentHeight = () => blocks().reduce((sum, block) => sum + heightOf(block), 0);
  let scrollTop = 0;
  const box = (top: number, height: number) => ({ top, bottom: top + height, height, left: 0, right: 0, width: 0, x: 0, y: top }) as DOMRect;
  vi.spyOn(Element.prototype, "getBoundingClientRect").mockImplementation(function (this: Element) {
    if (isArea(this)) return box(0, VIEW_PX);
    let top = -scrollTop;
    for (const block of blocks()) {
      if (block === this) return box(top, heightOf(block));
      top += heightOf(block);
    }
    return box(0, 0);
  });
  Object.defineProperty(HTMLElement.prototype, "scrollTop", {
    configurable: true,
    get(this: Element) {
      return isArea(this) ? scrollTop : 0;
    },
    set(this: Element, value: number) {
      if (isArea(this)) scrollTop = Math.max(0, Math.min(value, contentHeight() - VIEW_PX));
    },
  });
  Object.defineProperty(HTMLElement.prototype, "scrollHeight", {
    configurable: true,
    get(this: Element) {
      return isArea(this) ? contentHeight() : 0;
    },
  });
  Object.defineProperty(HTMLElement.prototype, "clientHeight", {
    configurable: true,
    get(this: Element) {
      return isArea(this) ? VIEW_PX : 0;
    },
  });
}

describe("blocks of rows far from the view are laid out as it comes near", () => {
  // Four blocks: the first two start unlaid.
  const longCount = 4 * ROWS_PER_BLOCK;
  beforeEach(async () => {
    await seedThread(longCount);
    fakeLayout();
  });
  afterEach(realLayout);

  function openLongThread() {
    const opened = openThread();
    const area = opened.view.container.querySelector<HTMLElement>(".message-area")!;
    const unlaid = () => [...area.querySelectorAll(".message-block")].map((block) => block.hasAttribute("data-unlaid"));
    const scrollTo = (top: number) =>
      act(() => {
        area.scrollTop = top;
        area.dispatchEvent(new Event("scroll"));
      });
    return { ...opened, area, unlaid, scrollTo };
  }

  test("the thread opens at its end with its earlier blocks unlaid at a guessed height, every row's text in the page", () => {
    const { view, area, unlaid } = openLongThread();
    expect(unlaid()).toEqual([true, true, false, false]);
    expect(area.scrollTop).toBe(2 * UNLAID_PX + 2 * LAID_OUT_PX - VIEW_PX);
    const guess = view.container.querySelector<HTMLElement>(".message-block")!.style.containIntrinsicHeight;
    expect(Number.parseFloat(guess)).toBeGreaterThan(ROWS_PER_BLOCK * 50);
    for (let i = 0; i < longCount; i++) {
      expect(view.container.textContent).toContain(i % 2 === 0 ? `Question ${i}` : `const answer${i} = ${i};`);
    }
  });

  test("a scroll within a screen of an unlaid block lays it out in the scroll event itself, the view kept on what it shows", () => {
    const { area, unlaid, scrollTo } = openLongThread();
    // Block 1 ends a screen above the view.
    scrollTo(2 * UNLAID_PX + VIEW_PX / 2);
    expect(unlaid()).toEqual([true, false, false, false]);
    expect(area.scrollTop).toBe(2 * UNLAID_PX + VIEW_PX / 2 + (LAID_OUT_PX - UNLAID_PX));
  });

  test("a jump from the end to the top lays out the block there, stays at the top, and the block stays laid out", () => {
    const { area, unlaid, scrollTo } = openLongThread();
    scrollTo(0);
    expect(unlaid()).toEqual([false, true, false, false]);
    expect(area.scrollTop).toBe(0);
    scrollTo(area.scrollHeight);
    expect(unlaid()).toEqual([false, true, false, false]);
  });

  test("a block that comes near without a scroll is laid out when the observer sees it", () => {
    const { view, area, unlaid } = openLongThread();
    const blocks = view.container.querySelectorAll(".message-block");
    // The observer that watches only the unlaid blocks (another one watches them all).
    const observer = ControlledIntersections.all.find((o) => o.watched.has(blocks[0]!) && !o.watched.has(blocks[3]!))!;
    area.scrollTop = 2 * UNLAID_PX + VIEW_PX / 2;
    act(() => observer.report(blocks[1]!, true));
    expect(unlaid()).toEqual([true, false, false, false]);
  });
});
