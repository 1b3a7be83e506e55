import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { clientRouteFor, resolveClientAddress } from "@/app-routes/client-routes";
import { readdirSync, readFileSync, statSync } from "node:fs";
import { dirname, join, relative, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { currentPageAddress, followLinkClicks, navigate, setClientRoutes, settleLoadedAddress, subscribePageAddress } from "@/routing/history";

const here = () => window.location.pathname + window.location.search + window.location.hash;

describe("the client routes", () => {
  it.each([
    ["/app", true],
    ["/app/", true],
    ["/app/calendar", true],
    ["/app/project-rooms", true],
    ["/app/project-rooms/new", true],
    ["/app/project-rooms/r%201/work", true],
    ["/app/project-rooms/r1/resources/", true],
    ["/app/calendar/index.html", true],
    ["/app/index.html", true],
    ["/app/project-room-work", true],
    ["/app/desktop/communication", true],
    ["/login", true],
    ["/app/project-rooms/r1/chat", false],
    ["/app/unknown", false],
    ["/desktop-widget", false],
    ["/", false],
    ["/_not-found", false],
  ])("%s is shown in the document: %s", (path, shown) => {
    expect(clientRouteFor(path) !== null).toBe(shown);
  });

  it("takes the old inbox address to the inbox with its query and fragment, and leaves other addresses alone", () => {
    expect(resolveClientAddress(new URL("http://localhost/app/agent-suggestions/?roomId=r1#x"))?.href).toBe("http://localhost/app/agent?roomId=r1#x");
    expect(resolveClientAddress(new URL("http://localhost/app/chat?mode=direct"))?.href).toBe("http://localhost/app/chat?mode=direct");
    expect(resolveClientAddress(new URL("http://localhost/downloads/windows/Teroa-Windows-latest.exe"))).toBeNull();
  });
});

describe("moving inside the document", () => {
  let assign: ReturnType<typeof vi.fn>;
  let replace: ReturnType<typeof vi.fn>;
  beforeEach(() => {
    window.history.replaceState(null, "", "/app/calendar?roomId=r1");
    assign = vi.fn();
    replace = vi.fn();
    vi.spyOn(window.location, "assign").mockImplementation(assign);
    vi.spyOn(window.location, "replace").mockImplementation(replace);
  });
  afterEach(() => setClientRoutes(null));

  it("loads the document when no application has said what it shows (a widget window)", () => {
    navigate("/app/chat");
    navigate("/login", { replace: true });
    expect(assign).toHaveBeenCalledWith("/app/chat");
    expect(replace).toHaveBeenCalledWith("/login");
    expect(here()).toBe("/app/calendar?roomId=r1");
  });

  it("puts a route it shows in the history and tells the listeners; other addresses are loaded", () => {
    setClientRoutes(resolveClientAddress);
    const heard = vi.fn();
    const stop = subscribePageAddress(heard);
    const length = window.history.length;

    navigate("/app/chat?mode=room&roomId=r1");
    expect(here()).toBe("/app/chat?mode=room&roomId=r1");
    expect(window.history.length).toBe(length + 1);
    navigate("/login", { replace: true });
    expect(here()).toBe("/login");
    expect(window.history.length).toBe(length + 1);
    expect(heard).toHaveBeenCalledTimes(2);

    navigate("/app/agent-suggestions?roomId=r2");
    expect(here()).toBe("/app/agent?roomId=r2");
    navigate("https://elsewhere.example/app/chat");
    navigate("/");
    expect(assign.mock.calls).toEqual([["https://elsewhere.example/app/chat"], ["/"]]);
    expect(heard).toHaveBeenCalledTimes(3);
    stop();
  });

  it("counts a new visit for every change of path or query but a page's rewrite of its own, and not for the fragment", () => {
    setClientRoutes(resolveClientAddress);
    const steps: { act: () => void; address: string; newVisit: boolean }[] = [
      // The calendar chooses room 2 itself: the address follows, the page stays.
      { act: () => navigate("/app/calendar?roomId=r2", { replace: true, keepPage: true }), address: "/app/calendar?roomId=r2", newVisit: false },
      // A link back to the room the address named before the page's choice is a move after all.
      { act: () => navigate("/app/calendar?roomId=r1"), address: "/app/calendar?roomId=r1", newVisit: true },
      { act: () => navigate("/app/calendar?roomId=r1"), address: "/app/calendar?roomId=r1", newVisit: false },
      { act: () => navigate("/app/calendar?roomId=r1#today", { replace: true }), address: "/app/calendar?roomId=r1#today", newVisit: false },
      { act: () => navigate("/app/settings#desktop"), address: "/app/settings#desktop", newVisit: true },
      { act: () => navigate("#privacy", { replace: true, keepPage: true }), address: "/app/settings#privacy", newVisit: false },
    ];
    let visit = currentPageAddress().visit;
    for (const { act, address, newVisit } of steps) {
      act();
      const shown = currentPageAddress();
      expect({ address: here(), newVisit: shown.visit !== visit }).toEqual({ address, newVisit });
      visit = shown.visit;
    }
  });

  it("rewrites an old address the document was loaded at, without a history entry", () => {
    setClientRoutes(resolveClientAddress);
    window.history.replaceState(null, "", "/app/agent-suggestions?roomId=r1");
    const length = window.history.length;
    settleLoadedAddress();
    expect(here()).toBe("/app/agent?roomId=r1");
    expect(window.history.length).toBe(length);
  });

  it("follows plain clicks on the document's own links and leaves the others to the browser", () => {
    setClientRoutes(resolveClientAddress);
    const stop = followLinkClicks(document);
    // Our own moves only: the test's browser follows a link that nobody took on its own.
    let moves = 0;
    const stopListening = subscribePageAddress(() => (moves += 1));
    const cases: { href: string; attributes?: Record<string, string>; init?: MouseEventInit; followed: boolean }[] = [
      { href: "/app/resources", followed: true },
      { href: "/app/resources", init: { ctrlKey: true }, followed: false },
      { href: "/app/resources", init: { button: 1 }, followed: false },
      { href: "/app/resources", attributes: { target: "_blank" }, followed: false },
      { href: "/app/resources", attributes: { download: "" }, followed: false },
      { href: "#desktop", followed: false },
      { href: "/downloads/windows/Teroa-Windows-latest.exe", followed: false },
    ];
    for (const { href, attributes = {}, init = {}, followed } of cases) {
      window.history.replaceState(null, "", "/app/calendar");
      moves = 0;
      const link = document.createElement("a");
      link.setAttribute("href", href);
      for (const [name, value] of Object.entries(attributes)) link.setAttribute(name, value);
      const label = document.createElement("span");
      link.append(label);
      document.body.append(link);
      const click = new MouseEvent("click", { bubbles: true, cancelable: true, button: 0, ...init });
      label.dispatchEvent(click);
      expect({ href, init, attributes, prevented: click.defaultPrevented, moved: moves === 1 }).toEqual({
        href,
        init,
        attributes,
        prevented: followed,
        moved: followed,
      });
      link.remove();
    }
    stop();
    stopListening();
  });
});

describe("one way to change the address", () => {
  const src = resolve(dirname(fileURLToPath(import.meta.url)), "../../src");
  const files = (dir: string): string[] =>
    readdirSync(dir).flatMap((name) => {
      const path = join(dir, name);
      return statSync(path).isDirectory() ? files(path) : /\.tsx?$/.test(name) ? [path] : [];
    });

  it("leaves the History API to the routing module, so that the shown page always agrees with the address", () => {
    const writers = files(src)
      .filter((path) => !relative(src, path).startsWith("routing/"))
      .filter((path) => /history\.(pushState|replaceState)\s*\(/.test(readFileSync(path, "utf8")))
      .map((path) => relative(src, path));
    expect(writers).toEqual([]);
  });
});
