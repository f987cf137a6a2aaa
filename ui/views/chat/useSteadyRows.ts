import { useCallback, useLayoutEffect, useMemo, useRef, type RefObject } from "react";
import { isAtEnd } from "./endFollowing";

interface RowWatch {
  observer: ResizeObserver;
  observed: Set<Element>;
  heights: WeakMap<Element, number>;
}

export interface SteadyRows {
  // Runs `change`, which changes the height of a block of rows (laying it
  // out), keeping the view on what it shows; the block's rows are watched
  // from then on.
  changeBlock(block: Element, change: () => void): void;
}

// Rows of blocks not yet laid out have no height of their own to watch.
const LAID_OUT_ROWS = ".message-block:not([data-unlaid]) .message-row";

// Replies away from the view show their plain text until they come near it,
// then take the height of their rendered Markdown; blocks of rows far from
// it stand at an estimated height until laid out. When a row's or a block's
// height changes, the view stays on what it shows: on the end while the
// thread is followed, else on the content it had in view, moved by what the
// rows above it gained or lost. The correction is made before the frame is
// drawn, so nothing visibly jumps.
export function useSteadyRows(
  containerRef: RefObject<HTMLDivElement | null>,
  // Whether the view follows the end, asked at the moment of a correction.
  follows: () => boolean,
  rowsChanged: unknown,
): SteadyRows {
  const followsRef = useRef(follows);
  followsRef.current = follows;
  const watch = useRef<RowWatch | null>(null);

  useLayoutEffect(() => {
    const heights = new WeakMap<Element, number>();
    const observer = new ResizeObserver((entries) => {
      const container = containerRef.current;
      if (!container) return;
      const viewTop = container.getBoundingClientRect().top;
      let changed = false;
      let shift = 0;
      for (const entry of entries) {
        const { top, height } = entry.target.getBoundingClientRect();
        const before = heights.get(entry.target);
        heights.set(entry.target, height);
        if (before === undefined || before === height) continue;
        changed = true;
        // Only rows wholly above the view move what it shows; a row across
        // its top grows below the part in view.
        if (top + before <= viewTop) shift += height - before;
      }
      // A row's first report (its height is known from when it was added)
      // moves nothing: it comes in the frame after a block is laid out, when
      // a jump away from the end may not have cleared the following flag yet.
      if (!changed) return;
      // A view at the end stays there (following counts it so): rows above
      // that shrank have already pulled it back to the new end, so moving it
      // by their loss would leave it short of the end.
      if (followsRef.current()) container.scrollTop = container.scrollHeight;
      else if (shift !== 0) container.scrollTop += shift;
    });
    watch.current = { observer, observed: new Set(), heights };
    return () => {
      observer.disconnect();
      watch.current = null;
    };
  }, [containerRef]);

  // Observing a row again would report it afresh, so only new rows are added;
  // rows that left (another thread, a deleted message) are let go, or the
  // observer would keep them alive.
  const watchNewRows = useCallback(() => {
    const current = watch.current;
    const container = containerRef.current;
    if (!current || !container) return;
    const rows = new Set(container.querySelectorAll(LAID_OUT_ROWS));
    for (const row of current.observed) {
      if (rows.has(row)) continue;
      current.observer.unobserve(row);
      current.observed.delete(row);
    }
    for (const row of rows) {
      if (current.observed.has(row)) continue;
      current.heights.set(row, row.getBoundingClientRect().height);
      current.observer.observe(row);
      current.observed.add(row);
    }
  }, [containerRef]);
  useLayoutEffect(() => watchNewRows(), [watchNewRows, rowsChanged]);

  // The end is judged from where the view is, not from the following flag:
  // a scroll that leaves the end lays blocks out before the flag changes.
  const changeBlock = useCallback(
    (block: Element, change: () => void) => {
      const container = containerRef.current;
      if (!container) return;
      const viewTop = container.getBoundingClientRect().top;
      const before = block.getBoundingClientRect();
      const atEnd = isAtEnd(container);
      change();
      const height = block.getBoundingClientRect().height;
      if (atEnd) container.scrollTop = container.scrollHeight;
      else if (before.bottom <= viewTop) container.scrollTop += height - before.height;
      watchNewRows();
    },
    [containerRef, watchNewRows],
  );
  return useMemo(() => ({ changeBlock }), [changeBlock]);
}
