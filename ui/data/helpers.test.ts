import { describe, expect, test, vi } from "vitest";
import { avatarGradient, avatarGradientIndex, baseName, nowIso, safeJsonParse, timeStampMs } from "./helpers";
import { newId } from "./ids";

describe("safeJsonParse", () => {
  test.each<[string | null | undefined, unknown]>([
    ["", null],
    [null, null],
    [undefined, null],
    ["[1,2]", [1, 2]],
    ['{"a":"b"}', { a: "b" }],
  ])("%j", (text, value) => {
    expect(safeJsonParse(text)).toEqual(value);
  });

  test("text that is not JSON comes back unchanged with a console warning", () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    expect(safeJsonParse("word")).toBe("word");
    expect(warn).toHaveBeenCalledWith("Failed to parse JSON string:", expect.any(SyntaxError), "word");
    warn.mockRestore();
  });
});

test.each([
  ["/home/user/notes.md", "notes.md"],
  ["notes.md", "notes.md"],
  ["/home/user/", "/home/user/"],
  ["C:\\Users\\me\\a.txt", "C:\\Users\\me\\a.txt"],
])("baseName(%j)", (path, name) => {
  expect(baseName(path)).toBe(name);
});

test("nowIso is ISO 8601 UTC with milliseconds", () => {
  expect(nowIso()).toMatch(/^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$/);
});

test("SQLite time stamps are read as UTC", () => {
  expect(timeStampMs("2025-01-02 03:04:05")).toBe(Date.UTC(2025, 0, 2, 3, 4, 5));
});

describe("avatarGradient", () => {
  // Worked out with the rule h' = c + wrap32(32·h) − h. The last two names
  // take h past 32 bits, where a hash that wraps h itself gives 0 and 2.
  test.each([
    ["", 0],
    ["a", 97 % 6],
    ["ab", (98 + 32 * 97 - 97) % 6],
    ["VemoraChat", 0],
    ["Personal", 2],
    ["zzzzzzzzzzzz", 4],
    ["My long project name", 0],
  ])("%j has index %i", (name, index) => {
    expect(avatarGradientIndex(name)).toBe(index);
  });

  test("the empty name is indigo to purple, and a name always gets the same gradient", () => {
    expect(avatarGradient("")).toContain("from-indigo-700 to-purple-700");
    expect(avatarGradient("Project X")).toBe(avatarGradient("Project X"));
  });
});

describe("ids", () => {
  test("are UUID version 7 text that grows within one millisecond and when the clock steps back", () => {
    const clock = vi.spyOn(Date, "now");
    const ids: string[] = [];
    for (const ms of [1_750_000_000_000, 1_750_000_000_000, 1_750_000_000_000, 1_749_999_999_000, 1_750_000_000_001]) {
      clock.mockReturnValue(ms);
      ids.push(newId());
    }
    clock.mockRestore();
    for (const id of ids) expect(id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect([...ids].sort()).toEqual(ids);
    expect(new Set(ids).size).toBe(ids.length);
  });
});
