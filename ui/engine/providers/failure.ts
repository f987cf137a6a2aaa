// Failure texts shared by the providers: what the user is shown, how the
// stream's listeners hear it, and how a connection lost mid-reply is told
// apart from the other failures.
import type { OnError, OnEvent } from "./types";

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

// The lost connection behind a failure: the failure itself, or the cause a
// client library wrapped it around.
export function connectionLostIn(failure: unknown): ConnectionLost | undefined {
  if (failure instanceof ConnectionLost) return failure;
  if (failure instanceof Error && failure.cause instanceof ConnectionLost) return failure.cause;
  return undefined;
}

function markingConnectionLoss(body: ReadableStream<Uint8Array>): ReadableStream<Uint8Array> {
  const reader = body.getReader();
  return new ReadableStream<Uint8Array>({
    async pull(controller) {
      let piece: ReadableStreamReadResult<Uint8Array>;
      try {
        piece = await reader.read();
      } catch (error) {
        controller.error(new ConnectionLost(error));
        return;
      }
      if (piece.done) controller.close();
      else controller.enqueue(piece.value);
    },
    cancel: (reason) => reader.cancel(reason),
  });
}

// fetch, except that a failed read of the answer's body fails with
// ConnectionLost.
export async function fetchMarkingConnectionLoss(input: RequestInfo | URL, init?: RequestInit): Promise<Response> {
  const response = await fetch(input, init);
  if (!response.body) return response;
  return new Response(markingConnectionLoss(response.body), {
    status: response.status,
    statusText: response.statusText,
    headers: response.headers,
  });
}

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

// The library-based providers report a failure twice: to onError, then as an
// "error" event carrying the same text.
export function reportFailure(text: string, responseId: string, onEvent: OnEvent, onError: OnError): void {
  onError(new Error(text));
  onEvent({ type: "error", responseId, error: new Error(text) });
}
