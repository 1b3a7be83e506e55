// Reports, after every build, the JavaScript each page loads at start (its entry and the pieces it
// imports statically), raw and Brotli-compressed. Pieces loaded on demand are listed apart, raw.
// Also holds the build to Vite's 500 kB limit for a chunk, except for a chunk of one module.
import { promisify } from "node:util";
import { brotliCompress, constants } from "node:zlib";
import type { Plugin } from "vite";

interface Chunk {
  type: "chunk";
  fileName: string;
  code: string;
  isEntry: boolean;
  facadeModuleId: string | null;
  imports: string[];
  dynamicImports: string[];
  modules: Record<string, unknown>;
}

interface Page {
  path: string;
  loaded: string[];
}

// Vite's own limit for a chunk after minification, in its units.
const chunkLimitBytes = 500 * 1000;

const compress = promisify(brotliCompress);

// Quality 11, as the asset table packs them. Each piece is compressed once however many pages load
// it, all of them in parallel, and only those loaded at start: compressing every piece for every
// page, the voice library included, took most of the page build.
async function brotliSizes(chunks: Map<string, Chunk>, names: Set<string>): Promise<Map<string, number>> {
  const sizes = new Map<string, number>();
  await Promise.all(
    [...names].map(async (name) => {
      const packed = await compress(Buffer.from(chunks.get(name)!.code), {
        params: { [constants.BROTLI_PARAM_QUALITY]: 11 },
      });
      sizes.set(name, packed.length);
    }),
  );
  return sizes;
}

const kib = (bytes: number) => `${(bytes / 1024).toFixed(1)} KiB`;
const rawSize = (chunk: Chunk) => Buffer.byteLength(chunk.code);

function pagesOf(chunks: Map<string, Chunk>, pagesRoot: string) {
  const pages: Page[] = [];
  const onDemand = new Set<string>();
  for (const chunk of [...chunks.values()].filter((c) => c.isEntry).sort((a, b) => a.fileName.localeCompare(b.fileName))) {
    const loaded = new Set<string>();
    const visit = (name: string) => {
      if (loaded.has(name) || !chunks.has(name)) return;
      loaded.add(name);
      const found = chunks.get(name)!;
      found.imports.forEach(visit);
      found.dynamicImports.forEach((piece) => onDemand.add(piece));
    };
    visit(chunk.fileName);
    const path = (chunk.facadeModuleId ?? chunk.fileName).replace(pagesRoot, "").replace(/\/index\.html$/, "/") || "/";
    pages.push({ path, loaded: [...loaded] });
  }
  return { pages, onDemand };
}

export function pageSizes(pagesRoot: string): Plugin {
  let report: (() => Promise<string>) | null = null;
  return {
    name: "teroa-page-sizes",
    apply: "build",
    generateBundle(_, bundle) {
      report = null;
      const chunks = new Map<string, Chunk>();
      for (const item of Object.values(bundle)) if (item.type === "chunk") chunks.set(item.fileName, item as unknown as Chunk);
      const unsplittable: string[] = [];
      for (const chunk of chunks.values()) {
        if (rawSize(chunk) <= chunkLimitBytes) continue;
        const modules = Object.keys(chunk.modules);
        if (modules.length > 1)
          this.error(`${chunk.fileName} is ${kib(rawSize(chunk))} of ${modules.length} modules, over 500 kB: split it (a dynamic import or a codeSplitting group)`);
        unsplittable.push(`  over 500 kB, one module that cannot be split: ${chunk.fileName} (${(modules[0] ?? "?").replace(/^.*node_modules\//, "")})`);
      }
      const { pages, onDemand } = pagesOf(chunks, pagesRoot);
      // Compressed while Vite writes the files; reported once it has.
      const sizes = brotliSizes(chunks, new Set(pages.flatMap((page) => page.loaded)));
      report = async () => {
        const brotli = await sizes;
        const sum = (names: string[], size: (name: string) => number) => names.reduce((total, name) => total + size(name), 0);
        const lines = pages.map(({ path, loaded }) => {
          const raw = sum(loaded, (name) => rawSize(chunks.get(name)!));
          const compressed = sum(loaded, (name) => brotli.get(name) ?? 0);
          return `  ${path.padEnd(32)} ${kib(raw).padStart(10)} raw ${kib(compressed).padStart(10)} brotli`;
        });
        for (const name of [...onDemand].sort()) {
          const chunk = chunks.get(name);
          lines.push(`  (on demand) ${name.padEnd(19)} ${kib(chunk ? rawSize(chunk) : 0).padStart(10)} raw`);
        }
        return [...lines, ...unsplittable].join("\n");
      };
    },
    async closeBundle() {
      if (!report) return;
      // Printed whatever the log level, so the CMake build shows it too.
      process.stdout.write(`JavaScript loaded by each page:\n${await report()}\n`);
    },
  };
}
