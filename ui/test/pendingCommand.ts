// A host command that answers only when the test says so, as a long run such
// as clone-and-index does.
//
//   const clone = pendingCommand("clone_and_index_repository");
//   ...                       // the page has called it
//   clone.calls[0].resolve(null);
import { host } from "./host";

export interface PendingCall {
  args: Record<string, unknown>;
  resolve(value: unknown): void;
  // Host failures reach the page as their text.
  reject(text: string): void;
}

export function pendingCommand(cmd: string): { calls: PendingCall[] } {
  const calls: PendingCall[] = [];
  host.overrides.set(
    cmd,
    (args) => new Promise((resolve, reject) => calls.push({ args, resolve, reject: (text) => reject(text) })),
  );
  return { calls };
}

// Lets the page's answer handlers run.
export function settled(): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, 0));
}
