// Calls `run` at most once per interval: a call after a quiet spell runs at
// once, and the calls that follow within the interval fold into one trailing
// run with the latest arguments.
//
//   const flush = throttle((id: string) => draw(id), 150);
export function throttle<Args extends unknown[]>(run: (...args: Args) => void, intervalMs: number): (...args: Args) => void {
  let lastRunAt = -Infinity;
  let trailing: ReturnType<typeof setTimeout> | undefined;
  let latestArgs: Args;

  const runNow = (args: Args) => {
    lastRunAt = Date.now();
    run(...args);
  };

  return (...args: Args) => {
    latestArgs = args;
    const wait = lastRunAt + intervalMs - Date.now();
    if (trailing !== undefined) return;
    if (wait <= 0) {
      runNow(args);
      return;
    }
    trailing = setTimeout(() => {
      trailing = undefined;
      runNow(latestArgs);
    }, wait);
  };
}
