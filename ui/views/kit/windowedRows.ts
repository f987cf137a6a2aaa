// Rows of a long list mounted only near the part of it that its scrolling
// panel shows. A long-time user's project holds a thousand chats; mounted
// all at once they cost tens of MB and hundreds of ms at every start, while
// the panel shows a few dozen.
import { useCallback, useLayoutEffect, useState, type RefObject } from "react";

// Rows mounted beyond each edge of the shown part, so that a row reached by
// Tab or a short scroll is already there.
export const OVERSCAN_ROWS = 10;
// Mounted before the first layout tells where the list is: more than a tall
// window shows.
export const FIRST_WINDOW_ROWS = 60;

export interface RowWindow {
  start: number;
  end: number;
}

// The rows [start, end) of a list of `count` rows of `rowHeight` pixels whose
// top lies `listTop` pixels below the top of a panel showing `viewHeight`
// pixels.
export function rowWindow(listTop: number, viewHeight: number, rowHeight: number, count: number): RowWindow {
  const first = Math.floor(Math.max(0, -listTop) / rowHeight);
  const last = Math.ceil(Math.max(0, viewHeight - listTop) / rowHeight);
  const start = Math.min(count, Math.max(0, first - OVERSCAN_ROWS));
  const end = Math.min(count, Math.max(start, last + OVERSCAN_ROWS));
  return { start, end };
}

// The rows of a list of `count` to mount, ascending: those of `shown`, and
// row `kept` (-1 for none) wherever it is, so that a focused row stays
// however far the panel scrolls and the focus is not dropped, with the rows
// beside it, so that Tab and Shift+Tab from it land on a row even before the
// panel's scroll has moved the window. `shown` may still reach past the end
// of a list that has just lost rows.
export function mountedRows(shown: RowWindow, kept: number, count: number): number[] {
  const rows = new Set<number>();
  for (let row = shown.start; row < Math.min(shown.end, count); row++) rows.add(row);
  if (kept >= 0 && kept < count) {
    for (let row = Math.max(0, kept - 1); row < Math.min(count, kept + 2); row++) rows.add(row);
  }
  return [...rows].sort((a, b) => a - b);
}

function scrollingParent(element: HTMLElement): HTMLElement | null {
  for (let node = element.parentElement; node; node = node.parentElement) {
    const overflow = getComputedStyle(node).overflowY;
    if (overflow === "auto" || overflow === "scroll") return node;
  }
  return null;
}

// The window of `count` rows laid out from the top of `listRef`'s element,
// each as high as the first one mounted (`rowHeight` pixels until one is),
// followed as its scrolling panel scrolls or resizes.
export function useRowWindow(listRef: RefObject<HTMLElement | null>, count: number, rowHeight: number): RowWindow & { rowHeight: number } {
  const [shown, setShown] = useState(() => ({ start: 0, end: Math.min(count, FIRST_WINDOW_ROWS), rowHeight }));

  const measure = useCallback(() => {
    const list = listRef.current;
    if (!list) return;
    const panel = scrollingParent(list);
    const height = (list.firstElementChild as HTMLElement | null)?.offsetHeight || rowHeight;
    const listTop = list.getBoundingClientRect().top - (panel?.getBoundingClientRect().top ?? 0);
    const viewHeight = panel?.clientHeight ?? document.documentElement.clientHeight;
    const next = { ...rowWindow(listTop, viewHeight, height, count), rowHeight: height };
    setShown((current) =>
      current.start === next.start && current.end === next.end && current.rowHeight === next.rowHeight ? current : next,
    );
  }, [listRef, count, rowHeight]);

  // Before the first paint, so the first frame shows the rows in view.
  useLayoutEffect(() => {
    measure();
    const list = listRef.current;
    const panel = list && scrollingParent(list);
    if (!list || !panel) return;
    panel.addEventListener("scroll", measure, { passive: true });
    // The panel's height, or the space above the list (another project's
    // rows opening or closing), moves what is shown.
    const resized = new ResizeObserver(measure);
    resized.observe(panel);
    for (const child of panel.children) resized.observe(child);
    return () => {
      panel.removeEventListener("scroll", measure);
      resized.disconnect();
    };
  }, [listRef, measure]);

  return shown;
}
