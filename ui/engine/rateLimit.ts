// Call-rate limiters shared by the views and the engine.

export interface Limited<A extends unknown[]> {
  (...args: A): void;
  cancel(): void;
}

// Calls `fn` once, with the latest arguments, after the calls have paused for
// `delayMs` (trailing edge only).
export function debounce<A extends unknown[]>(fn: (...args: A) => void, delayMs: number): Limited<A> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const limited = (...args: A) => {
    clearTimeout(timer);
    timer = setTimeout(() => {
      timer = undefined;
      fn(...args);
    }, delayMs);
  };
  limited.cancel = () => {
    clearTimeout(timer);
    timer = undefined;
  };
  return limited;
}

// Calls `fn` at most once per `intervalMs`: at once on the leading edge, and
// once more at the end of the interval with the latest arguments when calls
// came in meanwhile (trailing edge).
export function throttle<A extends unknown[]>(fn: (...args: A) => void, intervalMs: number): Limited<A> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  let pending: A | undefined;
  const openWindow = () => {
    timer = setTimeout(() => {
      if (pending) {
        const args = pending;
        pending = undefined;
        fn(...args);
        openWindow();
      } else {
        timer = undefined;
      }
    }, intervalMs);
  };
  const limited = (...args: A) => {
    if (timer === undefined) {
      fn(...args);
      openWindow();
    } else {
      pending = args;
    }
  };
  limited.cancel = () => {
    clearTimeout(timer);
    timer = undefined;
    pending = undefined;
  };
  return limited;
}
