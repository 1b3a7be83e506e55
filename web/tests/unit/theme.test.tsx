import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, render } from "@testing-library/preact";
import { forceLightTheme, readStoredTheme, resolveTheme } from "@/theme/theme";
import { ThemeProvider, ThemeToggle, useTheme } from "@/theme/theme-provider";

// A system preference the test can switch.
function fakeSystemPreference(dark: boolean) {
  const listeners = new Set<() => void>();
  const query = {
    get matches() {
      return dark;
    },
    addEventListener: (_: string, listener: () => void) => listeners.add(listener),
    removeEventListener: (_: string, listener: () => void) => listeners.delete(listener),
  };
  vi.spyOn(window, "matchMedia").mockImplementation(() => query as unknown as MediaQueryList);
  return (next: boolean) => {
    dark = next;
    for (const listener of listeners) listener();
  };
}

beforeEach(() => {
  window.localStorage.clear();
  document.documentElement.removeAttribute("data-theme");
});
afterEach(() => cleanup());

function Shown() {
  const { theme, resolvedTheme } = useTheme();
  return <output>{`${theme}/${resolvedTheme}`}</output>;
}

describe("the theme", () => {
  it("reads only the three stored values", () => {
    for (const [stored, expected] of [["dark", "dark"], ["light", "light"], ["system", "system"], ["blue", "system"]]) {
      window.localStorage.setItem("teroa-theme", stored);
      expect(readStoredTheme()).toBe(expected);
    }
    expect(resolveTheme("system", true)).toBe("dark");
    expect(resolveTheme("light", true)).toBe("light");
  });

  it("follows the system preference while the choice is system, and stores a choice", () => {
    const switchSystem = fakeSystemPreference(false);
    const { getByRole, container } = render(
      <ThemeProvider>
        <Shown />
        <ThemeToggle />
      </ThemeProvider>,
    );
    expect(container.querySelector("output")?.textContent).toBe("system/light");
    act(() => switchSystem(true));
    expect(document.documentElement.getAttribute("data-theme")).toBe("dark");
    act(() => getByRole("radio", { name: "밝게" }).click());
    expect(window.localStorage.getItem("teroa-theme")).toBe("light");
    expect(document.documentElement.getAttribute("data-theme")).toBe("light");
    expect(getByRole("radio", { name: "밝게" }).getAttribute("aria-checked")).toBe("true");
  });

  it("keeps the landing page light whatever else writes, and restores the previous value", async () => {
    document.documentElement.setAttribute("data-theme", "dark");
    const restore = forceLightTheme();
    document.documentElement.setAttribute("data-theme", "dark");
    await vi.waitFor(() => expect(document.documentElement.getAttribute("data-theme")).toBe("light"));
    restore();
    expect(document.documentElement.getAttribute("data-theme")).toBe("dark");
  });
});
