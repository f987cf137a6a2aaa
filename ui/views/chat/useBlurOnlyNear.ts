import { useEffect, type RefObject } from "react";

// Blocks this far outside the scrolled view (one screen up and down) are far.
const FAR_MARGIN = "100% 0px";

// Marks blocks of rows far outside the scrolled area with `data-far`, which
// drops their glass blur. A blurred panel is its own compositing layer, and
// thousands of them make every scrolled frame and the web process's memory
// grow with the thread, while a blur nobody can see changes nothing on the
// screen. The attribute is set on the element itself, so no row renders again.
// `blocks` changes whenever blocks are added, removed or replaced.
export function useBlurOnlyNear(containerRef: RefObject<HTMLElement | null>, blocks: string): void {
  useEffect(() => {
    const container = containerRef.current;
    if (!container) return;
    const observer = new IntersectionObserver(
      (entries) => {
        for (const entry of entries) entry.target.toggleAttribute("data-far", !entry.isIntersecting);
      },
      { root: container, rootMargin: FAR_MARGIN },
    );
    for (const block of container.querySelectorAll(".message-block")) observer.observe(block);
    return () => observer.disconnect();
  }, [containerRef, blocks]);
}
