// Leases that let at most one page instance capture, and one record, at a time. A lease is kept as
// text in the shell's preference table ("expiry:owner"), so a page that went away leaves one that
// lapses by itself. Taking one is a read, a write and a read back; across the shell's windows that
// sequence runs under a Web Lock of the lease's own name, so two pages can never both see a free
// lease and both write theirs.
import { tauriCommands } from "@/shell/bridge/commands";
import { isTauriRuntime } from "@/shell/bridge/runtime";

export const LEASE_CACHE_KEY = "activity:local";
export const CAPTURE_LEASE = { kind: "activity_auto_capture_lock", lengthMs: 25_000 } as const;
export const RECORD_LEASE = { kind: "activity_record_lock", lengthMs: 30_000 } as const;

export interface LeaseSpec {
  kind: string;
  lengthMs: number;
}

export interface LeaseStore {
  read(kind: string): Promise<string | null>;
  write(kind: string, value: string | null): Promise<void>;
}

export interface LockManagerLike {
  request<T>(name: string, options: { mode?: "exclusive" | "shared"; ifAvailable?: boolean }, callback: (lock: unknown) => Promise<T> | T): Promise<T>;
}

export interface LeaseKeeper {
  acquire(spec: LeaseSpec): Promise<string | null>;
  release(spec: LeaseSpec, value: string): Promise<void>;
  heldValue(kind: string): string | null;
}

export function isLeaseHeld(text: unknown, now: number): boolean {
  if (typeof text !== "string") return false;
  const expiry = Number(text.split(":")[0]);
  return Number.isFinite(expiry) && expiry > now;
}

export function leaseText(acquiredAt: number, lengthMs: number, random: () => number = Math.random): string {
  return `${acquiredAt + lengthMs}:${acquiredAt}:${random().toString(36).slice(2)}`;
}

// The shell's preference table under "activity:local"; a stored value is {"value": text or null}.
export const shellLeaseStore: LeaseStore = {
  async read(kind) {
    const row = await tauriCommands.readWidgetPref({ cacheKey: LEASE_CACHE_KEY, kind });
    if (!row || typeof row.valueJson !== "string") return null;
    const value = JSON.parse(row.valueJson)?.value;
    return typeof value === "string" ? value : null;
  },
  async write(kind, value) {
    await tauriCommands.storeWidgetPref({ cacheKey: LEASE_CACHE_KEY, kind, valueJson: JSON.stringify({ value }) });
  },
};

export function pageLockManager(): LockManagerLike | null {
  const locks = typeof navigator !== "undefined" ? (navigator as unknown as { locks?: LockManagerLike }).locks : undefined;
  return locks && typeof locks.request === "function" ? locks : null;
}

export const leaseLockName = (kind: string) => `teroa-lease:${kind}`;

export function createLeaseKeeper(deps: {
  store: LeaseStore;
  locks: () => LockManagerLike | null;
  inShell?: () => boolean;
  now?: () => number;
  random?: () => number;
}): LeaseKeeper {
  const now = deps.now ?? Date.now;
  const inShell = deps.inShell ?? isTauriRuntime;
  const held = new Map<string, { expiresAt: number; value: string }>();

  const readQuietly = (kind: string) => deps.store.read(kind).catch(() => null);
  const writeQuietly = (kind: string, value: string | null) => deps.store.write(kind, value).catch(() => {});

  // Only ever run with the lease's lock held (or where no lock manager exists).
  async function takeStored(spec: LeaseSpec, value: string): Promise<boolean> {
    if (isLeaseHeld(await readQuietly(spec.kind), now())) return false;
    await writeQuietly(spec.kind, value);
    return (await readQuietly(spec.kind)) === value;
  }

  async function giveBackStored(kind: string, value: string): Promise<void> {
    if ((await readQuietly(kind)) === value) await writeQuietly(kind, null);
  }

  return {
    heldValue(kind) {
      const lease = held.get(kind);
      return lease && lease.expiresAt > now() ? lease.value : null;
    },

    async acquire(spec) {
      const mine = held.get(spec.kind);
      if (mine && mine.expiresAt > now()) return null;
      const acquiredAt = now();
      const value = leaseText(acquiredAt, spec.lengthMs, deps.random);
      const lease = { expiresAt: acquiredAt + spec.lengthMs, value };
      // Claimed in memory first, so a second acquire in this page fails before it reaches the store.
      held.set(spec.kind, lease);
      let taken = true;
      if (inShell()) {
        const locks = deps.locks();
        try {
          taken = locks
            ? await locks.request(leaseLockName(spec.kind), { mode: "exclusive", ifAvailable: true }, (lock) =>
                lock ? takeStored(spec, value) : false,
              )
            : await takeStored(spec, value);
        } catch {
          taken = false;
        }
      }
      if (!taken) {
        if (held.get(spec.kind) === lease) held.delete(spec.kind);
        return null;
      }
      return value;
    },

    async release(spec, value) {
      if (held.get(spec.kind)?.value === value) held.delete(spec.kind);
      if (!inShell()) return;
      const locks = deps.locks();
      try {
        if (locks) await locks.request(leaseLockName(spec.kind), { mode: "exclusive" }, () => giveBackStored(spec.kind, value));
        else await giveBackStored(spec.kind, value);
      } catch {
        // A lease that cannot be given back lapses by itself.
      }
    },
  };
}

export const pageLeases: LeaseKeeper = createLeaseKeeper({ store: shellLeaseStore, locks: pageLockManager });
