// The realtime client against the fake service's STOMP responder over a real socket.
import { afterAll, beforeAll, expect, it, vi } from "vitest";
import { waitUntil } from "./wait";
import WebSocket from "ws";
import { createRealtimeClient } from "@/realtime/client";
// @ts-expect-error: the fake service is plain JavaScript without types
import { startFakeService } from "../../tools/fake-service/server.mjs";
import { sessionFor, storeSession } from "./service-fixture";

let service: any;
beforeAll(async () => {
  service = await startFakeService();
});
afterAll(() => service?.close());

it("subscribes, gets pushed messages on a destination whose name holds a colon, and is subscribed again after a reconnect", async () => {
  window.localStorage.clear();
  storeSession(sessionFor(1));
  const client = createRealtimeClient({ url: service.realtimeUrl, WebSocketImpl: WebSocket as unknown as typeof globalThis.WebSocket });
  const received: unknown[] = [];
  const reconnected = vi.fn();
  client.onReconnect(reconnected);
  client.subscribe("/topic/chat/room:1", (payload) => received.push(payload));
  await waitUntil(() => expect(service.push("/topic/chat/room:1", { n: 1 })).toBe(1));
  await waitUntil(() => expect(received).toEqual([{ n: 1 }]));
  const connect = service.requests.find((entry: any) => entry.kind === "stomp" && entry.command === "CONNECT");
  expect(connect.headers).toMatchObject({ Authorization: "Bearer access-1", "accept-version": "1.2", "heart-beat": "10000,10000" });

  // The service drops the connection: after the first backoff the client is back with its subscription.
  const before = service.requests.filter((entry: any) => entry.command === "SUBSCRIBE").length;
  service.dropRealtime();
  await waitUntil(() => expect(reconnected).toHaveBeenCalledTimes(1));
  await waitUntil(() => expect(service.requests.filter((entry: any) => entry.command === "SUBSCRIBE").length).toBe(before + 1));
  await waitUntil(() => expect(service.push("/topic/chat/room:1", { n: 2 })).toBe(1));
  await waitUntil(() => expect(received).toEqual([{ n: 1 }, { n: 2 }]));
}, 120_000);
