// A lock manager with the Web Locks semantics the leases rely on: one exclusive holder per name,
// requests queued in order, ifAvailable answered at once with null while the name is held.
export function fakeLockManager() {
  const queues = new Map<string, (() => void)[]>();
  const held = new Set<string>();
  const release = (name: string) => {
    const next = queues.get(name)?.shift();
    if (next) next();
    else held.delete(name);
  };
  return {
    request<T>(name: string, options: { ifAvailable?: boolean }, callback: (lock: unknown) => Promise<T> | T): Promise<T> {
      if (options.ifAvailable && held.has(name)) return Promise.resolve().then(() => callback(null));
      return new Promise<T>((resolve, reject) => {
        const run = () => {
          Promise.resolve()
            .then(() => callback({ name }))
            .then(resolve, reject)
            .finally(() => release(name));
        };
        if (held.has(name)) {
          const queue = queues.get(name) ?? [];
          queue.push(run);
          queues.set(name, queue);
        } else {
          held.add(name);
          run();
        }
      });
    },
  };
}
