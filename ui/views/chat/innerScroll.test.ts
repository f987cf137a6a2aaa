import { afterEach, expect, test } from "vitest";
import { innerBoxScrollsUp } from "./innerScroll";

// A view holding a bubble holding a box; each element gets the scroll
// metrics and overflow given, as the test page lays nothing out.
function layout(box: { overflowY: string; scrollTop: number; scrollHeight: number; clientHeight: number }) {
  document.body.innerHTML = `<div id="view"><div id="bubble"><pre id="box"><span id="text">result</span></pre></div></div>`;
  const element = document.getElementById("box")!;
  element.style.overflowY = box.overflowY;
  for (const name of ["scrollTop", "scrollHeight", "clientHeight"] as const)
    Object.defineProperty(element, name, { configurable: true, value: box[name] });
  return { view: document.getElementById("view")!, text: document.getElementById("text")! };
}

afterEach(() => {
  document.body.innerHTML = "";
});

test.each([
  ["a box scrolled down that can go up", { overflowY: "auto", scrollTop: 40, scrollHeight: 600, clientHeight: 240 }, true],
  ["a box with scroll bars always shown, scrolled down", { overflowY: "scroll", scrollTop: 1, scrollHeight: 600, clientHeight: 240 }, true],
  ["a box already at its top", { overflowY: "auto", scrollTop: 0, scrollHeight: 600, clientHeight: 240 }, false],
  ["a box whose content fits", { overflowY: "auto", scrollTop: 0, scrollHeight: 240, clientHeight: 240 }, false],
  ["a box that scrolls only sideways", { overflowY: "hidden", scrollTop: 40, scrollHeight: 600, clientHeight: 240 }, false],
])("%s: %s", (_what, box, taken) => {
  const { view, text } = layout(box);
  expect(innerBoxScrollsUp(text, view)).toBe(taken);
});

test("the view itself and what lies outside it are not inner boxes", () => {
  const { view } = layout({ overflowY: "auto", scrollTop: 40, scrollHeight: 600, clientHeight: 240 });
  expect(innerBoxScrollsUp(view, view)).toBe(false);
  expect(innerBoxScrollsUp(null, view)).toBe(false);
});
