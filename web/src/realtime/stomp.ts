// The part of STOMP 1.2 the pages speak, written out here: frames as text, several to one
// WebSocket message, and header escaping on every frame except CONNECT and CONNECTED.
export interface StompFrame {
  command: string;
  headers: [string, string][];
  body: string;
}

const ESCAPES: Record<string, string> = { "\\": "\\\\", "\n": "\\n", "\r": "\\r", ":": "\\c" };
const UNESCAPES: Record<string, string> = { "\\\\": "\\", "\\n": "\n", "\\r": "\r", "\\c": ":" };

export function escapeHeaderValue(value: string): string {
  return value.replace(/[\\\n\r:]/g, (character) => ESCAPES[character]);
}

// An unknown escape is kept as it came rather than failing the whole frame.
export function unescapeHeaderValue(value: string): string {
  return value.replace(/\\[\\nrc]/g, (sequence) => UNESCAPES[sequence]);
}

function escapes(command: string): boolean {
  return command !== "CONNECT" && command !== "CONNECTED";
}

export function encodeFrame(command: string, headers: [string, string][], body = ""): string {
  const escape = escapes(command) ? escapeHeaderValue : (value: string) => value;
  const lines = headers.map(([name, value]) => `${escape(name)}:${escape(value)}`);
  return `${command}\n${lines.map((line) => `${line}\n`).join("")}\n${body}\0`;
}

function decodeFrame(text: string): StompFrame | null {
  const split = text.search(/\r?\n\r?\n/);
  const head = split >= 0 ? text.slice(0, split) : text;
  const body = split >= 0 ? text.slice(split).replace(/^\r?\n\r?\n/, "").replace(/\0+$/, "") : "";
  const [first, ...lines] = head.split(/\r?\n/);
  const command = first.trim();
  if (!command) return null;
  const unescape = escapes(command) ? unescapeHeaderValue : (value: string) => value;
  const headers: [string, string][] = [];
  for (const line of lines) {
    const colon = line.indexOf(":");
    if (colon < 0) continue;
    headers.push([unescape(line.slice(0, colon)), unescape(line.slice(colon + 1))]);
  }
  return { command, headers, body };
}

// Leading line feeds of a piece are the service's heart-beats.
export function decodeMessage(text: string): StompFrame[] {
  return text
    .split("\0")
    .map((piece) => piece.replace(/^\s+/, ""))
    .filter((piece) => piece !== "")
    .map(decodeFrame)
    .filter((frame): frame is StompFrame => frame !== null);
}

// The first occurrence of a repeated header counts.
export function headerOf(frame: StompFrame, name: string): string | undefined {
  return frame.headers.find(([key]) => key === name)?.[1];
}
