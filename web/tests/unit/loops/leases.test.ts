import { describe, expect, it } from "vitest";
import { CAPTURE_LEASE, createLeaseKeeper, isLeaseHeld, leaseText, type LeaseStore } from "@/loops/leases";
import { fakeLockManager } from "./lock-manager";

// A last-writer-wins table whose reads and writes take a random number of turns of the event loop,
// as two windows' calls into the shell's store interleave.
function sharedStore(random: () => number) {
  const rows = new Map<string, string | null>();
  const pause = async () => {
    for (let turns = Math.floor(random() * 4); turns > 0; turns -= 1) await Promise.resolve();
  };
  const store: LeaseStore = {
    async read(kind) {
      await pause();
      return rows.get(kind) ?? null;
    },
    async write(kind, value) {
      await pause();
      rows.set(kind, value);
    },
  };
  return { store, rows };
}

// A small seeded generator, so a failing round can be replayed.
function seeded(seed: number) {
  let state = seed >>> 0;
  return () => {
    state = (state * 1664525 + 1013904223) >>> 0;
    return state / 2 ** 32;
  };
}

describe("lease texts", () => {
  it.each([
    ["a future expiry", `${Date.now() + 60_000}:1:abc`, true],
    ["a past expiry", `${Date.now() - 1}:1:abc`, false],
    ["no number before the colon", "soon:1:abc", false],
    ["null", null, false],
  ])("%s: held is %s", (_name, text, held) => {
    expect(isLeaseHeld(text, Date.now())).toBe(held);
  });

  it("holds the expiry, the acquisition time and a random part", () => {
    expect(leaseText(1000, 25_000, () => 0.5)).toBe("26000:1000:i");
  });
});

describe("taking a lease across pages", () => {
  it("two pages racing for one lease 1,000 times never both hold it, and one of them usually wins", async () => {
    const random = seeded(29);
    const { store } = sharedStore(random);
    const locks = fakeLockManager();
    const pages = [0, 1].map(() => createLeaseKeeper({ store, locks: () => locks, inShell: () => true, random }));
    let someoneWon = 0;
    for (let round = 0; round < 1000; round += 1) {
      const taken = await Promise.all(pages.map((page) => page.acquire(CAPTURE_LEASE)));
      expect(taken.filter(Boolean).length).toBeLessThanOrEqual(1);
      if (taken.some(Boolean)) someoneWon += 1;
      await Promise.all(taken.map((value, index) => (value ? pages[index].release(CAPTURE_LEASE, value) : null)));
    }
    expect(someoneWon).toBeGreaterThan(900);
  });

  it("keeps the stored record: taken, held against another page, given back as null, and lapsed after its length", async () => {
    let now = 1_000_000;
    const { store, rows } = sharedStore(() => 0);
    const locks = fakeLockManager();
    const first = createLeaseKeeper({ store, locks: () => locks, inShell: () => true, now: () => now });
    const second = createLeaseKeeper({ store, locks: () => locks, inShell: () => true, now: () => now });
    const value = await first.acquire(CAPTURE_LEASE);
    expect(value).toMatch(/^1025000:1000000:/);
    expect(rows.get(CAPTURE_LEASE.kind)).toBe(value);
    expect(await first.acquire(CAPTURE_LEASE)).toBeNull();
    expect(await second.acquire(CAPTURE_LEASE)).toBeNull();

    // A page that went away without giving it back delays the other by at most the lease's length.
    now += CAPTURE_LEASE.lengthMs + 1;
    const taken = await second.acquire(CAPTURE_LEASE);
    expect(taken).not.toBeNull();
    // The first page's late release must not clear the second's lease.
    await first.release(CAPTURE_LEASE, value!);
    expect(rows.get(CAPTURE_LEASE.kind)).toBe(taken);
    await second.release(CAPTURE_LEASE, taken!);
    expect(rows.get(CAPTURE_LEASE.kind)).toBeNull();
  });

  it("a write that does not stick (the read back differs) refuses the lease and forgets it", async () => {
    const store: LeaseStore = { read: async () => null, write: async () => {} };
    const keeper = createLeaseKeeper({ store, locks: () => fakeLockManager(), inShell: () => true });
    expect(await keeper.acquire(CAPTURE_LEASE)).toBeNull();
    expect(keeper.heldValue(CAPTURE_LEASE.kind)).toBeNull();
  });
});
