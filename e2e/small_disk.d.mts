// The types of small_disk.mjs, for the page's tests.
export interface SmallDisk {
  fill(): void;
  free(): void;
  unmount(): void;
}

export function mountSmallDisk(dir: string, sizeBytes: number): SmallDisk;
