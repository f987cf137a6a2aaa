// Failure texts shared by the providers built on the services' client
// libraries: what the user is shown and how the stream's listeners hear it.
import type { OnError, OnEvent } from "./types";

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
