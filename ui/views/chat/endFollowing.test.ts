import { describe, expect, test } from "vitest";
import { EndFollowing, type ScrollPlace } from "./endFollowing";

// A view 500 px high; each step is where a look finds it: [scrollTop, scrollHeight].
type Step = [number, number];
const place = ([scrollTop, scrollHeight]: Step): ScrollPlace => ({ scrollTop, scrollHeight, clientHeight: 500 });

// Whether the view follows after each look, starting at the end of 2000 px.
function follow(steps: Step[]): boolean[] {
  const following = new EndFollowing();
  following.resume(place([1500, 2000]));
  return steps.map((step) => following.check(place(step)));
}

describe("following the end", () => {
  test.each<[string, Step[], boolean[]]>([
    ["content grows below the view: it still follows", [[1500, 2100], [1600, 2100], [1600, 2400]], [true, true, true]],
    ["one look after a jump up of 1,200 px, with more content since", [[300, 2200]], [false]],
    ["a small flick up and a PageUp, each seen once", [[1380, 2000], [1000, 2000]], [false, false]],
    ["a move up of less than the end's slack keeps following", [[1494, 2000]], [true]],
    ["more content does not bring a user who left back", [[900, 2000], [900, 2600], [900, 3200]], [false, false, false]],
    ["moving down short of the end does not resume", [[900, 2000], [1200, 2000]], [false, false]],
    ["back within 10 px of the end resumes", [[900, 2000], [1492, 2000], [1492, 2300]], [false, true, true]],
    ["rows above shrinking pull the view up but keep it at its distance from the end", [[1500, 2300], [1400, 2200]], [true, true]],
    ["a smooth scroll to the end on its way there keeps following", [[1500, 2600], [1700, 2600], [2000, 2600]], [true, true, true]],
  ])("%s", (_, steps, expected) => {
    expect(follow(steps)).toEqual(expected);
  });

  test("a wheel or key asking to go up leaves at once, before the view has moved", () => {
    const following = new EndFollowing();
    following.resume(place([1500, 2000]));
    following.leave(place([1500, 2000]));
    // Content comes before the engine's first step up: the view is still at the end.
    expect(following.check(place([1500, 2100]))).toBe(false);
    expect(following.check(place([1440, 2100]))).toBe(false);
    // Back at the end by the user's own scroll.
    expect(following.check(place([1600, 2100]))).toBe(true);
  });

  // The engine's animated scroll up eases in: its first frames can move the
  // view by less than the end's slack, with or without content since.
  test.each<[string, Step[], boolean[]]>([
    ["a first step of 4 px, then out of the slack", [[1496, 2000], [1400, 2000]], [false, false]],
    ["a first step of 3 px with content since, then more content", [[1497, 2005], [1497, 2300]], [false, false]],
    ["a first step of 4 px, then back down to the end by the user", [[1496, 2000], [1300, 2000], [1500, 2000]], [false, false, true]],
    ["the view put further down, at the end, by the user before it moved up", [[1600, 2100]], [true]],
  ])("a wheel or key asking to go up: %s", (_, steps, expected) => {
    const following = new EndFollowing();
    following.resume(place([1500, 2000]));
    following.leave(place([1500, 2000]));
    expect(steps.map((step) => following.check(place(step)))).toEqual(expected);
  });

  test("a view at its top cannot move up, so asking it to leaves nothing", () => {
    const following = new EndFollowing();
    following.resume(place([0, 500]));
    following.leave(place([0, 500]));
    expect(following.check(place([0, 700]))).toBe(true);
  });

  test("resume follows again wherever the user had gone", () => {
    const following = new EndFollowing();
    following.resume(place([1500, 2000]));
    expect(following.check(place([200, 2000]))).toBe(false);
    following.resume(place([1500, 2000]));
    expect(following.check(place([1500, 2400]))).toBe(true);
  });
});
