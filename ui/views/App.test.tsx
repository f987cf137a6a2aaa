import "../test/host";
import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { READY_ATTRIBUTE } from "../platform/ready";
import { freshWorkspace } from "../test/fixtures";
import { App } from "./App";

describe("App", () => {
  beforeEach(() => {
    freshWorkspace();
    // The background catalogue refresh must not leave the machine.
    vi.stubGlobal("fetch", () => Promise.reject(new TypeError("offline")));
  });
  afterEach(() => {
    cleanup();
    document.documentElement.removeAttribute(READY_ATTRIBUTE);
  });

  it("shows the loading screen and signals ready once, with a time stamp", async () => {
    const before = Date.now();
    const { rerender } = render(<App />);
    expect(screen.getByRole("heading").textContent).toBe("Loading application...");
    const stamp = Number(document.documentElement.getAttribute(READY_ATTRIBUTE));
    expect(stamp).toBeGreaterThanOrEqual(before);
    rerender(<App />);
    expect(Number(document.documentElement.getAttribute(READY_ATTRIBUTE))).toBe(stamp);
    // The start-up run must end on this test's database, not the next one's.
    await screen.findByText("New Project");
  });

  it("ends the loading screen with the workspace once start-up has run", async () => {
    render(<App />);
    expect(await screen.findByText("New Project")).toBeTruthy();
    expect(screen.getAllByText("Personal").length).toBeGreaterThan(0);
  });
});
