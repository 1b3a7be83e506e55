// Loads the page-side interface once; later calls reuse the same promise.
type Framework = typeof import("./framework");

let loading: Promise<Framework> | undefined;

export function loadFramework(): Promise<Framework> {
  loading ??= import("./framework");
  return loading;
}
