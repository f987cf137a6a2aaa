// Typed calls of the host's opener plugin: hands URLs and paths to the OS.
import { invoke } from "./invoke";

export const opener = {
  openUrl: (url: string) => invoke<null>("plugin:opener|open_url", { url }),
  openPath: (path: string) => invoke<null>("plugin:opener|open_path", { path }),
  revealItemInDir: (path: string) => invoke<null>("plugin:opener|reveal_item_in_dir", { path }),
};
