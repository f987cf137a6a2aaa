import { useCallback, useLayoutEffect, type RefObject } from "react";
import type { SteadyRows } from "./useSteadyRows";

// Blocks are laid out once they come this near the view (a screen up and down).
const NEAR_MARGIN = "100% 0px";

// Lays out each block of rows that started unlaid (MessageList) as soon as it
// comes within a screen of the view, and keeps it laid out from then on. The
// check runs on the scroll event itself, which comes before the frame at the
// new place is drawn, so a block is never seen, nor clicked, unlaid: even a
// jump across the whole thread draws its first frame laid out. An observer
// catches the other ways of coming near (a taller window, rows above
// removed), and every change of the rows is checked before it is drawn.
export function useLaidOutNear(
  containerRef: RefObject<HTMLElement | null>,
  steady: SteadyRows,
  rowsChanged: unknown,
  // Changes whenever blocks are added, removed or replaced.
  blocks: string,
): void {
  const layOutNear = useCallback(() => {
    const container = containerRef.current;
    if (!container) return;
    const view = container.getBoundingClientRect();
    for (const block of container.getElementsByClassName("message-block")) {
      if (!block.hasAttribute("data-unlaid")) continue;
      // Read afresh for each block: laying out one moves those below it.
      const box = block.getBoundingClientRect();
      if (box.bottom < view.top - view.height || box.top > view.bottom + view.height) continue;
      steady.changeBlock(block, () => block.removeAttribute("data-unlaid"));
    }
  }, [containerRef, steady]);

  useLayoutEffect(() => layOutNear(), [layOutNear, rowsChanged]);

  // Before the first frame too, so the scroll to the end is seen.
  useLayoutEffect(() => {
    const container = containerRef.current;
    if (!container) return;
    container.addEventListener("scroll", layOutNear, { passive: true });
    const observer = new IntersectionObserver(
      (entries) => {
        if (entries.some((entry) => entry.isIntersecting)) layOutNear();
      },
      { root: container, rootMargin: NEAR_MARGIN },
    );
    for (const block of container.querySelectorAll(".message-block[data-unlaid]")) observer.observe(block);
    return () => {
      container.removeEventListener("scroll", layOutNear);
      observer.disconnect();
    };
  }, [containerRef, layOutNear, blocks]);
}
