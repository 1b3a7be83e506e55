import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { agreedHeartBeats, createRealtimeClient, reconnectDelayMs } from "@/realtime/client";
import { decodeMessage, encodeFrame, escapeHeaderValue, headerOf, unescapeHeaderValue } from "@/realtime/stomp";
import { websocketTopics } from "@/realtime/topics";
import { sessionFor, storeSession } from "./service-fixture";
import { installFakeShell } from "./shell-fixture";

describe("STOMP frames", () => {
  it("splits several frames of one message, swallowing the heart-beat line feeds before them", () => {
    const text = "\n\nMESSAGE\nsubscription:chat-sub-0\ndestination:/a\n\n{\"n\":1}\0\nMESSAGE\nsubscription:chat-sub-1\n\n{\"n\":2}\0\n";
    const frames = decodeMessage(text);
    expect(frames.map((frame) => [frame.command, headerOf(frame, "subscription"), frame.body])).toEqual([
      ["MESSAGE", "chat-sub-0", '{"n":1}'],
      ["MESSAGE", "chat-sub-1", '{"n":2}'],
    ]);
  });

  it("keeps everything after the first colon of a header line, and skips lines without one", () => {
    const [frame] = decodeMessage("ERROR\nmessage:bad: very bad:really\nnonsense\n\n\0");
    expect(frame.headers).toEqual([["message", "bad: very bad:really"]]);
  });

  it("takes the first of a repeated header and leaves an empty body empty", () => {
    const [frame] = decodeMessage("MESSAGE\ndestination:/one\ndestination:/two\n\n\0");
    expect(headerOf(frame, "destination")).toBe("/one");
    expect(frame.body).toBe("");
  });

  it.each([
    ["plain", "plain"],
    ["a:b", "a\\cb"],
    ["line\nbreak", "line\\nbreak"],
    ["cr\rhere", "cr\\rhere"],
    ["back\\slash", "back\\\\slash"],
    ["\\c is not a colon", "\\\\c is not a colon"],
  ])("escapes %j as %j and back", (raw, escaped) => {
    expect(escapeHeaderValue(raw)).toBe(escaped);
    expect(unescapeHeaderValue(escaped)).toBe(raw);
  });

  it("escapes header values of SUBSCRIBE but not of CONNECT, and undoes it on MESSAGE only", () => {
    expect(encodeFrame("SUBSCRIBE", [["destination", "/topic/chat/a:b\nc"], ["id", "x"]])).toBe(
      "SUBSCRIBE\ndestination:/topic/chat/a\\cb\\nc\nid:x\n\n\0",
    );
    expect(encodeFrame("CONNECT", [["Authorization", "Bearer a:b"]])).toBe("CONNECT\nAuthorization:Bearer a:b\n\n\0");
    expect(headerOf(decodeMessage("MESSAGE\ndestination:/topic/chat/a\\cb\n\n{}\0")[0], "destination")).toBe("/topic/chat/a:b");
    expect(headerOf(decodeMessage("CONNECTED\nserver:x\\cy\n\n\0")[0], "server")).toBe("x\\cy");
  });

  it("names the destinations", () => {
    expect([websocketTopics.notifications, websocketTopics.chatRoom("c1"), websocketTopics.voiceRoom("v1")]).toEqual([
      "/user/queue/notifications",
      "/topic/chat/c1",
      "/topic/voice/v1",
    ]);
  });
});

// A socket the test drives: it opens when told, records what the client sends, and closes.
class FakeSocket {
  static made: FakeSocket[] = [];
  static failNext = false;
  readyState = 0;
  sent: string[] = [];
  onopen: (() => void) | null = null;
  onmessage: ((message: { data: string }) => void) | null = null;
  onerror: (() => void) | null = null;
  onclose: (() => void) | null = null;
  constructor(readonly url: string) {
    if (FakeSocket.failNext) {
      FakeSocket.failNext = false;
      throw new Error("refused");
    }
    FakeSocket.made.push(this);
  }
  send(text: string) {
    this.sent.push(text);
  }
  close() {
    if (this.readyState === 3) return;
    this.readyState = 3;
    queueMicrotask(() => this.onclose?.());
  }
  open() {
    this.readyState = 1;
    this.onopen?.();
  }
  receive(text: string) {
    this.onmessage?.({ data: text });
  }
  connectAnswer(heartBeat = "0,0") {
    this.receive(`CONNECTED\nversion:1.2\nheart-beat:${heartBeat}\n\n\0`);
  }
  frames() {
    return this.sent.flatMap((text) => decodeMessage(text));
  }
  commands() {
    return this.frames().map((frame) => frame.command);
  }
}

const latest = () => FakeSocket.made[FakeSocket.made.length - 1];
const make = () => createRealtimeClient({ url: "wss://api.teroa.app/ws", WebSocketImpl: FakeSocket as unknown as typeof WebSocket });

async function connectFully(socket = latest()) {
  socket.open();
  socket.connectAnswer();
  await Promise.resolve();
}

beforeEach(() => {
  vi.useFakeTimers();
  window.localStorage.clear();
  storeSession(sessionFor(1));
  FakeSocket.made = [];
});

afterEach(() => vi.useRealTimers());

describe("the realtime client", () => {
  it("opens no socket without a subscription, and one at once for the first", () => {
    const client = make();
    expect(FakeSocket.made).toHaveLength(0);
    client.subscribe("/a", () => {});
    client.subscribe("/b", () => {});
    expect(FakeSocket.made).toHaveLength(1);
  });

  it("connects with the token, offers heart-beats every 10 s both ways, then subscribes", async () => {
    const client = make();
    client.subscribe("/topic/chat/x:y", () => {});
    await connectFully();
    const [connect, subscribe] = latest().frames();
    expect(connect).toEqual({
      command: "CONNECT",
      headers: [
        ["Authorization", "Bearer access-1"],
        ["accept-version", "1.2"],
        ["heart-beat", "10000,10000"],
        ["X-Client-Type", "web"],
      ],
      body: "",
    });
    expect(latest().sent[1]).toBe("SUBSCRIBE\nack:auto\ndestination:/topic/chat/x\\cy\nid:chat-sub-0\n\n\0");
    expect(subscribe.command).toBe("SUBSCRIBE");
    expect(client.isOpen()).toBe(true);
  });

  it("tells the service it is the desktop client inside the shell", async () => {
    const shell = installFakeShell();
    storeSession(sessionFor(1));
    make().subscribe("/a", () => {});
    latest().open();
    shell.uninstall();
    expect(headerOf(latest().frames()[0], "X-Client-Type")).toBe("desktop");
  });

  it("closes the socket when there is no token, and tries again on the schedule", async () => {
    window.localStorage.clear();
    const client = make();
    client.subscribe("/a", () => {});
    latest().open();
    await Promise.resolve();
    expect(latest().readyState).toBe(3);
    expect(latest().sent).toEqual([]);
    await vi.advanceTimersByTimeAsync(1000);
    expect(FakeSocket.made).toHaveLength(2);
    expect(client.isOpen()).toBe(false);
  });

  it("delivers messages by subscription id, else by destination, and ignores the rest", async () => {
    const client = make();
    const a = vi.fn();
    const b = vi.fn(() => {
      throw new Error("handler fault");
    });
    client.subscribe("/a", a);
    client.subscribe("/b", b);
    await connectFully();
    latest().receive(
      'MESSAGE\nsubscription:chat-sub-0\ndestination:/b\n\n{"n":1}\0MESSAGE\nsubscription:other\ndestination:/b\n\n{"n":2}\0' +
        "MESSAGE\nsubscription:chat-sub-0\n\nnot json\0MESSAGE\ndestination:/nobody\n\n{}\0MESSAGE\nsubscription:chat-sub-0\n\n{\"n\":3}\0",
    );
    expect(a.mock.calls).toEqual([[{ n: 1 }], [{ n: 3 }]]);
    expect(b.mock.calls).toEqual([[{ n: 2 }]]);
  });

  it("closes on an ERROR frame and reconnects", async () => {
    const client = make();
    client.subscribe("/a", () => {});
    await connectFully();
    latest().receive("ERROR\nmessage:nope\n\n\0");
    await Promise.resolve();
    expect(client.isOpen()).toBe(false);
    await vi.advanceTimersByTimeAsync(1000);
    expect(FakeSocket.made).toHaveLength(2);
  });

  it.each([
    ["a broker that wants none and sends none", "0,0", { sendMs: 0, receiveMs: 0 }],
    ["a broker that sends every 5 s and wants one every 20 s", "5000,20000", { sendMs: 20000, receiveMs: 10000 }],
    ["a broker that sends every 30 s and wants none", "30000,0", { sendMs: 0, receiveMs: 30000 }],
    ["no heart-beat header", undefined, { sendMs: 0, receiveMs: 0 }],
    ["a header that is not numbers", "soon,later", { sendMs: 0, receiveMs: 0 }],
  ])("agrees with %s on the larger period of each direction", (_name, header, agreed) => {
    expect(agreedHeartBeats(header)).toEqual(agreed);
  });

  it("sends heart-beats at the agreed period and keeps a connection that brings data", async () => {
    const client = make();
    client.subscribe("/a", () => {});
    latest().open();
    latest().connectAnswer("10000,20000");
    const beats = () => latest().sent.filter((text) => text === "\n").length;
    await vi.advanceTimersByTimeAsync(19_999);
    expect(beats()).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(beats()).toBe(1);
    // The broker's own heart-beats, a line feed every 10 s, keep the connection.
    for (let n = 0; n < 6; n += 1) {
      latest().receive("\n");
      await vi.advanceTimersByTimeAsync(10_000);
    }
    expect(beats()).toBe(4);
    expect(FakeSocket.made).toHaveLength(1);
    expect(client.isOpen()).toBe(true);
  });

  it("takes a connection that stays silent past two agreed periods for dead and reconnects on the backoff", async () => {
    const client = make();
    const reconnected = vi.fn();
    client.onReconnect(reconnected);
    client.subscribe("/a", () => {});
    latest().open();
    latest().connectAnswer("10000,10000");
    // The dead socket never reports its close.
    latest().close = () => {};
    await vi.advanceTimersByTimeAsync(30_000);
    expect(client.isOpen()).toBe(false);
    expect(FakeSocket.made).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1000);
    expect(FakeSocket.made).toHaveLength(2);
    await connectFully();
    expect(reconnected).toHaveBeenCalledTimes(1);
    expect(latest().commands()).toEqual(["CONNECT", "SUBSCRIBE"]);
    // The old connection's timers are gone: nothing more goes to it.
    const oldSent = FakeSocket.made[0].sent.length;
    await vi.advanceTimersByTimeAsync(60_000);
    expect(FakeSocket.made[0].sent).toHaveLength(oldSent);
  });

  it("with a broker that agrees to no heart-beats, sends none and never gives a silent connection up", async () => {
    const client = make();
    client.subscribe("/a", () => {});
    await connectFully();
    await vi.advanceTimersByTimeAsync(300_000);
    expect(latest().sent.filter((text) => text === "\n")).toEqual([]);
    expect(FakeSocket.made).toHaveLength(1);
    expect(client.isOpen()).toBe(true);
  });

  it("a service that never answers gets eight tries, then none", async () => {
    const client = make();
    client.subscribe("/a", () => {});
    for (let n = 0; n < 12; n += 1) {
      latest().close();
      await Promise.resolve();
      await vi.advanceTimersByTimeAsync(30_000);
    }
    expect(FakeSocket.made).toHaveLength(9);
    expect([0, 1, 2, 3, 4, 5, 6, 7].map(reconnectDelayMs)).toEqual([1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000]);
  });

  it("waits exactly the backoff before each try", async () => {
    const client = make();
    client.subscribe("/a", () => {});
    for (const delay of [1000, 2000, 4000, 8000, 16000, 30000, 30000]) {
      const count = FakeSocket.made.length;
      latest().close();
      await Promise.resolve();
      await vi.advanceTimersByTimeAsync(delay - 1);
      expect(FakeSocket.made).toHaveLength(count);
      await vi.advanceTimersByTimeAsync(1);
      expect(FakeSocket.made).toHaveLength(count + 1);
    }
  });

  it("after one connect, retries without limit at 30 s at most", async () => {
    const client = make();
    client.subscribe("/a", () => {});
    await connectFully();
    for (let n = 0; n < 12; n += 1) {
      const count = FakeSocket.made.length;
      latest().close();
      await Promise.resolve();
      await vi.advanceTimersByTimeAsync(30_000);
      expect(FakeSocket.made).toHaveLength(count + 1);
    }
  });

  it("a constructor that throws schedules a try", async () => {
    const client = make();
    FakeSocket.failNext = true;
    client.subscribe("/a", () => {});
    expect(FakeSocket.made).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1000);
    expect(FakeSocket.made).toHaveLength(1);
  });

  it("after a reconnect subscribes everything again and runs the reconnect listeners, not after the first connect", async () => {
    const client = make();
    const reconnected = vi.fn();
    const failing = vi.fn(() => {
      throw new Error("listener fault");
    });
    client.onReconnect(failing);
    client.onReconnect(reconnected);
    client.subscribe("/a", () => {});
    client.subscribe("/b", () => {});
    await connectFully();
    expect(reconnected).not.toHaveBeenCalled();
    latest().close();
    await Promise.resolve();
    await vi.advanceTimersByTimeAsync(1000);
    await connectFully();
    expect(reconnected).toHaveBeenCalledTimes(1);
    expect(failing).toHaveBeenCalledTimes(1);
    expect(latest().frames().filter((frame) => frame.command === "SUBSCRIBE").map((frame) => headerOf(frame, "id"))).toEqual([
      "chat-sub-0",
      "chat-sub-1",
    ]);
  });

  it("closes only 15 s after the last subscription goes, without DISCONNECT; a new one in time keeps it", async () => {
    const client = make();
    const remove = client.subscribe("/a", () => {});
    await connectFully();
    remove();
    expect(latest().commands()).toEqual(["CONNECT", "SUBSCRIBE", "UNSUBSCRIBE"]);
    await vi.advanceTimersByTimeAsync(14_000);
    const again = client.subscribe("/b", () => {});
    await vi.advanceTimersByTimeAsync(20_000);
    expect(latest().readyState).toBe(1);
    again();
    await vi.advanceTimersByTimeAsync(14_999);
    expect(latest().readyState).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(latest().readyState).toBe(3);
    await vi.advanceTimersByTimeAsync(120_000);
    expect(FakeSocket.made).toHaveLength(1);
    expect(latest().commands()).not.toContain("DISCONNECT");
  });

  it("publishes only while connected and with a payload that is JSON", async () => {
    const client = make();
    client.subscribe("/a", () => {});
    expect(client.publish("/app/x", { a: 1 })).toBe(false);
    await connectFully();
    const cyclic: any = {};
    cyclic.self = cyclic;
    expect(client.publish("/app/x", cyclic)).toBe(false);
    expect(client.publish("/app/x", { a: 1 })).toBe(true);
    expect(latest().sent.at(-1)).toBe('SEND\ncontent-type:application/json\ndestination:/app/x\n\n{"a":1}\0');
  });

  it("coming online again after giving up tries at once", async () => {
    // Clients of earlier tests hear the event too: count this one's sockets by its address.
    const url = "wss://online.example/ws";
    const client = createRealtimeClient({ url, WebSocketImpl: FakeSocket as unknown as typeof WebSocket });
    client.subscribe("/a", () => {});
    for (let n = 0; n < 9; n += 1) {
      latest().close();
      await Promise.resolve();
      await vi.advanceTimersByTimeAsync(30_000);
    }
    const mine = () => FakeSocket.made.filter((socket) => socket.url === url).length;
    expect(mine()).toBe(9);
    window.dispatchEvent(new Event("online"));
    expect(mine()).toBe(10);
  });

  it("is off without an endpoint: subscribing does nothing and publishing reports false", () => {
    const client = createRealtimeClient({ url: "", WebSocketImpl: FakeSocket as unknown as typeof WebSocket });
    client.subscribe("/a", () => {})();
    expect(FakeSocket.made).toHaveLength(0);
    expect(client.publish("/a", {})).toBe(false);
  });
});
