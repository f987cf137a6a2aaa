import { describe, expect, test } from "vitest";
import { mountedRows, OVERSCAN_ROWS, rowWindow } from "./windowedRows";

const range = (from: number, to: number) => Array.from({ length: to - from }, (_, i) => from + i);

describe("rowWindow", () => {
  // A panel 360 pixels high over rows 36 pixels high shows ten rows.
  test.each([
    ["the list's top at the panel's top", 0, 360, 1000, { start: 0, end: 10 + OVERSCAN_ROWS }],
    ["the list below a header, partly shown", 200, 360, 1000, { start: 0, end: 5 + OVERSCAN_ROWS }],
    ["the list below the panel's bottom", 500, 360, 1000, { start: 0, end: OVERSCAN_ROWS }],
    ["scrolled 100 rows and a half into the list", -100.5 * 36, 360, 1000, { start: 100 - OVERSCAN_ROWS, end: 111 + OVERSCAN_ROWS }],
    ["scrolled to the list's end", -990 * 36, 360, 1000, { start: 990 - OVERSCAN_ROWS, end: 1000 }],
    ["scrolled past the list", -2000 * 36, 360, 1000, { start: 1000, end: 1000 }],
    ["a list shorter than the panel", 0, 360, 3, { start: 0, end: 3 }],
    ["an empty list", 0, 360, 0, { start: 0, end: 0 }],
    ["a panel not laid out", 0, 0, 1000, { start: 0, end: OVERSCAN_ROWS }],
  ])("%s", (_, listTop, viewHeight, count, expected) => {
    expect(rowWindow(listTop, viewHeight, 36, count)).toEqual(expected);
  });
});

describe("mountedRows", () => {
  test.each([
    ["nothing kept", { start: 10, end: 20 }, -1, 100, range(10, 20)],
    ["a kept row inside the window", { start: 10, end: 20 }, 15, 100, range(10, 20)],
    ["a kept row at the window's last", { start: 10, end: 20 }, 19, 100, range(10, 21)],
    ["a kept row just past the window", { start: 10, end: 20 }, 20, 100, range(10, 22)],
    ["a kept row just before the window", { start: 10, end: 20 }, 9, 100, range(8, 20)],
    ["a kept row above the window", { start: 10, end: 20 }, 2, 100, [1, 2, 3, ...range(10, 20)]],
    ["a kept row below the window", { start: 10, end: 20 }, 90, 100, [...range(10, 20), 89, 90, 91]],
    ["the first row kept", { start: 10, end: 20 }, 0, 100, [0, 1, ...range(10, 20)]],
    ["the last row kept", { start: 10, end: 20 }, 99, 100, [...range(10, 20), 98, 99]],
    ["a window past the end of a list that lost rows", { start: 0, end: 20 }, -1, 5, range(0, 5)],
    ["a kept row that is gone with them", { start: 0, end: 20 }, 12, 5, range(0, 5)],
    ["a window scrolled past a list that lost rows, its last row kept", { start: 50, end: 60 }, 4, 5, [3, 4]],
  ])("%s", (_, shown, kept, count, expected) => {
    expect(mountedRows(shown, kept, count)).toEqual(expected);
  });
});
