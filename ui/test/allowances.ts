// How long the page's tests give work whose speed is the machine's, not the
// code's. A test's own time-out only catches a hang: on a loaded two-core
// machine the same steps take many times as long as on a quiet one, and a
// wait ends as soon as its condition holds, so these limits cost nothing when
// the machine is quiet.

// A condition that a quiet machine meets within milliseconds: a row written,
// a toast shown, a store updated.
export const CONDITION_WAIT_MS = 20_000;
export const untilSettled = { timeout: CONDITION_WAIT_MS };

// The first import of a lazily loaded part (the Markdown renderer with the
// syntax highlighter, a dialog's chunk): seconds of transforming and
// evaluating on a loaded machine.
export const COLD_IMPORT_MS = 180_000;

// Starting a local server: a listening socket and its first answer.
export const SERVER_START_MS = 60_000;

// A test's or a hook's own limit, for the steps that neither wait for a
// condition nor import: rendering a thousand rows takes seconds when other
// work shares the cores.
export const TEST_LIMIT_MS = 120_000;
