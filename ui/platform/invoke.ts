// The page's end of the invoke channel. A call posts {cmd, args} to the host
// and settles when the host answers, in any order relative to other calls.
//
//   const rows = await invoke<Row[]>("plugin:sql|select", { db, query, values });
//
// The host answers with {ok: true, value} or {ok: false, error}; a refusal
// of the access check or an unknown command arrives as {ok: false, error:
// text}. The channel the host leaves on the window parses the host's JSON
// text, or takes a large answer from the memory the host shared with the
// page's process, so objects keep the key order the host wrote.

export type InvokeArgs = Record<string, unknown> | Uint8Array;

interface HostAnswer {
  ok: boolean;
  value?: unknown;
  error?: unknown;
}

// Sends one message to the host with the key of this page's main frame,
// which the host wants on every message (frames do not get it).
type HostChannel = (message: unknown) => Promise<HostAnswer>;

declare global {
  interface Window {
    __VEMORA_INVOKE__?: HostChannel;
  }
}

export class InvokeError extends Error {}

// The web engine copies a call's arguments to the host one level at a time:
// at 20,000 levels that holds the page for seconds, and at some tens of
// thousands the call is never answered, or the page's process ends. No
// command's arguments come anywhere near this bound.
export const MAX_ARGUMENT_DEPTH = 512;

// Whether `value` holds objects or lists more than `limit` levels deep,
// looked at without recursion and without going past the limit (so a cycle
// counts as too deep rather than as endless).
function nestedDeeperThan(value: unknown, limit: number): boolean {
  const pending: [unknown, number][] = [[value, 1]];
  while (pending.length > 0) {
    const [node, depth] = pending.pop()!;
    if (typeof node !== "object" || node === null) continue;
    if (depth > limit) return true;
    for (const member of Object.values(node)) {
      if (typeof member === "object" && member !== null) pending.push([member, depth + 1]);
    }
  }
  return false;
}

// The host leaves the channel on the window for the page's first script.
// It is taken away as this module loads, before anything the page shows
// exists, so that a frame reaching up to the window finds nothing.
function takeChannel(): HostChannel | undefined {
  const taken = window.__VEMORA_INVOKE__;
  Reflect.deleteProperty(window, "__VEMORA_INVOKE__");
  return taken;
}

let hostChannel = takeChannel();

function channel(): HostChannel {
  hostChannel ??= takeChannel();
  if (!hostChannel) throw new InvokeError("The host invoke channel is not available");
  return hostChannel;
}

// A refusal of the arguments rejects with its text, as the host's refusals do.
export async function invoke<T = unknown>(cmd: string, args: InvokeArgs = {}): Promise<T> {
  if (!(args instanceof Uint8Array) && nestedDeeperThan(args, MAX_ARGUMENT_DEPTH)) {
    throw `The arguments of ${cmd} are nested more than ${MAX_ARGUMENT_DEPTH} levels deep`;
  }
  // A bytes payload travels as a plain array of octets so the host can tell
  // it apart from a JSON object of arguments.
  const message =
    args instanceof Uint8Array ? { cmd, bytes: Array.from(args) } : { cmd, args };
  const answer = await channel()(message);
  if (answer.ok) return answer.value as T;
  throw answer.error;
}
