// A small file system of its own (tmpfs) mounted on a folder, to be filled up
// as a full disk is: every write that needs a new block then fails with
// ENOSPC, as the database's writes do on a user's full disk.
//
//   const disk = mountSmallDisk(dir, 8 * 1024 * 1024);
//   disk.fill();      // not one byte left
//   disk.free();      // the room the filler took is back
//   disk.unmount();   // also removes what was written there
//
// Mounting needs root, which the tests run as. When it is impossible this
// throws: a test of a full disk that ran on an ordinary one would pass
// without having tested anything.
import { execFileSync } from "node:child_process";
import { closeSync, openSync, rmSync, writeSync } from "node:fs";
import path from "node:path";

const FILLER = ".filler";

function run(command, args) {
  try {
    execFileSync(command, args, { stdio: ["ignore", "ignore", "pipe"] });
  } catch (error) {
    throw new Error(`${command} ${args.join(" ")} failed: ${error.stderr?.toString().trim() || error.message}`);
  }
}

// Writes into `file` until the file system has no byte left for it.
function writeUntilFull(file) {
  const fd = openSync(file, "a");
  try {
    for (let size = 1 << 20; size >= 1; size >>= 4) {
      const block = Buffer.alloc(size);
      for (;;) {
        try {
          writeSync(fd, block);
        } catch (error) {
          if (error.code === "ENOSPC") break;
          throw error;
        }
      }
    }
  } finally {
    closeSync(fd);
  }
}

export function mountSmallDisk(dir, sizeBytes) {
  run("/usr/bin/mount", ["-t", "tmpfs", "-o", `size=${sizeBytes}`, "tmpfs", dir]);
  const filler = path.join(dir, FILLER);
  return {
    fill: () => writeUntilFull(filler),
    free: () => rmSync(filler, { force: true }),
    unmount: () => run("/usr/bin/umount", [dir]),
  };
}
