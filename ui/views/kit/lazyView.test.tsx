import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { setErrorNotice } from "../../data/notices";
import { lazyView, LOAD_FAILED_TEXT } from "./lazyView";

// A chunk whose loading the test settles by hand.
function chunk() {
  const attempts: { resolve: () => void; reject: (error: Error) => void }[] = [];
  const Greeting = ({ name }: { name: string; isOpen?: boolean }) => <p>Hello {name}</p>;
  const importComponent = vi.fn(
    () => new Promise<typeof Greeting>((resolve, reject) => attempts.push({ resolve: () => resolve(Greeting), reject })),
  );
  const last = () => attempts[attempts.length - 1]!;
  return {
    importComponent,
    load: () => act(async () => last().resolve()),
    fail: () => act(async () => last().reject(new Error("chunk missing"))),
  };
}

let notices: string[];
beforeEach(() => {
  notices = [];
  setErrorNotice((text) => notices.push(text));
});
afterEach(cleanup);

describe("a lazily loaded view", () => {
  test("draws its fallback until the chunk has loaded, then itself, and later at once", async () => {
    const { importComponent, load } = chunk();
    const View = lazyView(importComponent, { fallback: ({ name }) => <p>Loading {name}</p> });
    const first = render(<View name="Ada" />);
    expect(screen.getByText("Loading Ada")).toBeTruthy();
    await load();
    expect(screen.getByText("Hello Ada")).toBeTruthy();
    expect(View.state()).toBe("loaded");
    first.unmount();
    render(<View name="Bob" />);
    expect(screen.getByText("Hello Bob")).toBeTruthy();
    expect(importComponent).toHaveBeenCalledTimes(1);
  });

  test("is not fetched until it is needed", async () => {
    const { importComponent, load } = chunk();
    const View = lazyView(importComponent, { neededWhen: (props: { isOpen?: boolean }) => props.isOpen === true });
    const view = render(<View name="Ada" isOpen={false} />);
    expect(importComponent).not.toHaveBeenCalled();
    expect(View.state()).toBe("idle");
    view.rerender(<View name="Ada" isOpen />);
    expect(importComponent).toHaveBeenCalledTimes(1);
    await load();
    expect(screen.getByText("Hello Ada")).toBeTruthy();
  });

  test("that fails to load shows an error and a notice, and loads when asked to try again", async () => {
    const { importComponent, load, fail } = chunk();
    const View = lazyView(importComponent);
    render(<View name="Ada" />);
    await fail();
    expect(screen.getByRole("alert").textContent).toContain(LOAD_FAILED_TEXT);
    expect(notices).toEqual([LOAD_FAILED_TEXT]);
    expect(View.state()).toBe("failed");
    fireEvent.click(screen.getByRole("button", { name: "Try again" }));
    expect(importComponent).toHaveBeenCalledTimes(2);
    await load();
    expect(screen.queryByRole("alert")).toBeNull();
    expect(screen.getByText("Hello Ada")).toBeTruthy();
  });

  test("with a fallback that fails to load keeps the fallback and gives one notice, also for views mounted later", async () => {
    const { importComponent, fail } = chunk();
    const View = lazyView(importComponent, { fallback: ({ name }) => <p>Plain {name}</p> });
    render(<View name="Ada" />);
    await fail();
    expect(screen.getByText("Plain Ada")).toBeTruthy();
    render(<View name="Bob" />);
    await act(async () => {});
    expect(screen.getByText("Plain Bob")).toBeTruthy();
    expect(importComponent).toHaveBeenCalledTimes(1);
    expect(notices).toEqual([LOAD_FAILED_TEXT]);
  });
});
