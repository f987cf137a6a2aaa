// The chat input's text area is where the focus goes back to when the user
// is done elsewhere: a reply has ended, the setup is complete.
export const CHAT_INPUT_ID = "chat-input";

export function focusAtEnd(area: HTMLTextAreaElement | null) {
  if (!area) return;
  area.focus();
  area.setSelectionRange(area.value.length, area.value.length);
}

export function focusChatInput() {
  focusAtEnd(document.getElementById(CHAT_INPUT_ID) as HTMLTextAreaElement | null);
}
