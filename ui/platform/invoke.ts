// The page's end of the invoke channel. A call posts {cmd, args} to the host
// and settles when the host answers, in any order relative to other calls.
//
//   const rows = await invoke<Row[]>("plugin:sql|select", { db, query, values });
//
// The host answers with the JSON text of {ok: true, value} or
// {ok: false, error}; a refusal of the access check or an unknown command
// arrives as {ok: false, error: text}. The text is parsed here, so objects
// keep the key order the host wrote.

export type InvokeArgs = Record<string, unknown> | Uint8Array;

interface HostAnswer {
  ok: boolean;
  value?: unknown;
  error?: unknown;
}

interface InvokeChannel {
  postMessage(message: unknown): Promise<string>;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: { invoke?: InvokeChannel } };
  }
}

export class InvokeError extends Error {}

function channel(): InvokeChannel {
  const invokeChannel = window.webkit?.messageHandlers?.invoke;
  if (!invokeChannel) throw new InvokeError("The host invoke channel is not available");
  return invokeChannel;
}

export async function invoke<T = unknown>(cmd: string, args: InvokeArgs = {}): Promise<T> {
  // A bytes payload travels as a plain array of octets so the host can tell
  // it apart from a JSON object of arguments.
  const message =
    args instanceof Uint8Array ? { cmd, bytes: Array.from(args) } : { cmd, args };
  const answer = JSON.parse(await channel().postMessage(message)) as HostAnswer;
  if (answer.ok) return answer.value as T;
  throw answer.error;
}
