// The window's one realtime connection: a socket while anyone listens, subscriptions that survive
// reconnects, heart-beats both ways so that a dead connection is noticed, a backoff of 1, 2, 4, 8,
// 16 and then 30 s, and a quiet close 15 s after the last listener leaves.
import { getRealtimeUrl } from "@/config/build-settings";
import { getAuthAccessToken } from "@/session/session-store";
import { isTauriRuntime } from "@/shell/bridge/runtime";
import { decodeMessage, encodeFrame, headerOf, type StompFrame } from "./stomp";

export type RealtimeHandler = (payload: unknown) => void;

export interface RealtimeClient {
  subscribe(destination: string, handler: RealtimeHandler): () => void;
  publish(destination: string, payload: unknown): boolean;
  isOpen(): boolean;
  onReconnect(listener: () => void): () => void;
}

export const IDLE_CLOSE_MS = 15_000;
export const MAX_RECONNECT_DELAY_MS = 30_000;
// Without one successful connect the client gives up after this many scheduled tries.
export const MAX_ATTEMPTS_BEFORE_FIRST_CONNECT = 8;
// We offer to send a heart-beat every 10 s and want one from the broker as often; what each side
// actually does is what CONNECTED agrees to (the larger of the two offers, none if either is 0).
export const HEART_BEAT_MS = 10_000;
export const CONNECT_HEART_BEAT = `${HEART_BEAT_MS},${HEART_BEAT_MS}`;
// A connection that brought nothing for this many agreed periods is taken for dead: a socket whose
// peer vanished may never report its close.
export const HEART_BEAT_GRACE_PERIODS = 2;

// The periods CONNECTED agrees to, in ms (0: none): how often we send, how often the broker does.
export function agreedHeartBeats(header: string | undefined): { sendMs: number; receiveMs: number } {
  const [serverSends, serverWants] = (header ?? "").split(",").map((part) => Number.parseInt(part.trim(), 10));
  const agree = (ours: number, theirs: number) => (ours > 0 && Number.isFinite(theirs) && theirs > 0 ? Math.max(ours, theirs) : 0);
  return { sendMs: agree(HEART_BEAT_MS, serverWants), receiveMs: agree(HEART_BEAT_MS, serverSends) };
}

const SOCKET_OPEN = 1;

export function reconnectDelayMs(attempts: number): number {
  return Math.min(MAX_RECONNECT_DELAY_MS, 1000 * 2 ** Math.min(attempts, 5));
}

interface Subscription {
  id: string;
  destination: string;
  handler: RealtimeHandler;
}

export interface RealtimeClientOptions {
  url?: string;
  WebSocketImpl?: typeof WebSocket;
}

export function createRealtimeClient(options: RealtimeClientOptions = {}): RealtimeClient {
  const url = options.url ?? getRealtimeUrl();
  const Socket = options.WebSocketImpl ?? (typeof WebSocket === "function" ? WebSocket : undefined);
  const enabled = Boolean(url) && Socket !== undefined;

  let socket: WebSocket | null = null;
  let connected = false;
  let everConnected = false;
  let attempts = 0;
  let reconnectTimer: ReturnType<typeof setTimeout> | null = null;
  let idleTimer: ReturnType<typeof setTimeout> | null = null;
  let heartBeatTimers: ReturnType<typeof setInterval>[] = [];
  let lastReceivedAt = 0;
  let nextId = 0;
  const subscriptions = new Map<string, Subscription>();
  const reconnectListeners = new Set<() => void>();

  const send = (text: string): boolean => {
    if (!socket || socket.readyState !== SOCKET_OPEN) return false;
    try {
      socket.send(text);
      return true;
    } catch {
      return false;
    }
  };

  const sendSubscribe = (subscription: Subscription) =>
    send(
      encodeFrame("SUBSCRIBE", [
        ["ack", "auto"],
        ["destination", subscription.destination],
        ["id", subscription.id],
      ]),
    );

  const cancelReconnect = () => {
    if (reconnectTimer !== null) clearTimeout(reconnectTimer);
    reconnectTimer = null;
  };

  const scheduleReconnect = () => {
    if (reconnectTimer !== null || subscriptions.size === 0) return;
    if (!everConnected && attempts >= MAX_ATTEMPTS_BEFORE_FIRST_CONNECT) return;
    const delay = reconnectDelayMs(attempts);
    attempts += 1;
    reconnectTimer = setTimeout(() => {
      reconnectTimer = null;
      connect();
    }, delay);
  };

  const closeSocket = (target: WebSocket) => {
    try {
      target.close();
    } catch {
      // Already closing.
    }
  };

  const stopHeartBeats = () => {
    for (const timer of heartBeatTimers) clearInterval(timer);
    heartBeatTimers = [];
  };

  // A dead connection is let go at once and the reconnect schedule takes over; its close, if it
  // ever comes, is no longer ours.
  const abandon = (target: WebSocket) => {
    if (socket !== target) return;
    socket = null;
    connected = false;
    stopHeartBeats();
    closeSocket(target);
    scheduleReconnect();
  };

  const startHeartBeats = (current: WebSocket, header: string | undefined) => {
    stopHeartBeats();
    const { sendMs, receiveMs } = agreedHeartBeats(header);
    if (sendMs > 0) heartBeatTimers.push(setInterval(() => send("\n"), sendMs));
    if (receiveMs > 0) {
      lastReceivedAt = Date.now();
      heartBeatTimers.push(
        setInterval(() => {
          if (Date.now() - lastReceivedAt > receiveMs * HEART_BEAT_GRACE_PERIODS) abandon(current);
        }, receiveMs),
      );
    }
  };

  const handleFrame = (current: WebSocket, frame: StompFrame) => {
    switch (frame.command) {
      case "CONNECTED": {
        connected = true;
        attempts = 0;
        startHeartBeats(current, headerOf(frame, "heart-beat"));
        for (const subscription of subscriptions.values()) sendSubscribe(subscription);
        if (everConnected)
          for (const listener of [...reconnectListeners]) {
            try {
              listener();
            } catch {
              // A listener's failure is its own.
            }
          }
        everConnected = true;
        return;
      }
      case "MESSAGE": {
        const byId = subscriptions.get(headerOf(frame, "subscription") ?? "");
        const destination = headerOf(frame, "destination");
        const subscription = byId ?? [...subscriptions.values()].find((entry) => entry.destination === destination);
        if (!subscription) return;
        let payload: unknown;
        try {
          payload = JSON.parse(frame.body);
        } catch {
          return;
        }
        try {
          subscription.handler(payload);
        } catch {
          // A handler's failure must not end the connection.
        }
        return;
      }
      case "ERROR":
        closeSocket(current);
        return;
      default:
        return;
    }
  };

  function connect(): void {
    if (!enabled || socket || subscriptions.size === 0) return;
    let current: WebSocket;
    try {
      current = new Socket!(url);
    } catch {
      scheduleReconnect();
      return;
    }
    socket = current;
    current.onopen = () => {
      const token = getAuthAccessToken();
      if (!token || current.readyState !== SOCKET_OPEN) {
        closeSocket(current);
        return;
      }
      current.send(
        encodeFrame("CONNECT", [
          ["Authorization", `Bearer ${token}`],
          ["accept-version", "1.2"],
          ["heart-beat", CONNECT_HEART_BEAT],
          ["X-Client-Type", isTauriRuntime() ? "desktop" : "web"],
        ]),
      );
    };
    current.onmessage = (message: MessageEvent) => {
      if (socket !== current) return;
      lastReceivedAt = Date.now();
      for (const frame of decodeMessage(String(message.data))) handleFrame(current, frame);
    };
    current.onerror = () => closeSocket(current);
    current.onclose = () => {
      if (socket !== current) return;
      socket = null;
      connected = false;
      stopHeartBeats();
      scheduleReconnect();
    };
  }

  const wake = () => {
    if (subscriptions.size === 0) return;
    attempts = 0;
    cancelReconnect();
    if (!socket) connect();
  };

  const closeWhenIdle = () => {
    if (idleTimer !== null) clearTimeout(idleTimer);
    idleTimer = setTimeout(() => {
      idleTimer = null;
      if (subscriptions.size > 0) return;
      cancelReconnect();
      const current = socket;
      socket = null;
      connected = false;
      stopHeartBeats();
      if (current) closeSocket(current);
    }, IDLE_CLOSE_MS);
  };

  if (enabled && typeof window !== "undefined") {
    window.addEventListener("online", wake);
    document.addEventListener("visibilitychange", () => {
      if (document.visibilityState === "visible") wake();
    });
  }

  return {
    subscribe(destination, handler) {
      if (!enabled) return () => {};
      const subscription: Subscription = { id: `chat-sub-${nextId++}`, destination, handler };
      subscriptions.set(subscription.id, subscription);
      if (idleTimer !== null) clearTimeout(idleTimer);
      idleTimer = null;
      if (socket) {
        if (connected) sendSubscribe(subscription);
      } else {
        attempts = 0;
        cancelReconnect();
        connect();
      }
      let removed = false;
      return () => {
        if (removed) return;
        removed = true;
        subscriptions.delete(subscription.id);
        if (connected) send(encodeFrame("UNSUBSCRIBE", [["id", subscription.id]]));
        if (subscriptions.size === 0) closeWhenIdle();
      };
    },
    publish(destination, payload) {
      if (!enabled || !connected) return false;
      let text: string | undefined;
      try {
        text = JSON.stringify(payload);
      } catch {
        return false;
      }
      if (text === undefined) return false;
      return send(
        encodeFrame(
          "SEND",
          [
            ["content-type", "application/json"],
            ["destination", destination],
          ],
          text,
        ),
      );
    },
    isOpen: () => connected && socket !== null && socket.readyState === SOCKET_OPEN,
    onReconnect(listener) {
      reconnectListeners.add(listener);
      return () => reconnectListeners.delete(listener);
    },
  };
}

let windowClient: RealtimeClient | null = null;

export function getChatRealtimeClient(): RealtimeClient {
  windowClient ??= createRealtimeClient();
  return windowClient;
}
