import { resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { defineConfig } from "vite";
import { routes } from "./src/routes.ts";
import { pageSizes } from "./tools/page-sizes.ts";

const here = fileURLToPath(new URL(".", import.meta.url));
const pages = resolve(here, "pages");

// A multi-page build: each route's pages/<route>/index.html is an entry and lands at
// <route>/index.html of the export, which the C++ build packs into the embedded asset table.
export default defineConfig({
  root: pages,
  publicDir: resolve(here, "public"),
  base: "/",
  // Build settings of the pages all begin with the first; the chat's citation debug view has a
  // switch of its own.
  envPrefix: ["NEXT_PUBLIC_TEROA_", "NEXT_PUBLIC_AGENT_CITATION_DEBUG"],
  envDir: here,
  plugins: [pageSizes(pages)],
  resolve: { alias: { "@": resolve(here, "src") } },
  oxc: { jsx: { runtime: "automatic", importSource: "preact" } },
  build: {
    outDir: resolve(here, "dist"),
    emptyOutDir: true,
    assetsDir: "static",
    // The page-size report checks the same 500 kB itself, chunk by chunk: a chunk of one module (a
    // library shipped prebuilt as one file, such as the voice library) cannot be split and is
    // listed as such; a chunk of several modules over it fails the build.
    chunkSizeWarningLimit: Number.POSITIVE_INFINITY,
    // The page-size report gives the Brotli sizes, which is how the program ships the files.
    reportCompressedSize: false,
    rolldownOptions: {
      input: Object.fromEntries(
        routes.map((route) => [route.dir || "index", resolve(pages, route.dir, "index.html")]),
      ),
    },
  },
});
