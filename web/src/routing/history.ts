// Moves between the pages of one document through the History API. The document's application
// says which addresses it can show itself (`setClientRoutes`); every other address, and every move
// before the application has said so, is a full document load as before.

// Gives the address to show instead (an old address rewritten), or null when the document's
// application cannot show it.
export type ClientRouteResolver = (address: URL) => URL | null;

export interface PageAddress {
  path: string;
  search: string;
  hash: string;
  // Grows whenever the path or query changes other than by the shown page rewriting its own
  // query: a new visit of a page mounts it afresh.
  visit: number;
}

let resolver: ClientRouteResolver | null = null;
const listeners = new Set<() => void>();
let following = false;
let visit = 0;
let visitedAt: string | null = null;

const pathAndQuery = () => window.location.pathname + window.location.search;

export function setClientRoutes(resolve: ClientRouteResolver | null): void {
  resolver = resolve;
  if (resolve && !following && typeof window !== "undefined") {
    following = true;
    window.addEventListener("popstate", () => moved(false));
  }
}

export function currentPageAddress(): PageAddress {
  visitedAt ??= pathAndQuery();
  return { path: window.location.pathname, search: window.location.search, hash: window.location.hash, visit };
}

// The address has changed: a new visit unless only the fragment changed or the page kept itself.
function moved(keepPage: boolean): void {
  const here = pathAndQuery();
  if (here !== visitedAt && !keepPage) visit += 1;
  visitedAt = here;
  for (const listener of [...listeners]) listener();
}

export function subscribePageAddress(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

// Where the document itself can show the address: the address to put in the history, else null.
export function clientAddressFor(address: string): URL | null {
  if (!resolver || typeof window === "undefined") return null;
  let url: URL;
  try {
    url = new URL(address, window.location.href);
  } catch {
    return null;
  }
  if (url.origin !== window.location.origin) return null;
  return resolver(url);
}

export interface NavigateOptions {
  // No new history entry.
  replace?: boolean;
  // The shown page rewrites its own address (a room it chose) and stays mounted.
  keepPage?: boolean;
}

// The address when it differs from the document's only by its fragment, which any document shows
// itself.
function fragmentMoveOf(address: string): URL | null {
  if (typeof window === "undefined") return null;
  try {
    const url = new URL(address, window.location.href);
    const here = new URL(window.location.href);
    return url.origin === here.origin && url.pathname === here.pathname && url.search === here.search && url.hash ? url : null;
  } catch {
    return null;
  }
}

export function navigate(address: string, { replace = false, keepPage = false }: NavigateOptions = {}): void {
  const target = clientAddressFor(address) ?? fragmentMoveOf(address);
  if (!target) {
    if (replace) window.location.replace(address);
    else window.location.assign(address);
    return;
  }
  const here = new URL(window.location.href);
  // Only the fragment changes: the browser moves it itself and tells the page by hashchange.
  if (!replace && target.pathname === here.pathname && target.search === here.search && target.hash !== here.hash && target.hash) {
    window.location.hash = target.hash;
    return;
  }
  const next = target.pathname + target.search + target.hash;
  if (replace) window.history.replaceState(null, "", next);
  else window.history.pushState(null, "", next);
  if (!replace) window.scrollTo(0, 0);
  moved(keepPage);
}

// The shown page writes a choice of its own (a room, a kind of chat) into its address, in place of
// the entry it was made on; null removes the value.
export function keepPageChoice(name: string, value: string | null): void {
  const url = new URL(window.location.href);
  if (value === null) url.searchParams.delete(name);
  else url.searchParams.set(name, value);
  navigate(url.pathname + url.search + url.hash, { replace: true, keepPage: true });
}

// Rewrites the address of the document as loaded when it is an old one (no history entry).
export function settleLoadedAddress(): void {
  const here = window.location.pathname + window.location.search + window.location.hash;
  const target = clientAddressFor(here);
  if (!target) return;
  const next = target.pathname + target.search + target.hash;
  if (next !== here) window.history.replaceState(window.history.state, "", next);
  visitedAt = pathAndQuery();
}

function linkTargetOf(event: MouseEvent): HTMLAnchorElement | null {
  if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.ctrlKey || event.shiftKey || event.altKey) return null;
  const start = event.target instanceof Element ? event.target : null;
  const link = start?.closest("a[href]");
  if (!(link instanceof HTMLAnchorElement)) return null;
  if ((link.target && link.target !== "_self") || link.hasAttribute("download")) return null;
  return link;
}

// Clicks on the document's own links move inside the document when it can show their address.
export function followLinkClicks(root: Document = document): () => void {
  const onClick = (event: MouseEvent) => {
    const link = linkTargetOf(event);
    if (!link) return;
    const href = link.getAttribute("href") ?? "";
    // A link to a fragment of this page is the browser's own business.
    if (href.startsWith("#")) return;
    if (!clientAddressFor(link.href)) return;
    event.preventDefault();
    navigate(link.href);
  };
  root.addEventListener("click", onClick);
  return () => root.removeEventListener("click", onClick);
}
