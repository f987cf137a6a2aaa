// Keeps the text of each streaming reply in the database while it grows, so
// that a crash of the app loses at most about the last second of what was
// shown.
//
//   const saves = new ReplySaves({ append, store, shownText, intervalMs: 1000, onFailure });
//   saves.grew(messageId);                      // on each chunk
//   await saves.finish(messageId, shownText);   // once, when the reply ends
//
// While the reply streams, each write appends the text shown since the
// previous one: a whole-text write every second would carry a reply of L
// characters over the bridge, and into the log, about L / rate times. One
// write per reply is in flight at a time; one asked for meanwhile waits for
// it and then takes the text shown at that moment, so the latest text wins
// and writes never pile up. `finish` stores the whole text once the last
// periodic write has settled, so its text is the one that stays.
//
// The first failed write ends the reply's saving, and the stored text is what
// the earlier writes stored: a periodic failure goes to `onFailure`, one that
// `finish` meets rejects it.

interface ReplySavesOptions {
  // Adds `text` to the reply's stored text.
  append: (messageId: string, text: string) => Promise<void>;
  // Replaces the reply's stored text with `text`.
  store: (messageId: string, text: string) => Promise<void>;
  // The reply's text as the view shows it now.
  shownText: (messageId: string) => string;
  intervalMs: number;
  onFailure: (messageId: string, failure: unknown) => void;
}

interface Saving {
  // How much of the shown text is stored, in UTF-16 code units.
  storedLength: number;
  timer?: ReturnType<typeof setTimeout>;
  writing?: Promise<void>;
  // A write came due while another was in flight.
  again: boolean;
  // No periodic write starts any more: the reply ended, failed or stopped.
  closed: boolean;
  failure?: { reason: unknown };
}

// Where a write may end: never between the two halves of a surrogate pair,
// which the host would store as two replacement characters.
function pieceEnd(text: string): number {
  const last = text.charCodeAt(text.length - 1);
  return last >= 0xd800 && last <= 0xdbff ? text.length - 1 : text.length;
}

export class ReplySaves {
  private readonly savings = new Map<string, Saving>();

  constructor(private readonly options: ReplySavesOptions) {}

  // The reply's shown text has grown: it is written within the interval.
  grew(messageId: string): void {
    let saving = this.savings.get(messageId);
    if (!saving) {
      saving = { storedLength: 0, again: false, closed: false };
      this.savings.set(messageId, saving);
    }
    if (saving.timer || saving.closed) return;
    const due = saving;
    due.timer = setTimeout(() => {
      due.timer = undefined;
      this.write(messageId, due);
    }, this.options.intervalMs);
  }

  // Stores `text` whole once the write in flight has settled; rejects with
  // the failure of either.
  async finish(messageId: string, text: string): Promise<void> {
    const saving = this.savings.get(messageId);
    this.savings.delete(messageId);
    if (saving) {
      this.close(saving);
      await saving.writing;
      if (saving.failure) throw saving.failure.reason;
    }
    await this.options.store(messageId, text);
  }

  // Ends the reply's saving without a last write, as after a failure.
  stop(messageId: string): void {
    const saving = this.savings.get(messageId);
    this.savings.delete(messageId);
    if (saving) this.close(saving);
  }

  private close(saving: Saving): void {
    saving.closed = true;
    clearTimeout(saving.timer);
    saving.timer = undefined;
  }

  private write(messageId: string, saving: Saving): void {
    if (saving.writing) {
      saving.again = true;
      return;
    }
    const shown = this.options.shownText(messageId);
    const end = pieceEnd(shown);
    if (end <= saving.storedLength) return;
    saving.writing = this.options.append(messageId, shown.slice(saving.storedLength, end)).then(
      () => {
        saving.writing = undefined;
        saving.storedLength = end;
        if (!saving.again || saving.closed) return;
        saving.again = false;
        this.write(messageId, saving);
      },
      (reason: unknown) => {
        saving.writing = undefined;
        saving.failure = { reason };
        // Once closed, `finish` rejects with it, or the reply has failed already.
        const closedMeanwhile = saving.closed;
        this.close(saving);
        if (!closedMeanwhile) this.options.onFailure(messageId, reason);
      },
    );
  }
}
