// The shell's window permission table as the fake bridge takes it, read from the shell's own source
// so the two cannot drift apart.
import { readFileSync } from "node:fs";
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const source = resolve(dirname(fileURLToPath(import.meta.url)), "../../../src/config/window_permissions.cpp");

function namesIn(text, arrayName) {
  const start = text.indexOf(`${arrayName}{`);
  if (start < 0) throw new Error(`${arrayName} not found in window_permissions.cpp`);
  const body = text.slice(start, text.indexOf("};", start));
  return [...body.matchAll(/"(plugin:[^"]+)"sv/g)].map((match) => match[1]);
}

export function shellPermissions() {
  const text = readFileSync(source, "utf8");
  const labels = [...text.slice(text.indexOf("kWidgetAndMainLabels{")).matchAll(/"([^"]+)"sv/g)]
    .slice(0, 2)
    .map((match) => match[1]);
  const allowed = Object.fromEntries(namesIn(text, "kAllowedOperationNames").map((name) => [name, labels]));
  return { allowed, denied: namesIn(text, "kDeniedOperationNames") };
}
