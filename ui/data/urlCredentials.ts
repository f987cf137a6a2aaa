// Credentials typed into a repository URL ("https://user:token@host/…") must
// reach git, but neither the in-app log nor a model provider, which sees the
// URL in the search tool's description. The host masks its own log records
// by the same rules:
//
//   maskUrlCredentials("https://me:hunter2@example.com/r")  // "https://me:***@example.com/r"
//   maskUrlCredentials("https://ghp_t0ken@example.com/r")   // "https://***@example.com/r"
//   maskUrlCredentials("ssh://git@example.com/r")           // unchanged: an SSH user is an account
const MASK = "***";

// What ends a URL quoted in a longer text, and what else ends its authority.
// A "'" may stand in a password, so it ends neither: the "@" after it does.
const URL_END = /["\s]/;
const AUTHORITY_END = /[/?#"\s]/;

function indexOfPattern(text: string, pattern: RegExp, from: number): number {
  const found = text.slice(from).search(pattern);
  return found < 0 ? text.length : from + found;
}

// "user:pa" before a "/": a colon that starts no port (digits alone), in an
// authority without "@" that is no bracketed IPv6 address. A pasted password
// may hold an unescaped "/", "?" or "#", which cuts the authority short.
function looksLikeUserAndPassword(authority: string): boolean {
  if (authority.startsWith("[") || authority.includes("@")) return false;
  const colon = authority.indexOf(":");
  return colon >= 0 && !/^\d+$/.test(authority.slice(colon + 1));
}

// An HTTP user name without a password is how tokens are usually given.
const userAloneIsToken = (scheme: string) => /^https?$/i.test(scheme);

// `text` with the credentials of every "scheme://" URL in it masked.
export function maskUrlCredentials(text: string): string {
  let out = "";
  let copied = 0;
  let sep = text.indexOf("://");
  while (sep >= 0) {
    const begin = sep + 3;
    let end = indexOfPattern(text, AUTHORITY_END, begin);
    if (looksLikeUserAndPassword(text.slice(begin, end))) end = indexOfPattern(text, URL_END, begin);
    // The last "@" ends it: an unescaped "@" in a password stays hidden too.
    const at = text.lastIndexOf("@", end - 1);
    if (at >= begin) {
      const scheme = /[A-Za-z0-9+.-]*$/.exec(text.slice(copied, sep))![0];
      const userInfo = text.slice(begin, at);
      const colon = userInfo.indexOf(":");
      const shown = colon >= 0 ? userInfo.slice(0, colon + 1) + MASK : userAloneIsToken(scheme) ? MASK : userInfo;
      out += text.slice(copied, begin) + shown;
      copied = at;
    }
    sep = text.indexOf("://", Math.max(begin, copied));
  }
  return out + text.slice(copied);
}
