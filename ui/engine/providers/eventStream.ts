// Server-sent events read from a response body. Lines end in CR LF, LF or
// CR; a blank line ends an event; a line starting with a colon is a
// comment; an event's "data" lines make up its data, joined by LF. Other
// fields are skipped.
//
//   for await (const batch of eventStreamData(response.body)) {
//     for (const data of batch) handle(JSON.parse(data));
//   }
//
// The events completed by each read of the body come out as one batch, so a
// reader waits once per network read instead of once per event; a reply
// streams thousands of small events. Leaving the loop early cancels the body.

// One event as it came. `lines` counts every line of it, comments and fields
// other than data too, so a reader that takes only one form of event can
// tell the others apart.
export interface StreamEvent {
  // The data lines joined by LF; undefined when the event had none.
  data: string | undefined;
  lines: number;
  // False for the event the body ended in before its blank line.
  complete: boolean;
}

const LINE_END = /\r\n|\r|\n/;

class EventStreamParser {
  // The text after the last line end seen.
  private rest = "";
  // The event being read.
  private data: string | undefined;
  private lines = 0;

  // The events that `text` completes. With `atEnd` the body is over: a CR at
  // the very end is a line end, and the event still open is reported as
  // incomplete, its unfinished last line included.
  take(text: string, atEnd: boolean): StreamEvent[] {
    let pending = this.rest + text;
    // A CR at the end may be the first half of a CR LF split across reads.
    const heldCr = !atEnd && pending.endsWith("\r");
    if (heldCr) pending = pending.slice(0, -1);
    // Most services end lines in LF alone, and splitting at one character
    // costs a fraction of splitting at a pattern.
    const lines = pending.includes("\r") ? pending.split(LINE_END) : pending.split("\n");
    const unfinished = lines.pop()!;
    this.rest = atEnd ? "" : heldCr ? `${unfinished}\r` : unfinished;
    if (atEnd && unfinished !== "") lines.push(unfinished);
    const events: StreamEvent[] = [];
    for (const line of lines) {
      if (line === "") {
        if (this.lines > 0) events.push({ data: this.data, lines: this.lines, complete: true });
        this.data = undefined;
        this.lines = 0;
        continue;
      }
      this.lines++;
      // Only "data" counts: the name alone, or the name, a colon, an
      // optional blank and the value.
      if (!line.startsWith("data") || (line.length > 4 && line[4] !== ":")) continue;
      const value = line.slice(line[5] === " " ? 6 : 5);
      this.data = this.data === undefined ? value : `${this.data}\n${value}`;
    }
    if (atEnd && this.lines > 0) events.push({ data: this.data, lines: this.lines, complete: false });
    return events;
  }
}

// Every event of the body, also those without data and the one the body
// ended in.
export async function* eventStreamEvents(body: ReadableStream<Uint8Array>): AsyncGenerator<StreamEvent[]> {
  const reader = body.getReader();
  const decoder = new TextDecoder();
  const parser = new EventStreamParser();
  let ended = false;
  try {
    for (;;) {
      const { value, done } = await reader.read();
      if (done) break;
      const events = parser.take(decoder.decode(value, { stream: true }), false);
      if (events.length > 0) yield events;
    }
    ended = true;
    const last = parser.take(decoder.decode(), true);
    if (last.length > 0) yield last;
  } finally {
    // Tells the service to stop when the reader left early; a body whose
    // read failed may refuse, which changes nothing.
    if (!ended) await reader.cancel().catch(() => {});
    reader.releaseLock();
  }
}

// The data of each finished event that has any; an event still open when
// the body ends is dropped.
export async function* eventStreamData(body: ReadableStream<Uint8Array>): AsyncGenerator<string[]> {
  for await (const events of eventStreamEvents(body)) {
    const data: string[] = [];
    for (const event of events) if (event.complete && event.data !== undefined) data.push(event.data);
    if (data.length > 0) yield data;
  }
}
