import { avatarGradient } from "../../data/helpers";
import { cn } from "./cn";

// Characters as the reader sees them: an emoji outside the basic plane or a
// letter with a combining accent is one character, not several code units
// of which the first alone would draw as a broken glyph. The segmenter is
// made on first need: making one loads the engine's break rules, which takes
// milliseconds at start, and ASCII text needs none.
let characterSegmenter: Intl.Segmenter | undefined;

// A run of ASCII ends every character where its code units end, up to the
// last one, which a combining mark after it could still extend.
const ASCII_ONLY = /^[\x00-\x7f]*$/;

// The first `count` characters of `text`; a long name is not segmented past them.
function leadingCharacters(text: string, count: number): string {
  if (ASCII_ONLY.test(text.slice(0, count + 1))) return text.slice(0, count);
  characterSegmenter ??= new Intl.Segmenter(undefined, { granularity: "grapheme" });
  let taken = "";
  let left = count;
  for (const { segment } of characterSegmenter.segment(text)) {
    if (left-- === 0) break;
    taken += segment;
  }
  return taken;
}

const firstCharacter = (text: string): string => leadingCharacters(text, 1);

// The first character of every space-separated piece, upper-cased, at most two.
export function projectInitials(name: string): string {
  const initials = name.split(" ").map(firstCharacter).join("").toUpperCase();
  return leadingCharacters(initials, 2);
}

export function chatInitial(name: string): string {
  return firstCharacter(name).toUpperCase();
}

export function ProjectAvatar({ name }: { name: string }) {
  return (
    <div
      className={cn(
        "flex h-8 w-8 shrink-0 items-center justify-center rounded-md text-sm font-semibold text-white",
        avatarGradient(name),
      )}
    >
      {projectInitials(name)}
    </div>
  );
}

export function ChatAvatar({ name }: { name: string }) {
  return (
    <div
      className={cn(
        "flex h-6 w-6 shrink-0 items-center justify-center rounded-md text-xs font-semibold text-white",
        avatarGradient(name),
      )}
    >
      {chatInitial(name)}
    </div>
  );
}
