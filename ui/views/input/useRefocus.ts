// Gives the chat input's text area the focus back, caret at the end, when the
// user is done elsewhere: a reply has ended (the area was disabled while it
// came in), or the window is back, unless a dialog is open there: it keeps
// its focus, as it keeps Tab inside.
import { useEffect, useRef, type RefObject } from "react";
import { focusAtEnd } from "./chatInputFocus";

export function useRefocus(area: RefObject<HTMLTextAreaElement | null>, sending: boolean): void {
  const wasSending = useRef(sending);
  useEffect(() => {
    if (wasSending.current && !sending) focusAtEnd(area.current);
    wasSending.current = sending;
  }, [area, sending]);

  useEffect(() => {
    const onWindowFocus = () => {
      if (!document.activeElement?.closest('[role="dialog"]')) focusAtEnd(area.current);
    };
    window.addEventListener("focus", onWindowFocus);
    return () => window.removeEventListener("focus", onWindowFocus);
  }, [area]);
}
