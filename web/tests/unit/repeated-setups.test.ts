// Test files of one kind share their set-ups through fixtures instead of copies: no two of them hold
// the same run of more than ten lines.
import { afterAll, describe, expect, it } from "vitest";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
// @ts-expect-error a plain script of the repository's tools, without types
import { describeRun, repeatedRuns, repeatedRunsInKinds, testKinds } from "../../tools/repeated-lines.mjs";

const scratch = mkdtempSync(join(tmpdir(), "teroa-repeated-"));
afterAll(() => rmSync(scratch, { recursive: true, force: true }));

const numbered = (count: number, prefix = "line") => Array.from({ length: count }, (_, index) => `${prefix} ${index};`);

function filesOf(name: string, ...texts: string[]) {
  return texts.map((text, index) => {
    const path = join(scratch, `${name}-${index}.ts`);
    writeFileSync(path, text);
    return path;
  });
}

describe("the finder of repeated runs", () => {
  it.each([
    ["eleven shared lines", [...numbered(11)].join("\n"), ["other;", ...numbered(11)].join("\n"), [11]],
    ["ten shared lines", numbered(10).join("\n"), ["other;", ...numbered(10)].join("\n"), []],
    ["a run that differs only in indentation", numbered(12).join("\n"), numbered(12).map((line) => `    ${line}`).join("\n"), [12]],
    ["a run broken by one line", numbered(12).join("\n"), [...numbered(6), "changed;", ...numbered(12).slice(6)].join("\n"), []],
    ["a run across blank lines", numbered(11).join("\n"), numbered(11).join("\n\n"), [11]],
    ["the same imports and includes only", numbered(14, "import x from").join("\n"), numbered(14, "#include <a").join("\n") + "\n" + numbered(14, "import x from").join("\n"), []],
  ])("%s", (name, first, second, lengths) => {
    const runs = repeatedRuns(filesOf(name.replaceAll(" ", "-"), first, second));
    expect(runs.map((run: { length: number }) => run.length)).toEqual(lengths);
  });

  it("names each file's lines where the run stands, once per pair", () => {
    const shared = numbered(11);
    const [a, b] = filesOf("where", ["// a", "", ...shared].join("\n"), ["x;", "y;", "z;", ...shared, "w;"].join("\n"));
    expect(repeatedRuns([a, b])).toEqual([
      { length: 11, first: { path: a, from: 3, to: 13 }, second: { path: b, from: 4, to: 14 } },
    ]);
  });

  it("sees the same run in a file twice as two places", () => {
    const shared = numbered(11);
    const [a, b] = filesOf("twice", shared.join("\n"), [...shared, "break;", ...shared].join("\n"));
    expect(repeatedRuns([a, b]).map((run: { second: { from: number } }) => run.second.from)).toEqual([1, 13]);
  });
});

describe("the repository's tests", () => {
  it.each(testKinds)("in %s share no set-up of more than ten lines", (kind) => {
    expect(repeatedRunsInKinds([kind]).map(describeRun)).toEqual([]);
  });
});
