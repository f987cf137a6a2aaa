// Failure texts shared by the providers, and how a connection lost mid-reply
// is told apart from the other failures.

// The connection broke while the answer's body was being read. Runtimes name
// this each in their own words ("terminated", "Load failed"), none of which
// tells the user what happened or which service it was.
export class ConnectionLost extends Error {
  declare readonly cause: Error;

  constructor(cause: unknown) {
    super("Connection error.", { cause: cause instanceof Error ? cause : new Error(String(cause)) });
    this.name = "ConnectionLost";
  }
}

// A body that ended normally before the service's mark of a finished reply:
// the web view reads a chunked answer whose connection closes between two
// pieces as a normal end.
export const replyCutShort = () => new ConnectionLost(new Error("The reply ended before the service finished it."));

// The lost connection behind a failure: the failure itself, or the cause a
// client library wrapped it around.
export function connectionLostIn(failure: unknown): ConnectionLost | undefined {
  if (failure instanceof ConnectionLost) return failure;
  if (failure instanceof Error && failure.cause instanceof ConnectionLost) return failure.cause;
  return undefined;
}

// A reply the service refused, filtered or blocked for what it held or was
// asked. The service ends such a reply as it ends any other, so it would
// pass for an empty success; it fails instead, in words that name the
// service's own reason.
export function replyRefused(service: string, reason: string, what: "the reply" | "the prompt" = "the reply"): Error {
  return new Error(`${service} refused ${what}: ${reason}`);
}

// A connection that brings no part of the answer for this long is taken for
// lost. The client libraries' request time-out ends once the headers are in,
// and the web view waits on a silent connection for good, so without this a
// stalled reply would keep its chat sending until the app restarts.
const SILENCE_LIMIT_MS = 600_000;

function markingConnectionLoss(body: ReadableStream<Uint8Array>, silenceLimitMs: number): ReadableStream<Uint8Array> {
  const reader = body.getReader();
  return new ReadableStream<Uint8Array>({
    async pull(controller) {
      let timer: ReturnType<typeof setTimeout> | undefined;
      const silence = new Promise<"silent">((resolve) => {
        timer = setTimeout(() => resolve("silent"), silenceLimitMs);
      });
      let piece: ReadableStreamReadResult<Uint8Array> | "silent";
      try {
        piece = await Promise.race([reader.read(), silence]);
      } catch (error) {
        controller.error(new ConnectionLost(error));
        return;
      } finally {
        clearTimeout(timer);
      }
      if (piece === "silent") {
        reader.cancel().catch(() => {});
        controller.error(new ConnectionLost(new Error(`No part of the answer came for ${silenceLimitMs} ms`)));
      } else if (piece.done) {
        controller.close();
      } else {
        controller.enqueue(piece.value);
      }
    },
    cancel: (reason) => reader.cancel(reason),
  });
}

// fetch, except that a failed read of the answer's body, or one that waits
// `silenceLimitMs` for its next piece, fails with ConnectionLost.
export function fetchMarkingConnectionLossAfter(silenceLimitMs: number) {
  return async (input: RequestInfo | URL, init?: RequestInit): Promise<Response> => {
    const response = await fetch(input, init);
    if (!response.body) return response;
    return new Response(markingConnectionLoss(response.body, silenceLimitMs), {
      status: response.status,
      statusText: response.statusText,
      headers: response.headers,
    });
  };
}

export const fetchMarkingConnectionLoss = fetchMarkingConnectionLossAfter(SILENCE_LIMIT_MS);

// The failure's own message, or the failure itself as text when it has none.
export function failureText(failure: unknown): string {
  return failure instanceof Error && failure.message ? failure.message : String(failure);
}

// A lost connection, a time-out or an error inside the stream carries no
// HTTP status.
export function apiErrorText(service: string, status: number | undefined, message: string): string {
  return `${service} API Error (${status ?? "no status"}): ${message}`;
}

// Response headers as a plain record, so a log record can show them.
export function headerRecord(headers: Headers | undefined): Record<string, string> {
  return headers ? Object.fromEntries(headers.entries()) : {};
}
