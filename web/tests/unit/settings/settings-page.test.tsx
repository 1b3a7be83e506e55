import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, within } from "@testing-library/preact";
import { chooseLocaleForPage } from "@/i18n/i18n-provider";
import { STARTUP_PROFILES } from "@/startup/startup-profiles";
import { LOCAL_ACTIVITY_RECORDED_EVENT } from "@/desktop-settings/desktop-loops";
import { waitUntil } from "../wait";
import { consents, fakeLoops, fakeOps, fakeServices, mountSettings, ready } from "./settings-fixture";

beforeEach(() => {
  window.localStorage.clear();
  chooseLocaleForPage("en");
});
afterEach(() => cleanup());

// What the page announces, and the one message it shows (beside the control that said it).
const statusText = (view: ReturnType<typeof mountSettings>) => view.getByRole("status").textContent;
const shownStatus = (view: ReturnType<typeof mountSettings>) => {
  const shown = view.container.querySelectorAll(".settings-status");
  expect(shown.length).toBeLessThanOrEqual(1);
  return (shown[0] as HTMLElement | undefined) ?? null;
};
const waitForStatus = (view: ReturnType<typeof mountSettings>, text: string) =>
  waitUntil(() => {
    expect(statusText(view)).toBe(text);
    expect(shownStatus(view)?.textContent).toBe(text);
  });

describe("the settings page's tabs", () => {
  it("opens the tab the fragment names, follows the keys and rewrites the fragment without history", async () => {
    const view = mountSettings("#privacy", fakeServices(), fakeOps({ inShell: () => false }));
    const length = window.history.length;
    expect(view.getByRole("tab", { name: "Privacy" }).getAttribute("aria-selected")).toBe("true");
    fireEvent.keyDown(view.getByRole("tab", { name: "Privacy" }), { key: "ArrowRight" });
    expect(view.getByRole("tab", { name: "Desktop app" }).getAttribute("aria-selected")).toBe("true");
    expect(document.activeElement).toBe(view.getByRole("tab", { name: "Desktop app" }));
    expect(window.location.hash).toBe("#desktop");
    fireEvent.keyDown(view.getByRole("tab", { name: "Desktop app" }), { key: "Home" });
    expect(window.location.hash).toBe("#account");
    expect(window.history.length).toBe(length);
    window.location.hash = "#notifications";
    window.dispatchEvent(new HashChangeEvent("hashchange"));
    await waitUntil(() => expect(view.getByRole("tab", { name: "Notifications" }).getAttribute("aria-selected")).toBe("true"));
  });

  it("turns a 401 into the sign-in prompt and any other failure into offline with a retry", async () => {
    const auth = mountSettings("", fakeServices({ getPreferences: vi.fn(async () => Promise.reject(Object.assign(new Error("no"), { status: 401 }))) }), fakeOps());
    await waitUntil(() => expect(auth.getByRole("link", { name: "Log in" })).toBeTruthy());
    cleanup();
    const getPreferences = vi.fn().mockRejectedValueOnce(new Error("Failed to fetch")).mockResolvedValue({});
    const offline = mountSettings("", fakeServices({ getPreferences }), fakeOps());
    await waitUntil(() => expect(offline.getByRole("alert").textContent).toContain("Could not load your settings."));
    fireEvent.click(offline.getByRole("button", { name: "Try again" }));
    await waitUntil(() => expect(offline.queryByRole("alert")).toBeNull());
  });

  it("under the windows profile shows the stored user and gives up slow parts, then merges them when they arrive", async () => {
    let answerBubbles: (value: unknown) => void = () => {};
    const getWidgetSettings = vi.fn().mockImplementationOnce(() => new Promise((resolve) => (answerBubbles = resolve))).mockResolvedValue({
      bubbles: [{ id: "b1", bubbleType: "TODO", enabled: true }],
    });
    let answerMe: (value: unknown) => void = () => {};
    const services = fakeServices({
      readProfile: vi.fn(async () => STARTUP_PROFILES.windows),
      getMe: vi.fn(() => new Promise<any>((resolve) => (answerMe = resolve))),
      getWidgetSettings,
    });
    const view = mountSettings("#account", services, fakeOps());
    await waitUntil(() => expect((view.getByRole("textbox", { name: "Name" }) as HTMLInputElement).value).toBe("Stored User"));
    fireEvent.click(view.getByRole("tab", { name: "Desktop app" }));
    await waitUntil(() => expect(view.getByRole("switch", { name: "To-do" })).toBeTruthy());
    expect(getWidgetSettings).toHaveBeenCalledTimes(2);
    answerBubbles({ bubbles: [] });
    answerMe({ id: "user-1", name: "Fresh User" });
    fireEvent.click(view.getByRole("tab", { name: "Account" }));
    await waitUntil(() => expect((view.getByRole("textbox", { name: "Name" }) as HTMLInputElement).value).toBe("Fresh User"));
  });
});

// Each message stands under the control that said it, as a block of the flow inside that control's
// row or group, never at one place of the page for all of them.
describe("where a message shows", () => {
  type View = ReturnType<typeof mountSettings>;
  const oneFolder = () => fakeServices({ listFolders: vi.fn(async () => ready({ folders: [{ localFolderId: "f1", name: "Docs", path: "/d", syncEnabled: true }] })) });
  it.each<[string, string, () => ReturnType<typeof fakeServices>, (view: View) => Promise<void>, string, string]>([
    ["a folder row's scan", "#desktop", oneFolder, async (view) => {
      const row = await waitUntil(() => view.getByText("Docs").closest("[data-folder]") as HTMLElement);
      fireEvent.click(within(row).getByRole("button", { name: "Scan" }));
    }, "Detected 3 folder changes", '[data-folder="f1"]'],
    ["a folder row's progress", "#desktop", oneFolder, async (view) => {
      const row = await waitUntil(() => view.getByText("Docs").closest("[data-folder]") as HTMLElement);
      fireEvent.click(within(row).getByRole("button", { name: "Progress" }));
    }, "Indexed 5/10, 1 awaiting sync", '[data-folder="f1"]'],
    ["the folder list's select", "#desktop", fakeServices, async (view) => {
      fireEvent.click(await waitUntil(() => enabled(view.getByRole("button", { name: "Select folder" }))));
    }, "Detected 3 folder changes / Folder watching is on / synced 0", ".settings-footer"],
    ["a device row's backup", "#desktop", fakeServices, async (view) => {
      fireEvent.click(await waitUntil(() => view.getByRole("button", { name: "Backup" })));
    }, "Backup created, teroa-1.sqlite", '[data-device-row="backup"]'],
    ["a bubble's switch", "#desktop", () => fakeServices({ getWidgetSettings: vi.fn(async () => ({ bubbles: [{ id: "1", bubbleType: "MEMO", enabled: false }] })) }), async (view) => {
      fireEvent.click(await waitUntil(() => enabled(view.getByRole("switch", { name: "Memo" }))));
    }, "Bubble display settings saved", "li.settings-row"],
    ["a notification switch", "#notifications", fakeServices, async (view) => {
      fireEvent.click(await waitUntil(() => enabled(view.getAllByRole("switch")[1])));
    }, "Notification settings saved", "li.settings-row"],
    ["the account's name", "#account", fakeServices, async (view) => {
      const name = await waitUntil(() => enabled(view.getByRole("textbox", { name: "Name" })));
      fireEvent.input(name, { target: { value: "New Name" } });
      fireEvent.click(view.getByRole("button", { name: "Save" }));
    }, "Profile saved", "form .settings-actions"],
    ["the calendar connection", "#integrations", fakeServices, async (view) => {
      fireEvent.click(await waitUntil(() => enabled(view.getByRole("button", { name: "Connect" }))));
    }, "Google Calendar connected", ".settings-row"],
  ])("%s says it beside that control", async (_name, hash, services, act, text, place) => {
    const view = mountSettings(hash, services(), fakeOps());
    await act(view);
    await waitForStatus(view, text);
    const shown = shownStatus(view)!;
    expect(shown.closest(place)).not.toBeNull();
    // Nothing of the tab's foot: the message is not where every other one would be.
    expect(shown.getAttribute("data-status-for")).not.toBe("panel");
  });
});

describe("the desktop tab", () => {
  it("shows only the downloads outside the shell", async () => {
    const view = mountSettings("#desktop", fakeServices(), fakeOps({ inShell: () => false }));
    const downloads = await waitUntil(() => view.getByRole("group", { name: "Download the desktop app" }));
    await waitUntil(() =>
      expect(within(downloads).getByRole("link", { name: "Download for Windows" }).getAttribute("href")).toBe("/downloads/windows/Teroa-Windows-0.2.0.exe"),
    );
    expect(within(downloads).getByRole("link", { name: "Download for macOS" }).getAttribute("href")).toBe("/downloads/macos/Teroa-macOS-0.1.5-arm64.dmg");
    expect(view.queryByRole("combobox")).toBeNull();
    expect(view.getByText(/manages bubbles, local folder sync, and backups/)).toBeTruthy();
  });

  it("offers the monitors and saves the preferred one, the primary choice as \"primary\"", async () => {
    const ops = fakeOps();
    const view = mountSettings("#desktop", fakeServices(), ops);
    const select = (await waitUntil(() => {
      const found = view.getByRole("combobox", { name: "App display monitor" }) as HTMLSelectElement;
      expect(found.disabled).toBe(false);
      return found;
    })) as HTMLSelectElement;
    expect([...select.options].map((option) => option.textContent)).toEqual([
      "Primary monitor",
      "DP-1 \u00b7 Primary - 1920x1080 @ 0,0",
      "Monitor 2 - 1280x1024 @ 1920,0",
    ]);
    expect(select.value).toBe("m1");
    fireEvent.change(select, { target: { value: "primary" } });
    await waitForStatus(view, "App display monitor saved");
    expect(ops.setPreferredAppMonitor).toHaveBeenCalledWith("primary");
    (ops.setPreferredAppMonitor as any).mockRejectedValueOnce(new Error("no"));
    fireEvent.change(select, { target: { value: "m2" } });
    await waitForStatus(view, "Could not save the app display monitor");
  });

  it("opens and closes bubble windows by the service's answer: minimized closes, ghost and translucent modes", async () => {
    const bubbles = [
      { id: "1", bubbleType: "TODO", enabled: false, minimized: true },
      { id: "2", bubbleType: "MEMO", enabled: false, ghostMode: true },
      { id: "3", bubbleType: "TIMER", enabled: false, opacity: 0.9 },
      { id: "4", bubbleType: "BAR", enabled: true },
    ];
    // The service keeps its own three bubbles and answers with all of them.
    const stored = bubbles.slice(0, 3).map((bubble) => ({ ...bubble }));
    const ops = fakeOps({
      updateWidgetSettings: vi.fn(async (input: any) => {
        Object.assign(stored.find((bubble) => bubble.bubbleType === input.bubbles[0].bubbleType)!, input.bubbles[0]);
        return { bubbles: stored.map((bubble) => ({ ...bubble })) };
      }),
    });
    const view = mountSettings("#desktop", fakeServices({ getWidgetSettings: vi.fn(async () => ({ bubbles })) }), ops);
    const toggle = async (name: string) => {
      const control = await waitUntil(() => view.getByRole("switch", { name }));
      fireEvent.click(control);
    };
    await toggle("To-do");
    await waitUntil(() => expect(ops.closeWidgetWindow).toHaveBeenCalledWith({ bubbleType: "todo", windowId: "todo" }));
    expect(ops.updateWidgetSettings).toHaveBeenCalledWith({ bubbles: [{ bubbleType: "TODO", enabled: true, id: "1" }] });
    await toggle("Memo");
    await waitUntil(() =>
      expect(ops.openWidgetWindow).toHaveBeenCalledWith({ bubbleType: "memo", mode: "GHOST", selectedRoomId: "room-1", windowId: "memo" }),
    );
    await toggle("Timer");
    await waitUntil(() => expect(ops.openWidgetWindow).toHaveBeenLastCalledWith(expect.objectContaining({ bubbleType: "timer", mode: "TRANSLUCENT" })));
    // The page's own bubble of a type the service does not know stays after the answer.
    expect(view.getByRole("switch", { name: "BAR" })).toBeTruthy();
    (ops.updateWidgetSettings as any).mockRejectedValueOnce(new Error("down"));
    await toggle("Memo");
    await waitForStatus(view, "Could not save bubble display settings");
    expect(view.getByRole("switch", { name: "Memo" }).getAttribute("aria-checked")).toBe("false");
  });

  it("selecting a folder with the consent off turns it on at the service and tells the sync loop", async () => {
    const loops = fakeLoops();
    const ops = fakeOps({}, loops);
    const view = mountSettings("#desktop", fakeServices(), ops);
    fireEvent.click(await waitUntil(() => enabled(view.getByRole("button", { name: "Select folder" }))));
    await waitForStatus(view, "Detected 3 folder changes / Folder watching is on / synced 0");
    expect(ops.selectFolder).toHaveBeenCalledWith({ consentGranted: true });
    expect(ops.updatePrivacyConsents).toHaveBeenCalledWith({ localFolderEnabled: true });
    expect(loops.notifyManagedFolderConsentChanged).toHaveBeenCalledWith(true);
    expect(ops.scanFolder).toHaveBeenCalledWith({ consentGranted: true, localFolderId: "f-new" });
    expect(loops.syncPersonalLocalFileEventsToServer).toHaveBeenCalledWith({ consentGranted: true, limit: 20, localFolderId: "f-new" });
    expect(ops.watchAllManagedFolders).toHaveBeenCalled();
    const row = view.container.querySelector('[data-folder="f-new"]') as HTMLElement;
    await waitUntil(() => expect(row.textContent).toContain("/home/u/Docs \u00b7 Indexed 50%, 1 pending"));
  });

  it.each([
    ["fails", () => Promise.reject(new Error("down"))],
    ["answers the consent off", () => Promise.resolve(consents(false, false))],
  ])("selecting a folder sends nothing to the service when saving the consent %s", async (_name, answer) => {
    const loops = fakeLoops();
    const ops = fakeOps({}, loops);
    (ops.updatePrivacyConsents as any).mockImplementationOnce(answer);
    const view = mountSettings("#desktop", fakeServices(), ops);
    fireEvent.click(await waitUntil(() => enabled(view.getByRole("button", { name: "Select folder" }))));
    await waitForStatus(view, "The managed-folder consent could not be saved, so this folder is not synced yet.");
    expect(ops.selectFolder).toHaveBeenCalled();
    expect(loops.syncPersonalLocalFileEventsToServer).not.toHaveBeenCalled();
    expect(loops.notifyManagedFolderConsentChanged).not.toHaveBeenCalled();
    expect(view.container.querySelector('[data-folder="f-new"]')).not.toBeNull();
  });

  it("asks nothing of the shell when the footer's scan or watch has no folder", async () => {
    const ops = fakeOps();
    const view = mountSettings("#desktop", fakeServices(), ops);
    fireEvent.click(await waitUntil(() => enabled(view.getAllByRole("button", { name: "Scan" }).at(-1)!)));
    await waitForStatus(view, "Select a personal folder first");
    fireEvent.click(view.getByRole("button", { name: "Watch" }));
    await waitForStatus(view, "Select a personal folder first");
    expect(ops.scanFolder).not.toHaveBeenCalled();
    expect(ops.watchFolder).not.toHaveBeenCalled();
  });

  it.each([
    [null, false, "Folder disconnected. Uploaded files remain on the resource board; only local watching and indexing stopped.", 0],
    [null, true, "Folder disconnected, but the folder path is unknown so server files were not deleted.", 0],
    ["/home/u/Docs", true, "Folder disconnected and 2 uploaded files from this folder were deleted from the server.", 1],
  ])("disconnects a folder with path %s and delete box %s", async (path, tick, message, deletions) => {
    const loops = fakeLoops();
    const ops = fakeOps({}, loops);
    const folders = ready({ folders: [{ localFolderId: "f1", name: "Docs", path, syncEnabled: true }] });
    const view = mountSettings("#desktop", fakeServices({ listFolders: vi.fn(async () => folders) }), ops);
    fireEvent.click(await waitUntil(() => view.getByRole("button", { name: "Disconnect" })));
    const panel = view.getByRole("group", { name: "Docs Disconnect" });
    const box = within(panel).getByRole("checkbox") as HTMLInputElement;
    expect(box.checked).toBe(false);
    if (tick) fireEvent.click(box);
    fireEvent.click(within(panel).getByRole("button", { name: "Confirm disconnect" }));
    await waitForStatus(view, message);
    expect(view.container.querySelector('[data-folder="f1"]')).toBeNull();
    expect(loops.deletePersonalFolderResourcesOnServer).toHaveBeenCalledTimes(deletions);
    if (deletions) expect(loops.deletePersonalFolderResourcesOnServer).toHaveBeenCalledWith({ folderPath: "/home/u/Docs" });
  });

  it("keeps the folder when the shell refuses to remove it", async () => {
    const ops = fakeOps({ removeFolder: vi.fn(async () => ({ status: "failed", commandName: "remove_managed_folder", environment: "tauri", message: "busy", reason: "tauri_command_failed" }) as any) });
    const folders = ready({ folders: [{ localFolderId: "f1", name: "Docs", path: "/d", syncEnabled: true }] });
    const view = mountSettings("#desktop", fakeServices({ listFolders: vi.fn(async () => folders) }), ops);
    fireEvent.click(await waitUntil(() => view.getByRole("button", { name: "Disconnect" })));
    fireEvent.click(view.getByRole("button", { name: "Confirm disconnect" }));
    await waitForStatus(view, "busy");
    expect(view.container.querySelector('[data-folder="f1"]')).not.toBeNull();
  });

  it("turns a folder's sync off and on, then shows its progress", async () => {
    const ops = fakeOps();
    const folders = ready({ folders: [{ localFolderId: "f1", name: "Docs", path: "/d", syncEnabled: true }] });
    const view = mountSettings("#desktop", fakeServices({ listFolders: vi.fn(async () => folders) }), ops);
    const control = await waitUntil(() => view.getByRole("switch", { name: "Docs Turn off sync" }));
    fireEvent.click(control);
    await waitForStatus(view, "Indexed 5/10, 1 awaiting sync");
    expect(ops.setFolderSync).toHaveBeenCalledWith({ consentGranted: false, enabled: false, localFolderId: "f1" });
    expect(view.getByRole("switch", { name: "Docs Turn on sync" }).getAttribute("aria-checked")).toBe("false");
  });

  it("enables the restore once a backup is made and queues the restore for the next start", async () => {
    const ops = fakeOps();
    const view = mountSettings("#desktop", fakeServices(), ops);
    const restore = await waitUntil(() => view.getByRole("button", { name: "Restore" }));
    await waitUntil(() => expect(view.getByText("No stored backups")).toBeTruthy());
    expect((restore as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(view.getByRole("button", { name: "Backup" }));
    await waitForStatus(view, "Backup created, teroa-1.sqlite");
    expect(view.getByText("Latest backup teroa-1.sqlite")).toBeTruthy();
    expect((view.getByRole("button", { name: "Restore" }) as HTMLButtonElement).disabled).toBe(false);
    fireEvent.click(view.getByRole("button", { name: "Restore" }));
    await waitForStatus(view, "Backup restore queued. Restart the app to apply it");
    expect(ops.restore).toHaveBeenCalledWith("b-1");
  });

  it("lists the stored backups on entry and checks the database", async () => {
    const ops = fakeOps({
      listBackups: vi.fn(async () => ready({ backups: [{ backupId: "b9", fileName: "newest.sqlite" }, { backupId: "b8", fileName: "old.sqlite" }], latestBackupId: "b9" })),
      checkIntegrity: vi.fn(async () => ready({ databaseSizeBytes: 1048576, walSizeBytes: 1024, pageCount: 10, freelistCount: 2, journalMode: "wal", quickCheck: "bad page", recoveryRequired: true })),
    });
    const view = mountSettings("#desktop", fakeServices(), ops);
    await waitUntil(() => expect(view.getByText("2 stored, latest newest.sqlite")).toBeTruthy());
    fireEvent.click(view.getAllByRole("button", { name: "Check" })[0]);
    await waitForStatus(view, "Local cache needs recovery \u00b7 bad page \u00b7 DB 1MB \u00b7 WAL 1KB \u00b7 10 pages \u00b7 free 2 \u00b7 wal");
    expect(shownStatus(view)!.className).toContain("is-warning");
  });

  it("checks the sync queue and warns when analyses failed", async () => {
    const ops = fakeOps({ analysisStatus: vi.fn(async () => ready({ pendingCount: 1, failedCount: 2, retryableFailedCount: 1, syncedCount: 3, latestErrorMessage: "timeout" })) });
    const view = mountSettings("#desktop", fakeServices(), ops);
    const buttons = await waitUntil(() => view.getAllByRole("button", { name: "Check" }));
    fireEvent.click(buttons[1]);
    await waitForStatus(view, "synced 0 / analysis pending 1 / failed 2 / retryable 1 / synced 3 / latest error: timeout");
    expect(shownStatus(view)!.className).toContain("is-warning");
  });

  it("keeps the sync queue's count parts in their English words on the Korean page, the shell's error text as it came", async () => {
    chooseLocaleForPage("ko");
    const ops = fakeOps({ analysisStatus: vi.fn(async () => ready({ pendingCount: 1, failedCount: 0, retryableFailedCount: 0, syncedCount: 3, latestErrorMessage: "timeout" })) });
    const view = mountSettings("#desktop", fakeServices(), ops);
    const buttons = await waitUntil(() => view.getAllByRole("button", { name: "확인" }));
    fireEvent.click(buttons.at(-1)!);
    await waitForStatus(view, "synced 0 / analysis pending 1 / failed 0 / retryable 0 / synced 3 / latest error: timeout");
  });
});

describe("the privacy tab", () => {
  it("outside the shell disables both consents with the desktop-only note and shows no activity panel", async () => {
    const view = mountSettings("#privacy", fakeServices(), fakeOps({ inShell: () => false }));
    await waitUntil(() => expect(view.getAllByText("Turn this on or off in the desktop app")).toHaveLength(2));
    for (const control of view.getAllByRole("switch")) expect((control as HTMLButtonElement).disabled).toBe(true);
    expect(view.queryByRole("region", { name: "Active app detection settings" })).toBeNull();
  });

  it("switching the folder consent on watches every folder and starts the folder loop; the activity consent off stops capture", async () => {
    const loops = fakeLoops();
    const ops = fakeOps({ updatePrivacyConsents: vi.fn(async (patch: any) => ({ ...consents(false, true), ...patch })) }, loops);
    const view = mountSettings("#privacy", fakeServices({ getPrivacyConsents: vi.fn(async () => consents(false, true)) }), ops);
    const folder = await waitUntil(() => enabled(view.getByRole("switch", { name: "Personal folder sync" })));
    fireEvent.click(folder);
    expect(statusText(view)).toBe("Device permission settings saved");
    await waitUntil(() => expect(loops.notifyManagedFolderConsentChanged).toHaveBeenCalledWith(true));
    expect(ops.updatePrivacyConsents).toHaveBeenCalledWith({ localFolderEnabled: true });
    expect(ops.watchAllManagedFolders).toHaveBeenCalled();
    fireEvent.click(view.getByRole("switch", { name: "Active app & window title" }));
    await waitUntil(() => expect(loops.notifyActivityConsentChanged).toHaveBeenCalledWith(false));
    expect(ops.updatePrivacyConsents).toHaveBeenLastCalledWith({ activityDetectionEnabled: false });
  });

  it("says a consent's message under that consent's switch, and another tab starts without it", async () => {
    const ops = fakeOps({ updatePrivacyConsents: vi.fn(async (patch: any) => ({ ...consents(false, true), ...patch })) });
    const view = mountSettings("#privacy", fakeServices({ getPrivacyConsents: vi.fn(async () => consents(false, true)) }), ops);
    fireEvent.click(await waitUntil(() => enabled(view.getByRole("switch", { name: "Personal folder sync" }))));
    expect(statusText(view)).toBe("Device permission settings saved");
    expect(shownStatus(view)!.closest("[data-consent]")?.getAttribute("data-consent")).toBe("localFolderEnabled");
    fireEvent.click(view.getByRole("tab", { name: "Account" }));
    await waitUntil(() => expect(statusText(view)).toBe(""));
    expect(shownStatus(view)).toBeNull();
  });

  it("keeps a flipped consent when the service refuses it", async () => {
    const ops = fakeOps({ updatePrivacyConsents: vi.fn(async () => Promise.reject(new Error("down"))) });
    const view = mountSettings("#privacy", fakeServices(), ops);
    const control = await waitUntil(() => enabled(view.getByRole("switch", { name: "Active app & window title" })));
    fireEvent.click(control);
    await waitForStatus(view, "Could not save device permission settings");
    expect(control.getAttribute("aria-checked")).toBe("true");
    expect(ops.loops().notifyActivityConsentChanged).not.toHaveBeenCalled();
  });
});

describe("the activity panel", () => {
  const today = [
    { id: "old", appName: "Editor", windowTitle: "plan.md", createdAt: "2026-03-02T10:00:00.000Z", startedAt: "2026-03-02T09:55:00.000Z", endedAt: "2026-03-02T10:00:00.000Z" },
    { id: "new", appName: "Editor", windowTitle: "plan.md", createdAt: "2026-03-02T10:10:00.000Z", startedAt: "2026-03-02T10:00:00.000Z", endedAt: "2026-03-02T10:10:00.000Z" },
    { id: "other", appName: "Browser", windowTitle: "", roomId: "alpha-123", createdAt: "2026-03-02T09:00:00.000Z", durationSeconds: 120 },
  ];

  it("lists groups newest first with their badges, time and room chips", async () => {
    const view = mountSettings("#privacy", fakeServices({ todayActivities: vi.fn(async () => today), getPrivacyConsents: vi.fn(async () => consents(false, true)) }), fakeOps());
    const rows = await waitUntil(() => {
      const found = view.container.querySelectorAll("[data-activity-group]");
      expect(found).toHaveLength(2);
      return [...found] as HTMLElement[];
    });
    expect(rows.map((row) => row.getAttribute("data-activity-group"))).toEqual(["new", "other"]);
    expect(rows[0].textContent).toContain("Aggregating");
    expect(rows[0].textContent).toContain("15 min");
    expect(rows[1].textContent).toContain("Candidate created");
    expect(rows[1].textContent).toContain("Project room: alpha");
    expect(rows[1].textContent).toContain("No window title");
    expect(view.getByText("2 apps")).toBeTruthy();
    expect(view.getByRole("progressbar", { name: "Today's activity aggregation" }).getAttribute("aria-valuenow")).toBe("38");
    expect(view.getByText("Auto recorded")).toBeTruthy();
    expect(view.getByText("Last record: Editor, plan.md")).toBeTruthy();
  });

  it("deletes every log of a group, not only its newest", async () => {
    const ops = fakeOps();
    const view = mountSettings("#privacy", fakeServices({ todayActivities: vi.fn(async () => today) }), ops);
    fireEvent.click(await waitUntil(() => view.getByRole("button", { name: "Delete the Editor activity record" })));
    await waitForStatus(view, "Activity record deleted");
    expect((ops.deleteActivity as any).mock.calls.map(([id]: [string]) => id).sort()).toEqual(["new", "old"]);
    expect(view.container.querySelectorAll("[data-activity-group]")).toHaveLength(1);
  });

  it("reloads today's list when a deletion fails", async () => {
    const ops = fakeOps({
      deleteActivity: vi.fn(async (id: string) => (id === "old" ? Promise.reject(new Error("gone")) : null)),
      todayActivities: vi.fn(async () => today.filter((log) => log.id !== "new")),
    });
    const view = mountSettings("#privacy", fakeServices({ todayActivities: vi.fn(async () => today) }), ops);
    fireEvent.click(await waitUntil(() => view.getByRole("button", { name: "Delete the Editor activity record" })));
    await waitForStatus(view, "Could not delete the activity record");
    await waitUntil(() => expect(view.container.querySelector('[data-activity-group="old"]')).not.toBeNull());
  });

  it("records the current activity and follows records the capture loop announces", async () => {
    const loops = fakeLoops({
      recordCurrentActivityContext: vi.fn(async () => ready({ todayActivities: [today[2]], appName: "Browser", windowTitle: "" })),
    });
    const ops = fakeOps({}, loops);
    const view = mountSettings("#privacy", fakeServices({ getPrivacyConsents: vi.fn(async () => consents(false, true)) }), ops);
    await waitUntil(() => expect(view.queryAllByText("Consented")).toHaveLength(2));
    fireEvent.click(view.getByRole("button", { name: "Record current activity" }));
    await waitForStatus(view, "Activity detected, Browser, If the window title is empty, check macOS Accessibility permission");
    expect(loops.recordCurrentActivityContext).toHaveBeenCalledWith({ consentGranted: true, recordMode: "incremental", roomId: "room-1" });
    expect(view.container.querySelectorAll("[data-activity-group]")).toHaveLength(1);
    window.dispatchEvent(new CustomEvent(LOCAL_ACTIVITY_RECORDED_EVENT, { detail: { todayActivities: today } }));
    await waitUntil(() => expect(view.container.querySelectorAll("[data-activity-group]")).toHaveLength(2));
    fireEvent.click(view.getByRole("button", { name: "Refresh" }));
    await waitForStatus(view, "Loaded 0 activities today");
  });
});

function enabled<T extends HTMLElement>(element: T): T {
  expect((element as unknown as HTMLButtonElement).disabled).toBe(false);
  return element;
}
