// @vitest-environment node
// The page's layers run views > engine > data > platform: a module imports
// only from its own layer or a lower one, and no modules import each other,
// directly or round a longer loop.
import { readdirSync, readFileSync } from "node:fs";
import { dirname, join, relative, resolve } from "node:path";
import { expect, test } from "vitest";

const ui = resolve(__dirname, "..");
const layers = ["platform", "data", "engine", "views"];

function sourceFiles(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) return sourceFiles(path);
    return /\.tsx?$/.test(entry.name) && !/\.test\.tsx?$/.test(entry.name) ? [path] : [];
  });
}

const files = layers.flatMap((layer) => sourceFiles(join(ui, layer)));
const known = new Set(files);

const staticImport = /^\s*(?:import|export)\b[^"']*?from\s+["'](\.[^"']+)["']/gm;
// A chunk fetched when first shown ties its module to the importer as firmly
// as a static import: the two cannot be understood or moved apart.
const dynamicImport = /\bimport\(\s*["'](\.[^"']+)["']\s*\)/g;

// The page modules a file imports; type-only imports count too, since they
// tie the layers as firmly.
function importsOf(file: string): string[] {
  const text = readFileSync(file, "utf8");
  const found: string[] = [];
  for (const [, specifier] of [...text.matchAll(staticImport), ...text.matchAll(dynamicImport)]) {
    const base = resolve(dirname(file), specifier);
    const target = [`${base}.ts`, `${base}.tsx`, join(base, "index.ts")].find((path) => known.has(path));
    if (target) found.push(target);
  }
  return found;
}

const graph = new Map(files.map((file) => [file, importsOf(file)]));
const name = (file: string) => relative(ui, file);
const layerOf = (file: string) => layers.indexOf(name(file).split("/")[0]);

test("no module imports one of a higher layer", () => {
  const upward = files.flatMap((file) =>
    graph.get(file)!.filter((target) => layerOf(target) > layerOf(file)).map((target) => `${name(file)} -> ${name(target)}`),
  );
  expect(upward).toEqual([]);
});

test("no modules import each other", () => {
  const loops: string[] = [];
  const state = new Map<string, "open" | "done">();
  const trail: string[] = [];
  const visit = (file: string) => {
    state.set(file, "open");
    trail.push(file);
    for (const target of graph.get(file)!) {
      if (state.get(target) === "open") loops.push([...trail.slice(trail.indexOf(target)), target].map(name).join(" -> "));
      else if (!state.has(target)) visit(target);
    }
    trail.pop();
    state.set(file, "done");
  };
  for (const file of files) if (!state.has(file)) visit(file);
  expect(loops).toEqual([]);
});
