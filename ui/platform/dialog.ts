// Typed calls of the host's dialog plugin.
import { invoke } from "./invoke";

export interface OpenDialogOptions {
  directory?: boolean;
  multiple?: boolean;
  title?: string;
  defaultPath?: string;
}

// The chosen path (or paths with `multiple`), or null when cancelled.
export const dialog = {
  open: (options: OpenDialogOptions = {}) =>
    invoke<string | string[] | null>("plugin:dialog|open", { options }),
};
