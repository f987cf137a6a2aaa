import { describe, expect, test } from "vitest";
import { inBlocks } from "./MessageList";

describe("rows cut into blocks", () => {
  const rows = (count: number) => Array.from({ length: count }, (_, i) => i);
  test.each([
    ["no rows", 0, []],
    ["fewer rows than a block", 3, [[0, 1, 2]]],
    ["exactly one block", 4, [[0, 1, 2, 3]]],
    ["a short last block", 9, [[0, 1, 2, 3], [4, 5, 6, 7], [8]]],
  ])("%s", (_, count, blocks) => {
    expect(inBlocks(rows(count), 4)).toEqual(blocks);
  });
});
