// A text area that grows with its content from one row to `maxRows`, then
// scrolls; measured afresh whenever the text changes.
import { useLayoutEffect, type RefObject } from "react";

export function useAutoGrow(area: RefObject<HTMLTextAreaElement | null>, text: string, maxRows: number): void {
  useLayoutEffect(() => {
    const element = area.current;
    if (!element) return;
    element.style.height = "auto";
    const lineHeight = parseFloat(getComputedStyle(element).lineHeight) || 20;
    element.style.height = `${Math.min(element.scrollHeight, lineHeight * maxRows)}px`;
  }, [area, text, maxRows]);
}
