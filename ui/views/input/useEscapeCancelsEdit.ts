// Escape during an edit of an earlier message does what its "Cancel" does,
// wherever the focus is in the workspace: in the chat input, on the message's
// "Edit message" button that began the edit, or elsewhere. An Escape that
// belongs to an open dialog or menu closes that one only.
import { useEffect } from "react";
import { messageEdit } from "../../data/messageEdit";
import { isComposing } from "../kit/keys";

export function useEscapeCancelsEdit(editing: boolean): void {
  useEffect(() => {
    if (!editing) return;
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key !== "Escape" || event.defaultPrevented || isComposing(event)) return;
      if (event.target instanceof Element && event.target.closest('[role="dialog"], [role="menu"]')) return;
      event.preventDefault();
      messageEdit.cancel();
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, [editing]);
}
