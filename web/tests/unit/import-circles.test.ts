// The modules of src/ import downwards only: no module reaches, by any road of imports, back to
// itself. A plain walk of the import statements; type-only and loaded-later imports count too, since
// each still ties the two modules together.
import { existsSync, readdirSync, readFileSync, statSync } from "node:fs";
import { dirname, join, relative, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";

const src = resolve(dirname(fileURLToPath(import.meta.url)), "../../src");

const staticImport = /(?:^|[;\n}])\s*(?:import|export)\s+(?:type\s+)?(?:[\w$*{},\s]+?\s+from\s+)?["']([^"']+)["']/g;
const laterImport = /\bimport\(\s*["']([^"']+)["']\s*\)/g;

function sourceFiles(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) return sourceFiles(path);
    return /\.tsx?$/.test(name) ? [path] : [];
  });
}

// What a module's text imports, as written: comments are blanked first, since an example import in
// a comment is not an import.
function importSpecifiers(text: string): string[] {
  const code = text.replace(/\/\*[\s\S]*?\*\//g, "").replace(/(^|[^:"'`\\])\/\/.*$/gm, "$1");
  return [...code.matchAll(staticImport), ...code.matchAll(laterImport)].map((match) => match[1]);
}

// The module a specifier names inside src/, or null for a package, a style sheet or an asset.
function resolveModule(from: string, specifier: string, isFile: (path: string) => boolean): string | null {
  let base: string;
  if (specifier.startsWith("@/")) base = join(src, specifier.slice(2));
  else if (specifier.startsWith(".")) base = resolve(dirname(from), specifier);
  else return null;
  const candidates = [base, `${base}.ts`, `${base}.tsx`, join(base, "index.ts"), join(base, "index.tsx")];
  return candidates.find((candidate) => /\.tsx?$/.test(candidate) && isFile(candidate)) ?? null;
}

const isFileOnDisk = (path: string) => existsSync(path) && statSync(path).isFile();

function importGraph(texts: Map<string, string>, isFile: (path: string) => boolean): Map<string, string[]> {
  return new Map(
    [...texts].map(([file, text]) => {
      const targets = importSpecifiers(text).map((specifier) => resolveModule(file, specifier, isFile));
      return [file, [...new Set(targets.filter((target): target is string => target !== null))]];
    }),
  );
}

// The groups of modules that reach each other (strongly connected components of more than one
// module, or one that imports itself), each as its sorted paths below src/.
function importCircles(graph: Map<string, string[]>): string[][] {
  const index = new Map<string, number>();
  const low = new Map<string, number>();
  const onStack = new Set<string>();
  const stack: string[] = [];
  const circles: string[][] = [];
  let next = 0;
  const visit = (module: string) => {
    index.set(module, next);
    low.set(module, next++);
    stack.push(module);
    onStack.add(module);
    for (const target of graph.get(module) ?? []) {
      if (!index.has(target)) {
        visit(target);
        low.set(module, Math.min(low.get(module)!, low.get(target)!));
      } else if (onStack.has(target)) {
        low.set(module, Math.min(low.get(module)!, index.get(target)!));
      }
    }
    if (low.get(module) !== index.get(module)) return;
    const group: string[] = [];
    let member: string;
    do {
      member = stack.pop()!;
      onStack.delete(member);
      group.push(member);
    } while (member !== module);
    if (group.length > 1 || (graph.get(module) ?? []).includes(module)) circles.push(group.map((path) => relative(src, path)).sort());
  };
  for (const module of graph.keys()) if (!index.has(module)) visit(module);
  return circles.sort((a, b) => a[0].localeCompare(b[0]));
}

describe("the imports of src/", () => {
  it("finds circles, also through type-only and later imports, and passes over packages and comments", () => {
    const texts = new Map([
      [join(src, "a.ts"), `import { x } from "./b";\nimport "preact";\nimport "./a.css";\n// import { y } from "./c";`],
      [join(src, "b.ts"), `import type {\n  Y,\n} from "@/c";\nexport { z } from "./d";`],
      [join(src, "c.tsx"), `const later = () => import("./a");`],
      [join(src, "d/index.ts"), `/* import { a } from "../a"; */ export const z = 1;`],
    ]);
    const isFile = (path: string) => texts.has(path);
    const graph = importGraph(texts, isFile);
    expect(graph.get(join(src, "b.ts"))).toEqual([join(src, "c.tsx"), join(src, "d/index.ts")]);
    expect(importCircles(graph)).toEqual([["a.ts", "b.ts", "c.tsx"]]);
    texts.set(join(src, "c.tsx"), `// import("./a")`);
    expect(importCircles(importGraph(texts, isFile))).toEqual([]);
    texts.set(join(src, "d/index.ts"), `import { z } from "./index";`);
    expect(importCircles(importGraph(texts, isFile))).toEqual([["d/index.ts"]]);
  });

  it("has no circle", () => {
    const graph = importGraph(new Map(sourceFiles(src).map((file) => [file, readFileSync(file, "utf8")])), isFileOnDisk);
    expect(graph.size).toBeGreaterThan(100);
    expect(importCircles(graph).map((circle) => circle.join(" <-> "))).toEqual([]);
  });
});
