import { useLayoutEffect, useRef, type RefObject } from "react";

interface RowWatch {
  observer: ResizeObserver;
  heights: WeakMap<Element, number>;
}

// Rows away from the view count with an estimated height until they first
// show. When a row's height changes, the view stays on what it shows: on the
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
        const height = entry.borderBoxSize[0]?.blockSize ?? entry.contentRect.height;
        const before = heights.get(entry.target);
        heights.set(entry.target, height);
        if (before !== undefined && entry.target.getBoundingClientRect().top < viewTop) shift += height - before;
      }
      if (followingRef.current) container.scrollTop = container.scrollHeight;
      else if (shift !== 0) container.scrollTop += shift;
    });
    watch.current = { observer, heights };
    return () => {
      observer.disconnect();
      watch.current = null;
    };
  }, [containerRef]);

  // Observing a row again would report it afresh, so only new rows are added.
  useLayoutEffect(() => {
    const current = watch.current;
    const rows = containerRef.current?.querySelectorAll(".message-row");
    if (!current || !rows) return;
    for (const row of rows) {
      if (current.heights.has(row)) continue;
      current.heights.set(row, row.getBoundingClientRect().height);
      current.observer.observe(row);
    }
  }, [containerRef, rowsChanged]);
}
