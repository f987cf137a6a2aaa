import { createContext, useContext, useEffect, useRef, useState, type RefObject } from "react";

// Starts a row's full rendering this far outside the scrolled view (two
// screens up and down), so scrolling rarely reaches a row before it is done.
const NEAR_MARGIN = "200% 0px";

export interface NearViewWatch {
  // Calls `onNear` once, when `element` first comes near the view; the
  // returned function stops watching.
  watch(element: Element, onNear: () => void): () => void;
  stop(): void;
}

export const NearViewContext = createContext<NearViewWatch | null>(null);

// One observer for all rows of a scrolled area, made when the first row asks
// (rows mount before the area's own effects run).
function nearViewWatch(containerRef: RefObject<HTMLElement | null>): NearViewWatch {
  let observer: IntersectionObserver | null = null;
  const waiting = new Map<Element, () => void>();
  const forget = (element: Element) => {
    waiting.delete(element);
    observer?.unobserve(element);
  };
  return {
    watch(element, onNear) {
      observer ??= new IntersectionObserver(
        (entries) => {
          for (const entry of entries) {
            const notify = waiting.get(entry.target);
            if (!entry.isIntersecting || !notify) continue;
            forget(entry.target);
            notify();
          }
        },
        { root: containerRef.current, rootMargin: NEAR_MARGIN },
      );
      waiting.set(element, onNear);
      observer.observe(element);
      return () => forget(element);
    },
    stop() {
      observer?.disconnect();
      observer = null;
      waiting.clear();
    },
  };
}

// The watch that rows inside the scrolled area reach through NearViewContext.
export function useNearViewWatch(containerRef: RefObject<HTMLElement | null>): NearViewWatch {
  const [watch] = useState(() => nearViewWatch(containerRef));
  useEffect(() => () => watch.stop(), [watch]);
  return watch;
}

// Whether a row is to be rendered in full: at once when asked or outside a
// watched area, else from the first time it comes near the view, and from
// then on for good, so scrolling back never rebuilds it.
export function useShownOnceNear<T extends Element>(showAtOnce: boolean): [RefObject<T | null>, boolean] {
  const near = useContext(NearViewContext);
  const ref = useRef<T>(null);
  const [shown, setShown] = useState(showAtOnce || near === null);
  if (showAtOnce && !shown) setShown(true);
  useEffect(() => {
    const element = ref.current;
    if (shown || !near || !element) return;
    return near.watch(element, () => setShown(true));
  }, [shown, near]);
  return [ref, shown];
}
