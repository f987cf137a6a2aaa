// Every message of a messages map grouped by thread, made once per version of
// the map. A long history holds a hundred thousand messages, and the chat
// view, a send and a thread's copy each want one thread's few: one pass per
// version serves all of them. A version is never changed in place (a change
// publishes a new map), so its grouping stays true for it.
import type { Message } from "./records";

type Groups = Map<string, Message[]>;

const groupings = new WeakMap<Record<string, Message>, Groups>();

export function threadGroups(messages: Record<string, Message>): Groups {
  let groups = groupings.get(messages);
  if (groups) return groups;
  groups = new Map();
  for (const message of Object.values(messages)) {
    let group = groups.get(message.thread_id);
    if (!group) groups.set(message.thread_id, (group = []));
    group.push(message);
  }
  groupings.set(messages, groups);
  return groups;
}

// `after` is `before` with `next` under its id, replacing `previous` when
// there was one. A streamed reply publishes such a version at every chunk, so
// its grouping is taken from the one before rather than made anew: only the
// thread of the entry differs. A group's order does not matter to its
// readers, who sort by id; without a grouping of `before`, or when the entry
// moved to another thread, `after` gets its own when first read.
export function carryThreadGroups(
  before: Record<string, Message>,
  after: Record<string, Message>,
  previous: Message | undefined,
  next: Message,
): void {
  const groups = groupings.get(before);
  if (!groups) return;
  const group = groups.get(next.thread_id) ?? [];
  const at = previous ? group.indexOf(previous) : -1;
  // Not in the entry's thread now: it moved.
  if (previous && at < 0) return;
  // A copy: the earlier version keeps its own grouping.
  const changed = at < 0 ? [...group, next] : group.with(at, next);
  groupings.set(after, new Map(groups).set(next.thread_id, changed));
}
