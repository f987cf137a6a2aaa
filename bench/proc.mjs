// What the window benchmarks share: the floor program (a bare WebKitGTK
// window, bench/startup_floor.c) built into build/bench, the process tree
// below a pid, when a process was exec'd, its PSS, and medians.
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync, readdirSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");

export function buildFloor() {
  const out = path.join(root, "build", "bench", "startup-floor");
  mkdirSync(path.dirname(out), { recursive: true });
  const flags = execFileSync("/usr/bin/pkg-config", ["--cflags", "--libs", "webkit2gtk-4.1", "gtk+-3.0"], { encoding: "utf8" });
  execFileSync("/bin/sh", ["-c", `/usr/bin/cc -O2 -o '${out}' '${path.join(root, "bench", "startup_floor.c")}' ${flags}`], {
    stdio: "inherit",
  });
  return out;
}

const ticksPerSecond = Number(execFileSync("/usr/bin/getconf", ["CLK_TCK"], { encoding: "utf8" }));

function stat(pid) {
  const text = readFileSync(`/proc/${pid}/stat`, "utf8");
  // Fields after the command name, which may hold spaces: state is field 3.
  return text.slice(text.lastIndexOf(")") + 2).split(" ");
}

function children(pid) {
  const found = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (Number(stat(entry)[1]) === pid) found.push(Number(entry));
    } catch {
      // The process ended while the table was read.
    }
  }
  return found;
}

function tree(pid) {
  const all = [pid];
  for (let i = 0; i < all.length; i++) all.push(...children(all[i]));
  return all;
}

// Wall-clock ms at which `pid` was exec'd, from its start in ticks since boot.
export function startedAtMs(pid) {
  const startTicks = Number(stat(pid)[19]);
  const uptime = Number(readFileSync("/proc/uptime", "utf8").split(" ")[0]);
  return Date.now() - (uptime - startTicks / ticksPerSecond) * 1000;
}

function pssKiB(pid) {
  try {
    const line = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8").split("\n").find((l) => l.startsWith("Pss:"));
    return line ? Number(line.split(/\s+/)[1]) : 0;
  } catch {
    return 0;
  }
}

function programName(pid) {
  try {
    return path.basename(readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0")[0]);
  } catch {
    return "ended";
  }
}

// The proportional memory of `pid` ("host") and every process below it in
// MiB, summed per program: the web and network processes, sandbox helpers.
export function pssByProgramMiB(pid) {
  const byProgram = {};
  for (const p of tree(pid)) {
    const name = p === pid ? "host" : programName(p);
    byProgram[name] = (byProgram[name] ?? 0) + pssKiB(p) / 1024;
  }
  return byProgram;
}

// The proportional memory of `pid` and every process below it.
export const treePssMiB = (pid) => Object.values(pssByProgramMiB(pid)).reduce((sum, mib) => sum + mib, 0);

export const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};
