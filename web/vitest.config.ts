import { resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { defineConfig } from "vitest/config";

const here = fileURLToPath(new URL(".", import.meta.url));

// A zone west of UTC, so that a late evening's local date differs from its UTC date.
process.env.TZ = "America/New_York";

export default defineConfig({
  resolve: { alias: { "@": resolve(here, "src") } },
  oxc: { jsx: { runtime: "automatic", importSource: "preact" } },
  test: {
    environment: "happy-dom",
    include: ["tests/unit/**/*.test.{ts,tsx}"],
    restoreMocks: true,
    // Tests that start the fake service or wait for conditions may run on a fully loaded machine.
    testTimeout: 120_000,
    hookTimeout: 120_000,
    setupFiles: ["tests/unit/setup-waits.ts"],
  },
});
