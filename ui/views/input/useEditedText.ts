// The chat input's text while an earlier message is edited: the box takes
// the edited message's text, and the text it held when the edit began comes
// back when the edit is cancelled. An edit begun on an empty box keeps what
// an earlier one saved.
import { useEffect, useState } from "react";
import { messageEdit } from "../../data/messageEdit";
import type { Message } from "../../data/records";

export function useEditedText(edited: Message | undefined, text: string, setText: (text: string) => void): void {
  const [saved, setSaved] = useState("");
  // Swapped while rendering, not in an effect, so that the edit's first
  // frame shows its text beside its "Update" button. Only a newly edited
  // message swaps the text, not later changes of it.
  const [swappedFor, setSwappedFor] = useState<string | undefined>(undefined);
  if (edited?.id !== swappedFor) {
    setSwappedFor(edited?.id);
    if (edited) {
      if (text !== "") setSaved(text);
      setText(edited.content);
    }
  }

  useEffect(() => messageEdit.onCancel(() => setText(saved)), [saved, setText]);
}
