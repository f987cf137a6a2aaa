// Typed calls of the host's file-system plugin (reads under the home folder).
import { invoke } from "./invoke";

export interface FileInfo {
  isFile: boolean;
  isDirectory: boolean;
  isSymlink: boolean;
  size: number;
  mtime: number | null;
}

export interface DirEntry {
  name: string;
  isFile: boolean;
  isDirectory: boolean;
  isSymlink: boolean;
}

// The host answers a file's bytes as base64 text.
function decodeBase64(text: string): Uint8Array {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

export const fs = {
  exists: (path: string) => invoke<boolean>("plugin:fs|exists", { path }),
  readTextFile: (path: string) => invoke<string>("plugin:fs|read_text_file", { path }),
  readFile: async (path: string) => decodeBase64(await invoke<string>("plugin:fs|read_file", { path })),
  stat: (path: string) => invoke<FileInfo>("plugin:fs|stat", { path }),
  readDir: (path: string) => invoke<DirEntry[]>("plugin:fs|read_dir", { path }),
};
