import { describe, expect, test } from "vitest";
import { chatInitial, projectInitials } from "./Avatars";

describe("avatar initials", () => {
  test.each([
    ["my new project", "MN"],
    ["x", "X"],
    ["", ""],
    ["a  b", "AB"],
    ["  lead", "L"],
    // A character outside the basic plane, or one drawn from several code
    // points, is kept whole rather than cut into a broken half.
    ["🎉 party", "🎉P"],
    ["👩‍💻 dev team", "👩‍💻D"],
    ["🇫🇷 🇩🇪 trip", "🇫🇷🇩🇪"],
    // The second initial carries a combining accent after plain ASCII.
    ["x e\u0301te\u0301", "XE\u0301"],
  ])("project %j gives %j", (name, initials) => {
    expect(projectInitials(name)).toBe(initials);
  });

  test.each([
    ["notes", "N"],
    ["", ""],
    ["🎉 party", "🎉"],
    ["👩‍💻 dev", "👩‍💻"],
    ["e\u0301cole", "E\u0301"],
  ])("chat %j gives %j", (name, initial) => {
    expect(chatInitial(name)).toBe(initial);
  });
});
