// Applies the chosen theme to the page: the root element carries the class
// "dark" for the dark theme, and for "system" while the platform prefers a
// dark colour scheme, following that preference as it changes.
import { useEffect } from "react";
import { useAppStore, type Theme } from "./appStore";

const darkSchemeQuery = "(prefers-color-scheme: dark)";

function applyTheme(theme: Theme, prefersDark: boolean): void {
  const dark = theme === "dark" || (theme === "system" && prefersDark);
  document.documentElement.classList.toggle("dark", dark);
}

export function useThemeClass(): void {
  const theme = useAppStore((state) => state.theme);
  useEffect(() => {
    const media = window.matchMedia(darkSchemeQuery);
    applyTheme(theme, media.matches);
    if (theme !== "system") return;
    const onChange = (event: MediaQueryListEvent) => applyTheme(theme, event.matches);
    media.addEventListener("change", onChange);
    return () => media.removeEventListener("change", onChange);
  }, [theme]);
}
