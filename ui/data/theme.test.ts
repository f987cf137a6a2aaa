import "../test/host";
import { act, renderHook } from "@testing-library/react";
import { beforeEach, expect, test, vi } from "vitest";
import { appActions } from "./appStore";
import { useThemeClass } from "./theme";

// The platform's colour-scheme preference, switchable by the test.
let prefersDark = false;
const listeners = new Set<(event: MediaQueryListEvent) => void>();

beforeEach(() => {
  prefersDark = false;
  listeners.clear();
  vi.spyOn(window, "matchMedia").mockImplementation(
    (query: string) =>
      ({
        media: query,
        get matches() {
          return prefersDark;
        },
        addEventListener: (_type: string, listener: (event: MediaQueryListEvent) => void) => listeners.add(listener),
        removeEventListener: (_type: string, listener: (event: MediaQueryListEvent) => void) =>
          listeners.delete(listener),
      }) as unknown as MediaQueryList,
  );
});

function switchPlatform(dark: boolean) {
  prefersDark = dark;
  for (const listener of listeners) listener({ matches: dark } as MediaQueryListEvent);
}

const isDark = () => document.documentElement.classList.contains("dark");

test("dark and light set and clear the class", () => {
  act(() => appActions.setTheme("dark"));
  const { unmount } = renderHook(() => useThemeClass());
  expect(isDark()).toBe(true);
  act(() => appActions.setTheme("light"));
  expect(isDark()).toBe(false);
  unmount();
});

test("system follows the platform preference without a reload, and stops listening when left", () => {
  act(() => appActions.setTheme("system"));
  const { unmount } = renderHook(() => useThemeClass());
  expect(isDark()).toBe(false);
  act(() => switchPlatform(true));
  expect(isDark()).toBe(true);
  act(() => appActions.setTheme("light"));
  expect(listeners.size).toBe(0);
  expect(isDark()).toBe(false);
  act(() => appActions.setTheme("system"));
  expect(isDark()).toBe(true);
  unmount();
  expect(listeners.size).toBe(0);
});
