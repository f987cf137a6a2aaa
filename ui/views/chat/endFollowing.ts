// Whether a scrolling view follows the end of content that grows, decided
// from how the view moves between two looks at it, not from where it happens
// to be when a look comes: a reply's text arrives many times a second, and a
// view judged only by its distance from the end would be pulled back there
// by the next piece before a late look saw the user leave.
//
//   const following = new EndFollowing();
//   container.onscroll = () => showButton(!following.check(container));
//   // content grew: if (following.check(container)) container.scrollTop = container.scrollHeight;
//
// Following stops as soon as the view has moved up while moving away from
// the end, however it moved (wheel, keys, scroll bar, a script), or as soon
// as the user asks it to move up (`leave`): the engine animates a wheel's and
// a key's scroll over frames, and a piece of the reply that comes before the
// first of them would put the view back at the end and end the animation. It
// resumes when the view is back within END_SLACK_PX of the end or is put there.

export interface ScrollPlace {
  scrollTop: number;
  scrollHeight: number;
  clientHeight: number;
}

// Within this many pixels of its end, the view counts as at the end.
const END_SLACK_PX = 10;
// Less movement than this is the engine's rounding of fractional positions.
const MOVE_SLACK_PX = 1;

export function distanceFromEnd(place: ScrollPlace): number {
  return place.scrollHeight - place.scrollTop - place.clientHeight;
}

export function isAtEnd(place: ScrollPlace): boolean {
  return Math.abs(distanceFromEnd(place)) < END_SLACK_PX;
}

export class EndFollowing {
  private following = true;
  private lastTop = 0;
  private lastDistance = 0;
  // Where the view was when the user asked it up, until it has left the end.
  private leftAt: number | null = null;

  // Looks at the view as it is now and says whether it follows the end.
  // Content growing below the view moves it away from the end but not up;
  // rows above it that shrink move it up but not away from the end (the
  // engine keeps what is in view in place). Only a move both up and away is
  // the user's.
  check(place: ScrollPlace): boolean {
    const distance = distanceFromEnd(place);
    // Asked to move up and not yet out of the end's slack: still at the end,
    // yet left. The engine's animated scroll starts slowly, so its first
    // steps can stay within the slack, and a look then must not resume.
    if (this.leftAt !== null) {
      const movedDown = place.scrollTop > this.leftAt + MOVE_SLACK_PX;
      if (!movedDown && isAtEnd(place)) return this.following;
      this.leftAt = null;
    }
    if (isAtEnd(place)) this.following = true;
    else if (place.scrollTop < this.lastTop - MOVE_SLACK_PX && distance > this.lastDistance + MOVE_SLACK_PX) this.following = false;
    this.lastTop = place.scrollTop;
    this.lastDistance = distance;
    return this.following;
  }

  // The user asked the view to move up, by a wheel or a key, before it has
  // moved; a view that is at its top cannot.
  leave(place: ScrollPlace): void {
    if (place.scrollTop <= 0) return;
    this.following = false;
    this.leftAt = place.scrollTop;
  }

  // The view was put at the end on purpose (a new thread, "Scroll to bottom").
  resume(place: ScrollPlace): void {
    this.following = true;
    this.leftAt = null;
    this.lastTop = place.scrollTop;
    this.lastDistance = distanceFromEnd(place);
  }
}
