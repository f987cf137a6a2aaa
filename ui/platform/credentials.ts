// API keys in the host's credential store (the OS keyring), per provider id.
// A key never passes through local storage or the page's log.
import { invoke } from "./invoke";

export const credentials = {
  // The stored key, or null when none is stored.
  get: (provider: string) => invoke<string | null>("plugin:credentials|get", { provider }),
  // Stores the key; an empty key removes the stored one.
  set: (provider: string, key: string) => invoke<null>("plugin:credentials|set", { provider, key }),
};
