// A STOMP 1.2 responder over WebSocket: CONNECT, SUBSCRIBE, UNSUBSCRIBE, SEND, DISCONNECT (with
// receipts), and frames pushed to the subscribers of a destination. Header values are escaped as
// STOMP 1.2 says on every frame except CONNECT and CONNECTED.
const unescapes = { "\\\\": "\\", "\\n": "\n", "\\r": "\r", "\\c": ":" };
const escapes = { "\\": "\\\\", "\n": "\\n", "\r": "\\r", ":": "\\c" };
const escaped = (command) => command !== "CONNECT" && command !== "CONNECTED" && command !== "STOMP";

export function parseFrame(text) {
  const end = text.indexOf("\0");
  const frame = end >= 0 ? text.slice(0, end) : text;
  const trimmed = frame.replace(/^(\r?\n)+/, "");
  if (trimmed === "") return null; // a heart-beat
  const split = trimmed.search(/\r?\n\r?\n/);
  const head = split >= 0 ? trimmed.slice(0, split) : trimmed;
  const body = split >= 0 ? trimmed.slice(split).replace(/^\r?\n\r?\n/, "") : "";
  const [command, ...lines] = head.split(/\r?\n/);
  const headers = {};
  const decode = escaped(command) ? (value) => value.replace(/\\[\\nrc]/g, (sequence) => unescapes[sequence]) : (value) => value;
  for (const line of lines) {
    const colon = line.indexOf(":");
    const name = decode(line.slice(0, colon));
    if (colon > 0 && !(name in headers)) headers[name] = decode(line.slice(colon + 1));
  }
  return { command, headers, body };
}

export function frame(command, headers = {}, body = "") {
  const encode = escaped(command) ? (value) => String(value).replace(/[\\\n\r:]/g, (character) => escapes[character]) : String;
  const lines = Object.entries(headers).map(([name, value]) => `${encode(name)}:${encode(value)}`);
  return `${command}\n${lines.join("\n")}${lines.length ? "\n" : ""}\n${body}\0`;
}

// The broker's heart-beat offer: it sends one every 10 s and wants one as often. It sends at the
// larger of its offer and the client's wish, and, lenient, never drops a silent client.
const HEART_BEAT_MS = 10_000;

function startHeartBeats(socket, clientHeartBeat) {
  const wants = Number.parseInt(String(clientHeartBeat ?? "0,0").split(",")[1], 10);
  if (!(wants > 0)) return null;
  return setInterval(() => {
    if (socket.readyState === socket.OPEN) socket.send("\n");
  }, Math.max(HEART_BEAT_MS, wants));
}

export function attachStomp(wss, log) {
  const sessions = new Set();
  let nextMessage = 1;

  wss.on("connection", (socket, request) => {
    const session = { socket, subscriptions: new Map(), connected: false, headers: {}, heartBeats: null };
    sessions.add(session);
    socket.on("close", () => {
      sessions.delete(session);
      clearInterval(session.heartBeats);
    });
    socket.on("message", (raw) => {
      const parsed = parseFrame(raw.toString());
      if (!parsed) return;
      log({ kind: "stomp", command: parsed.command, headers: parsed.headers, body: parsed.body, url: request.url });
      const receipt = parsed.headers.receipt;
      switch (parsed.command) {
        case "CONNECT":
        case "STOMP":
          session.connected = true;
          session.headers = parsed.headers;
          socket.send(frame("CONNECTED", { version: "1.2", "heart-beat": `${HEART_BEAT_MS},${HEART_BEAT_MS}`, server: "teroa-fake-service" }));
          clearInterval(session.heartBeats);
          session.heartBeats = startHeartBeats(socket, parsed.headers["heart-beat"]);
          break;
        case "SUBSCRIBE":
          session.subscriptions.set(parsed.headers.id, parsed.headers.destination);
          break;
        case "UNSUBSCRIBE":
          session.subscriptions.delete(parsed.headers.id);
          break;
        case "DISCONNECT":
          if (receipt) socket.send(frame("RECEIPT", { "receipt-id": receipt }));
          socket.close();
          return;
        case "SEND":
          break;
        default:
          socket.send(frame("ERROR", { message: `unknown command ${parsed.command}` }));
          return;
      }
      if (receipt) socket.send(frame("RECEIPT", { "receipt-id": receipt }));
    });
  });

  // Sends the body to every subscription of the destination; answers how many got it.
  return function push(destination, body) {
    const text = typeof body === "string" ? body : JSON.stringify(body);
    let delivered = 0;
    for (const session of sessions) {
      for (const [id, subscribed] of session.subscriptions) {
        if (subscribed !== destination) continue;
        session.socket.send(
          frame("MESSAGE", { subscription: id, "message-id": String(nextMessage++), destination, "content-type": "application/json" }, text),
        );
        delivered += 1;
      }
    }
    return delivered;
  };
}
