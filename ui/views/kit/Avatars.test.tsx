import { describe, expect, test } from "vitest";
import { chatInitial, projectInitials } from "./Avatars";

describe("avatar initials", () => {
  test.each([
    ["my new project", "MN"],
    ["x", "X"],
    ["", ""],
    ["a  b", "AB"],
    ["  lead", "L"],
  ])("project %j gives %j", (name, initials) => {
    expect(projectInitials(name)).toBe(initials);
  });

  test.each([
    ["notes", "N"],
    ["", ""],
  ])("chat %j gives %j", (name, initial) => {
    expect(chatInitial(name)).toBe(initial);
  });
});
