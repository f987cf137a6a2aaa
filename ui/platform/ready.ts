// The page's "ready" signal for whoever drives or measures the app from
// outside (WebDriver tests, the start-up benchmark): the root element gets
// data-vemora-ready with the wall-clock time (ms) at which the first screen
// was shown.

export const READY_ATTRIBUTE = "data-vemora-ready";

export function markPageReady(now: number = Date.now()): void {
  const root = document.documentElement;
  if (!root.hasAttribute(READY_ATTRIBUTE)) root.setAttribute(READY_ATTRIBUTE, String(now));
}
