// The frame every provider's reply runs in: load the provider's library, send
// the request, read the answer's events, and report the reply's end or its
// failure through the contract's callbacks. A provider brings only what is
// its own: the request it sends, what each event adds to the reply, and the
// words of a failure.
//
//   sendMessageStream(request, onEvent, onComplete, onError) {
//     return runReply(this.mapping, request, { onEvent, onComplete, onError });
//   }
//
// It never rejects: whatever fails, from the library's load to the reply's
// end, reaches onError once, and no "complete" follows it.
import { logger } from "../../data/logger";
import { apiErrorText, connectionLostIn, failureText, fetchMarkingConnectionLoss, headerRecord } from "./failure";
import type { OnComplete, OnError, OnEvent, SendRequest, ToolCallRequest } from "./types";

// Where a provider puts what the events add to the reply.
export interface ReplySink {
  text(content: string): void;
  toolCalls(calls: ToolCallRequest[]): void;
}

export interface ReplyEnd {
  stopReason?: string;
}

// One reply being read.
export interface Reply<Event> {
  // The answer's events, those of one read of the body together.
  events: AsyncIterable<Event[]>;
  // What the events of one read add to the reply; "stop" ends the reading
  // and lets the rest of the body go.
  take(events: Event[], sink: ReplySink): void | "stop";
  // How the reply ended, once its events have run out; throws when it was
  // cut short.
  end(sink: ReplySink): ReplyEnd | Promise<ReplyEnd>;
}

export interface FailureExplained {
  // What the log record of the failure carries.
  logged: unknown;
  // What the user is shown.
  text: string;
  // Logged apart, as "<service> API Error Details:".
  details?: Record<string, unknown>;
}

export interface ProviderMapping<Library, Event> {
  // The service's name in log records ("Error in OpenAI sendMessageStream:").
  service: string;
  loadLibrary(): Promise<Library>;
  // Logs the request and sends it through `fetch`.
  open(library: Library, request: SendRequest, fetch: typeof globalThis.fetch): Promise<Reply<Event>>;
  // The failure that a successful answer's JSON document carries in place
  // of the event stream, if it holds one; left out by a provider that reads
  // such documents itself.
  documentFailure?(document: unknown, library: Library, headers: Headers): unknown;
  // `library` is undefined when the failure was its load.
  explain(failure: unknown, library: Library | undefined): FailureExplained;
  // Whether onError is followed by an "error" event with the same text.
  echoesFailure: boolean;
}

export interface ReplyCallbacks {
  onEvent: OnEvent;
  onComplete: OnComplete;
  onError: OnError;
}

export async function runReply<Library, Event>(
  mapping: ProviderMapping<Library, Event>,
  request: SendRequest,
  { onEvent, onComplete, onError }: ReplyCallbacks,
): Promise<void> {
  const responseId = request.responseMessageId;
  const sink: ReplySink = {
    text: (content) => onEvent({ type: "textChunk", responseId, content }),
    toolCalls: (toolCalls) => onEvent({ type: "toolCall", responseId, toolCalls }),
  };
  const answers = mapping.documentFailure ? keepingDocuments() : { fetch: fetchMarkingConnectionLoss, document: Promise.resolve(undefined) };
  let library: Library | undefined;
  try {
    library = await mapping.loadLibrary();
    const reply = await mapping.open(library, request, answers.fetch);
    for await (const events of reply.events) {
      if (reply.take(events, sink) === "stop") break;
    }
    const { stopReason } = await reply.end(sink);
    onComplete({ type: "complete", responseId, ...(stopReason ? { stopReason } : {}) });
  } catch (caught) {
    // A document exists only once the request has gone out, after the load.
    const document = await answers.document;
    const fromDocument = document ? mapping.documentFailure?.(document.body, library!, document.headers) : undefined;
    const { logged, text, details } = mapping.explain(fromDocument ?? caught, library);
    logger.error(`Error in ${mapping.service} sendMessageStream:`, logged);
    if (details) logger.error(`${mapping.service} API Error Details:`, details);
    onError(new Error(text));
    if (mapping.echoesFailure) onEvent({ type: "error", responseId, error: new Error(text) });
  }
}

interface AnswerDocument {
  body: unknown;
  headers: Headers;
}

// fetch marking connection loss, keeping the JSON document of a successful
// answer aside. Services, and the gateways before them, answer some failures
// of a streamed request with status 200 and an error object in place of the
// event stream; a client reads that as a stream that ended early, which
// tells the user nothing of what the service said.
function keepingDocuments() {
  let document: Promise<AnswerDocument | undefined> = Promise.resolve(undefined);
  const fetch = async (input: RequestInfo | URL, init?: RequestInit): Promise<Response> => {
    const answer = await fetchMarkingConnectionLoss(input, init);
    if (answer.ok && isJsonAnswer(answer)) {
      // A copy, as the provider still reads the answer itself.
      document = answer
        .clone()
        .json()
        .then(
          (body: unknown) => ({ body, headers: answer.headers }),
          () => undefined,
        );
    }
    return answer;
  };
  return {
    fetch,
    get document() {
      return document;
    },
  };
}

export function isJsonAnswer(answer: Response): boolean {
  return answer.headers.get("content-type")?.includes("application/json") ?? false;
}

// What the services' client libraries have in common.
export interface ClientApiError extends Error {
  readonly status: number | undefined;
  readonly headers: Headers | undefined;
  readonly error: object | undefined;
}

export interface ClientLibrary {
  APIError: new (status: number | undefined, error: object | undefined, message: string | undefined, headers: Headers | undefined) => ClientApiError;
  APIConnectionError: new (options: { cause?: Error }) => ClientApiError;
}

// The failure of a provider built on its service's client library. A
// connection lost mid-reply is the library's connection error, as one lost
// before the answer is; the library's API errors show as "<service> API
// Error (<status>): <message>", with their status, headers, body and
// `details` logged.
export function explainClientFailure<Library extends ClientLibrary>(
  service: string,
  failure: unknown,
  library: Library | undefined,
  details: (error: ClientApiError) => Record<string, unknown> = () => ({}),
): FailureExplained {
  const lost = connectionLostIn(failure);
  const error = lost && library ? new library.APIConnectionError({ cause: lost.cause }) : failure;
  if (!library || !(error instanceof library.APIError)) return { logged: error, text: failureText(error) };
  return {
    logged: error,
    text: apiErrorText(service, error.status, error.message),
    details: { status: error.status, headers: headerRecord(error.headers), error: error.error, ...details(error) },
  };
}

// A JSON document holding the service's error object, read as the library
// reads that object when it comes inside the stream.
export function clientDocumentFailure(
  library: ClientLibrary,
  document: unknown,
  headers: Headers,
  errorOf: (document: { error?: unknown }) => unknown,
): Error | undefined {
  if (typeof document !== "object" || document === null) return undefined;
  const error = errorOf(document);
  return typeof error === "object" && error !== null ? new library.APIError(undefined, error, undefined, headers) : undefined;
}

// The key check of a provider built on its service's client library: the
// library lists the models with the key. `reportRefused` logs what the
// failure means, given the status the service answered with.
export async function validateKeyWithClient<Library extends ClientLibrary>(
  service: string,
  loadLibrary: () => Promise<Library>,
  listModels: (library: Library) => Promise<unknown>,
  reportRefused: (status: number | undefined, failure: unknown) => void,
): Promise<boolean> {
  let library: Library | undefined;
  try {
    library = await loadLibrary();
    await listModels(library);
    logger.debug(`${service} API key validated successfully.`);
    return true;
  } catch (failure) {
    logger.error(`Error validating ${service} API key:`, failure instanceof Error && failure.message ? failure.message : failure);
    reportRefused(library && failure instanceof library.APIError ? failure.status : undefined, failure);
    return false;
  }
}
