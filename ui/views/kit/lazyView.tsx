import { useEffect, useReducer, useState, type ComponentType, type ReactNode } from "react";
import { logger } from "../../data/logger";
import { notifyError } from "../../data/notices";
import { Button } from "./Button";

export type ChunkState = "idle" | "loading" | "loaded" | "failed";

export const LOAD_FAILED_TEXT = "This part of the page could not be loaded.";

interface Loadable {
  // Starts loading the chunk unless it has loaded or is loading (a failed one
  // is tried again); resolves once the attempt has settled, never rejects.
  load(): Promise<void>;
  state(): ChunkState;
}

export type LazyView<P extends object> = ((props: P) => ReactNode) & Loadable;

export interface LazyViewOptions<P> {
  // Drawn while the chunk loads and, should it fail, in its place: a view
  // complete enough to read. Without one a failure shows an error.
  fallback?: ComponentType<P>;
  // The chunk is fetched on the first render for which this holds (a dialog
  // once it opens); always when absent.
  neededWhen?: (props: P) => boolean;
}

// The state of `view`'s chunk; loads it while `needed` and re-renders when
// the attempt settles. A chunk that failed is tried again only on `retry`, so
// views mounting later do not repeat the failure and its notice.
export function useLazyView(view: Loadable, needed: boolean): { state: ChunkState; retry: () => void } {
  const [, settled] = useReducer((count: number) => count + 1, 0);
  const [attempt, setAttempt] = useState(0);
  useEffect(() => {
    const state = view.state();
    if (!needed || state === "loaded" || (state === "failed" && attempt === 0)) return;
    let live = true;
    void view.load().then(() => {
      if (live) settled();
    });
    return () => {
      live = false;
    };
  }, [view, needed, attempt]);
  return { state: view.state(), retry: () => setAttempt((count) => count + 1) };
}

function LoadFailure({ onRetry }: { onRetry: () => void }) {
  return (
    <div
      role="alert"
      className="fixed top-1/2 left-1/2 z-50 grid -translate-x-1/2 -translate-y-1/2 gap-3 rounded-lg border bg-background p-6 text-sm shadow-lg"
    >
      <p>{LOAD_FAILED_TEXT}</p>
      <Button onClick={onRetry}>Try again</Button>
    </div>
  );
}

// A component whose code is a chunk of its own, fetched the first time the
// component is needed (or `load` is called). Once loaded, every later render
// draws it at once, with no fallback frame in between.
export function lazyView<P extends object>(
  importComponent: () => Promise<ComponentType<P>>,
  { fallback: Fallback, neededWhen }: LazyViewOptions<P> = {},
): LazyView<P> {
  let Loaded: ComponentType<P> | null = null;
  let state: ChunkState = "idle";
  let pending: Promise<void> | null = null;
  const load = () => {
    if (state === "loaded") return Promise.resolve();
    if (pending) return pending;
    state = "loading";
    pending = importComponent().then(
      (component) => {
        Loaded = component;
        state = "loaded";
      },
      (error: unknown) => {
        state = "failed";
        logger.error("Failed to load a part of the page:", error);
        notifyError(LOAD_FAILED_TEXT);
      },
    );
    void pending.finally(() => {
      pending = null;
    });
    return pending;
  };
  const loadable: Loadable = { load, state: () => state };
  function View(props: P) {
    const { state: current, retry } = useLazyView(loadable, neededWhen?.(props) ?? true);
    if (Loaded) return <Loaded {...props} />;
    if (Fallback) return <Fallback {...props} />;
    return current === "failed" ? <LoadFailure onRetry={retry} /> : null;
  }
  return Object.assign(View, loadable);
}
