// At a document's start several parts of the main window read some of the same things: the frame,
// the first page, the launch of the widget windows and the background loops (the user, the project
// rooms, the widget context, the unread notifications, the chat rooms, the privacy consents).
// Whichever asks first holds its answer, and each of the others takes a copy of it once instead of
// asking again. Every other read goes to the service: a held answer is never taken after the
// document's first move to another page, after a write, by another caller, by the side that asked
// for it, or once it is older than the start.
import { getAuthAccessToken } from "@/session/session-store";
import { currentPageAddress } from "@/routing/history";

export type StartReader = "frame" | "page" | "launch" | "activity-capture" | "folder-sync";

// Past this a held answer is no longer the start's: a side that reads so late (the launch after a
// long time offline, say) asks the service.
export const START_READ_HOLD_MS = 30_000;

interface Held {
  by: StartReader;
  caller: string | null;
  answer: Promise<unknown>;
  // When the answer came, or null while it is on its way.
  settledAt: number | null;
}

const held = new Map<string, Held>();
// Each side has one turn at each path (its first read of it at the start); a retry or a refresh
// asks the service.
const turns = new Set<string>();
let closed = false;

function isOpen(): boolean {
  if (!closed && typeof window !== "undefined" && currentPageAddress().visit !== 0) closeStartReads();
  return !closed;
}

// Nothing held stays true after a write (or a new visit); the start's reads are over.
export function closeStartReads(): void {
  closed = true;
  held.clear();
}

// A copy, so that the sides never change each other's rows.
const copyOf = <T>(value: T): T => (value === undefined ? value : structuredClone(value));

const isFresh = (entry: Held) => entry.settledAt === null || Date.now() - entry.settledAt <= START_READ_HOLD_MS;

// `read` asks the service for `path`; a held answer that failed is asked for again.
export function startRead<T>(by: StartReader, path: string, read: () => Promise<T>): Promise<T> {
  const turn = `${by} ${path}`;
  if (!isOpen() || turns.has(turn)) return read();
  turns.add(turn);
  const caller = getAuthAccessToken();
  const other = held.get(path);
  if (other && other.by !== by) {
    if (other.caller !== caller || !isFresh(other)) return read();
    return (other.answer as Promise<T>).then(copyOf, () => read());
  }
  const answer = read();
  const entry: Held = { by, caller, answer, settledAt: null };
  answer.then(
    () => {
      entry.settledAt = Date.now();
    },
    // The next side to read asks the service, and holds that answer in turn.
    () => {
      if (held.get(path) === entry) held.delete(path);
    },
  );
  held.set(path, entry);
  return answer;
}
