import { useLayoutEffect, useRef, type RefObject } from "react";

interface RowWatch {
  observer: ResizeObserver;
  observed: Set<Element>;
  heights: WeakMap<Element, number>;
}

// Replies away from the view show their plain text until they come near it,
// then take the height of their rendered Markdown. When a row's height changes, the view stays on what it shows: on the
// end while the thread is followed, else on the content it had in view,
// moved by what the rows above it gained or lost. The correction is made
// before the frame is drawn, so nothing visibly jumps.
export function useSteadyRows(
  containerRef: RefObject<HTMLDivElement | null>,
  following: boolean,
  rowsChanged: unknown,
): void {
  const followingRef = useRef(following);
  followingRef.current = following;
  const watch = useRef<RowWatch | null>(null);

  useLayoutEffect(() => {
    const heights = new WeakMap<Element, number>();
    const observer = new ResizeObserver((entries) => {
      const container = containerRef.current;
      if (!container) return;
      const viewTop = container.getBoundingClientRect().top;
      let shift = 0;
      for (const entry of entries) {
        const { top, height } = entry.target.getBoundingClientRect();
        const before = heights.get(entry.target);
        heights.set(entry.target, height);
        // Only rows wholly above the view move what it shows; a row across
        // its top grows below the part in view.
        if (before !== undefined && top + before <= viewTop) shift += height - before;
      }
      if (followingRef.current) container.scrollTop = container.scrollHeight;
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
  useLayoutEffect(() => {
    const current = watch.current;
    const container = containerRef.current;
    if (!current || !container) return;
    const rows = new Set(container.querySelectorAll(".message-row"));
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
  }, [containerRef, rowsChanged]);
}
