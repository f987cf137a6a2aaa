import type { KeyboardEvent } from "react";

// True while an input method is composing text: its Enter confirms the
// composed characters and must not act as a command. WebKit reports such
// presses with key code 229 and may not set the flag on the keydown that
// ends a composition.
export function isComposing(event: KeyboardEvent | globalThis.KeyboardEvent): boolean {
  const native = "nativeEvent" in event ? event.nativeEvent : event;
  return native.isComposing || native.keyCode === 229;
}
