// Streamed reply text on its way into the data store. Text is buffered per
// assistant message and moved into the store through one throttle shared by
// all replies, so the views redraw at most about every 150 ms however fast
// the chunks come.
import { dataActions } from "../data/dataActions";
import { throttle } from "./rateLimit";

export const streamBuffer = new Map<string, string>();

// Moves the message's buffered text into the store (not the database).
export function moveBufferedText(messageId: string): void {
  const text = streamBuffer.get(messageId);
  if (!text) return;
  streamBuffer.delete(messageId);
  dataActions.streamMessage(messageId, text);
}

// While several replies stream, a trailing run serves only the message that
// called last; the others' text waits for their next chunk or their end.
export const flushStreamBuffer = throttle(moveBufferedText, 150);
