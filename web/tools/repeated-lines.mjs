// Finds runs of identical lines that two test files of the same kind share, so that a set-up copied
// from file to file is seen and moved into a fixture. Lines are compared trimmed; blank lines and
// import/#include lines are left out (a list of the same headers is not a copied set-up).
//   node tools/repeated-lines.mjs [--longest N] [dir ...]   (directories relative to the repository)
import { readdirSync, readFileSync, statSync } from "node:fs";
import { dirname, extname, join, relative, resolve } from "node:path";
import { fileURLToPath } from "node:url";

export const repositoryRoot = resolve(dirname(fileURLToPath(import.meta.url)), "../..");

// The test directories whose files are held to the rule, each a kind of its own.
export const testKinds = ["web/tests/unit", "web/tests/browser", "tests/app"];

const sourceExtensions = new Set([".ts", ".tsx", ".mjs", ".js", ".cpp", ".h"]);

function filesUnder(dir) {
  const found = [];
  for (const entry of readdirSync(dir)) {
    const path = join(dir, entry);
    if (statSync(path).isDirectory()) found.push(...filesUnder(path));
    else if (sourceExtensions.has(extname(entry))) found.push(path);
  }
  return found.sort();
}

function comparedLines(text) {
  const lines = [];
  text.split("\n").forEach((raw, index) => {
    const line = raw.trim();
    if (line === "" || line.startsWith("#include") || /^import\b/.test(line)) return;
    lines.push({ text: line, number: index + 1 });
  });
  return lines;
}

// Every pair of files that shares more than `longest` compared lines in a row, with where the run
// starts and ends in each. Only files of one kind are compared with one another.
export function repeatedRuns(files, longest = 10) {
  const window = longest + 1;
  const parsed = files.map((path) => ({ path, lines: comparedLines(readFileSync(path, "utf8")) }));
  const starts = new Map();
  parsed.forEach((file, f) => {
    for (let i = 0; i + window <= file.lines.length; ++i) {
      const key = file.lines
        .slice(i, i + window)
        .map((line) => line.text)
        .join("\n");
      if (!starts.has(key)) starts.set(key, []);
      starts.get(key).push([f, i]);
    }
  });
  const seen = new Set();
  const runs = [];
  for (const places of starts.values()) {
    for (let a = 0; a < places.length; ++a) {
      for (let b = a + 1; b < places.length; ++b) {
        let [fa, ia] = places[a];
        let [fb, ib] = places[b];
        if (fa === fb) continue;
        const first = parsed[fa].lines;
        const second = parsed[fb].lines;
        // Back up to where the shared run begins, then follow it to its end.
        while (ia > 0 && ib > 0 && first[ia - 1].text === second[ib - 1].text) --ia, --ib;
        const id = `${fa}:${ia}:${fb}:${ib}`;
        if (seen.has(id)) continue;
        seen.add(id);
        let length = 0;
        while (ia + length < first.length && ib + length < second.length &&
               first[ia + length].text === second[ib + length].text)
          ++length;
        runs.push({
          length,
          first: { path: parsed[fa].path, from: first[ia].number, to: first[ia + length - 1].number },
          second: { path: parsed[fb].path, from: second[ib].number, to: second[ib + length - 1].number },
        });
      }
    }
  }
  return runs.sort((x, y) => y.length - x.length);
}

export function repeatedRunsInKinds(dirs = testKinds, longest = 10) {
  return dirs.flatMap((dir) => repeatedRuns(filesUnder(resolve(repositoryRoot, dir)), longest));
}

export function describeRun(run) {
  const where = (side) => `${relative(repositoryRoot, side.path)}:${side.from}-${side.to}`;
  return `${run.length} lines: ${where(run.first)} and ${where(run.second)}`;
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const args = process.argv.slice(2);
  let longest = 10;
  const at = args.indexOf("--longest");
  if (at >= 0) {
    longest = Number(args[at + 1]);
    args.splice(at, 2);
  }
  const runs = repeatedRunsInKinds(args.length > 0 ? args : testKinds, longest);
  for (const run of runs) console.log(describeRun(run));
  process.exit(runs.length > 0 ? 1 : 0);
}
