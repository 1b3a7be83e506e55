// The frame's start and the first page of a document read some of the same things (the user, the
// project rooms, the unread notifications, the chat rooms). Whichever of the two asks first holds its
// answer for the other, which takes it once instead of asking again. Every other read goes to the
// service: a held answer is never taken after the document's first move to another page, after a
// write, by another caller, or by the side that asked for it.
import { getAuthAccessToken } from "@/session/session-store";
import { currentPageAddress } from "@/routing/history";

export type StartReader = "frame" | "page";

interface Held {
  caller: string | null;
  answer: Promise<unknown>;
}

const held = new Map<string, Held>();
// Each side has one turn at each path (its first read of it at the start); a retry or a refresh,
// the frame's as the page's, asks the service.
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

// A copy, so that the frame and the page never change each other's rows.
const copyOf = <T>(value: T): T => (value === undefined ? value : structuredClone(value));

// `read` asks the service for `path`; a held answer that failed is asked for again.
export function startRead<T>(by: StartReader, path: string, read: () => Promise<T>): Promise<T> {
  const turn = `${by} ${path}`;
  if (!isOpen() || turns.has(turn)) return read();
  turns.add(turn);
  const caller = getAuthAccessToken();
  const other = held.get(path);
  if (other) {
    held.delete(path);
    if (other.caller !== caller) return read();
    return (other.answer as Promise<T>).then(copyOf, () => read());
  }
  const answer = read();
  held.set(path, { caller, answer });
  return answer;
}
