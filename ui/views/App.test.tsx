import { render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";

import { READY_ATTRIBUTE } from "../platform/ready";
import { App } from "./App";

describe("App", () => {
  afterEach(() => document.documentElement.removeAttribute(READY_ATTRIBUTE));

  it("shows the loading screen and signals ready once, with a time stamp", () => {
    const before = Date.now();
    const { rerender } = render(<App />);
    expect(screen.getByRole("heading").textContent).toBe("Loading application...");
    const stamp = Number(document.documentElement.getAttribute(READY_ATTRIBUTE));
    expect(stamp).toBeGreaterThanOrEqual(before);
    rerender(<App />);
    expect(Number(document.documentElement.getAttribute(READY_ATTRIBUTE))).toBe(stamp);
  });
});
