// The quick memo card's rules: only active memos, newest change first; a memo needs some text.
import type { Row } from "./dashboard-data";

export const MEMO_SOURCE = "memo-dashboard-card";

const timeOf = (memo: Row) => {
  const time = Date.parse(memo.updatedAt ?? memo.createdAt ?? "");
  return Number.isFinite(time) ? time : 0;
};

export function activeMemosNewestFirst(memos: readonly Row[]): Row[] {
  return memos.filter((memo) => memo.status === "ACTIVE").sort((a, b) => timeOf(b) - timeOf(a));
}

// The trimmed text to save, or null when there is nothing to save.
export function memoBodyToSave(text: string): string | null {
  const body = text.trim();
  return body ? body : null;
}
