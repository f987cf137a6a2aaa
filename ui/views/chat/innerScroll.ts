// Whether a scroll up asked for inside a scrolling view is taken by a box of
// its own (a tool call's result, a long argument list) rather than by the
// view: the engine scrolls the innermost box that can still move that way,
// and the view stays where it is.
export function innerBoxScrollsUp(target: EventTarget | null, view: Element): boolean {
  for (let node = target instanceof Element ? target : null; node && node !== view; node = node.parentElement) {
    if (node.scrollTop <= 0 || node.scrollHeight <= node.clientHeight) continue;
    const overflow = getComputedStyle(node).overflowY;
    if (overflow === "auto" || overflow === "scroll") return true;
  }
  return false;
}
