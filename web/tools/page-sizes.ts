// Reports, after every build, the JavaScript each page loads at start (its entry and the pieces it
// imports statically), raw and Brotli-compressed. Pieces loaded on demand are listed apart.
import { brotliCompressSync, constants } from "node:zlib";
import type { Plugin } from "vite";

interface Chunk {
  type: "chunk";
  fileName: string;
  code: string;
  isEntry: boolean;
  facadeModuleId: string | null;
  imports: string[];
  dynamicImports: string[];
}

const brotli = (code: string) =>
  brotliCompressSync(Buffer.from(code), { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;

const kib = (bytes: number) => `${(bytes / 1024).toFixed(1)} KiB`;

export function pageSizes(pagesRoot: string): Plugin {
  return {
    name: "teroa-page-sizes",
    apply: "build",
    generateBundle(_, bundle) {
      const chunks = new Map<string, Chunk>();
      for (const item of Object.values(bundle)) if (item.type === "chunk") chunks.set(item.fileName, item as unknown as Chunk);
      const lines: string[] = [];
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
        let raw = 0;
        let compressed = 0;
        for (const name of loaded) {
          raw += Buffer.byteLength(chunks.get(name)!.code);
          compressed += brotli(chunks.get(name)!.code);
        }
        const page = (chunk.facadeModuleId ?? chunk.fileName).replace(pagesRoot, "").replace(/\/index\.html$/, "/") || "/";
        lines.push(`  ${page.padEnd(32)} ${kib(raw).padStart(10)} raw ${kib(compressed).padStart(10)} brotli`);
      }
      for (const name of [...onDemand].sort()) {
        const code = chunks.get(name)?.code ?? "";
        lines.push(`  (on demand) ${name.padEnd(19)} ${kib(Buffer.byteLength(code)).padStart(10)} raw ${kib(brotli(code)).padStart(10)} brotli`);
      }
      // Printed whatever the log level, so the CMake build shows it too.
      process.stdout.write(`JavaScript loaded by each page:\n${lines.join("\n")}\n`);
    },
  };
}
