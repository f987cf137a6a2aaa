import { afterEach, describe, expect, test } from "vitest";
import { host } from "../test/host";
import { fs } from "./fs";

afterEach(() => host.overrides.clear());

describe("fs.readFile", () => {
  // The host answers base64, as its fs plugin writes it; the page must get
  // back exactly the file's bytes.
  test.each<[string, number[]]>([
    ["empty", []],
    ["one byte", [0]],
    ["two bytes", [255, 1]],
    ["every byte value", Array.from({ length: 256 }, (_, i) => i)],
  ])("%s", async (_what, bytes) => {
    host.overrides.set("plugin:fs|read_file", () => Buffer.from(bytes).toString("base64"));
    const read = await fs.readFile("/home/u/file.bin");
    expect(read).toBeInstanceOf(Uint8Array);
    expect(Array.from(read)).toEqual(bytes);
  });
});
