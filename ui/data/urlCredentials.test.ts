import { describe, expect, test } from "vitest";
import { maskUrlCredentials } from "./urlCredentials";

describe("maskUrlCredentials", () => {
  test.each([
    ["https://example.com/acme/docs.git", "https://example.com/acme/docs.git"],
    ["https://me:hunter2@example.com/r", "https://me:***@example.com/r"],
    ["HTTPS://ghp_t0ken@example.com/r", "HTTPS://***@example.com/r"],
    ["https://me:p@ss:w@example.com/r", "https://me:***@example.com/r"],
    ["https://me:it's@example.com/r", "https://me:***@example.com/r"],
    // A pasted password with an unescaped "/" or "#" still ends at its "@".
    ["https://me:se/cr#et@example.com/r", "https://me:***@example.com/r"],
    // A port is no password, and a path's "@" no user information.
    ["https://example.com:8443/a@b", "https://example.com:8443/a@b"],
    ["https://[::1]:8443/a@b", "https://[::1]:8443/a@b"],
    ["ssh://git@example.com/o/r.git", "ssh://git@example.com/o/r.git"],
    ["ssh://git:hunter2@example.com/o/r.git", "ssh://git:***@example.com/o/r.git"],
    ["git@example.com:o/r.git", "git@example.com:o/r.git"],
    [
      "Failed to validate repository 'https://me:hunter2@h/r'. Reason: see https://tok@h/s",
      "Failed to validate repository 'https://me:***@h/r'. Reason: see https://***@h/s",
    ],
  ])("%s", (text, masked) => {
    expect(maskUrlCredentials(text)).toBe(masked);
  });
});
