// Small helpers that the views and providers share.

// Stored and streamed tool arguments and results are JSON text, but a model
// may stream something else; that text is kept as it is.
export function safeJsonParse(text: string | null | undefined): unknown {
  if (!text) return null;
  try {
    return JSON.parse(text);
  } catch (error) {
    console.warn("Failed to parse JSON string:", error, text);
    return text;
  }
}

// The current time as ISO 8601 UTC text with milliseconds.
export function nowIso(): string {
  return new Date().toISOString();
}

// The last "/"-separated part of a path; the whole path when that part is empty.
export function baseName(path: string): string {
  const last = path.slice(path.lastIndexOf("/") + 1);
  return last === "" ? path : last;
}

// The 700 shades: white initials on the 500 shades of the lighter hues
// (cyan, green, amber) fall to about 2:1.
const avatarGradients = [
  "bg-linear-to-br from-indigo-700 to-purple-700",
  "bg-linear-to-br from-blue-700 to-cyan-700",
  "bg-linear-to-br from-emerald-700 to-green-700",
  "bg-linear-to-br from-orange-700 to-amber-700",
  "bg-linear-to-br from-pink-700 to-rose-700",
  "bg-linear-to-br from-violet-700 to-fuchsia-700",
] as const;

// h' = c + wrap32(32·h) − h over the UTF-16 code units, with h itself never
// wrapping; a bigint keeps it exact for names of any length.
export function avatarGradientIndex(name: string): number {
  let h = 0n;
  for (let i = 0; i < name.length; i++) {
    h = BigInt(name.charCodeAt(i)) + BigInt.asIntN(32, 32n * h) - h;
  }
  return Number((h < 0n ? -h : h) % 6n);
}

// The avatar background (Tailwind classes) of a project or chat.
export function avatarGradient(name: string): string {
  return avatarGradients[avatarGradientIndex(name)];
}

// Milliseconds of a stored time stamp. SQLite's datetime('now') text
// ("YYYY-MM-DD HH:MM:SS") is UTC without saying so.
export function timeStampMs(text: string): number {
  return Date.parse(/^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}$/.test(text) ? `${text.replace(" ", "T")}Z` : text);
}
