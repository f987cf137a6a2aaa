// The test page lays nothing out: every panel is 0 pixels high, so a list
// that mounts only the rows in view mounts no more than its overscan. A test
// that needs more rows gives every element a height while it runs.
export function givePanelsHeight(pixels: number): Disposable {
  const own = Object.getOwnPropertyDescriptor(HTMLElement.prototype, "clientHeight");
  Object.defineProperty(HTMLElement.prototype, "clientHeight", { configurable: true, get: () => pixels });
  return {
    [Symbol.dispose]() {
      if (own) Object.defineProperty(HTMLElement.prototype, "clientHeight", own);
      else delete (HTMLElement.prototype as { clientHeight?: number }).clientHeight;
    },
  };
}
