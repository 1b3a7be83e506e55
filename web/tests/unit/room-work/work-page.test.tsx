import { describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, within } from "@testing-library/preact";
import { firstLoadLimitMs } from "@/app-pages/page-load-limit";
import { RoomWorkPage, roomIdOfWorkAddress } from "@/app-pages/rooms/RoomWorkPage";
import type { WorkServices } from "@/app-pages/rooms/work/work-services";
import { I18nProvider, chooseLocaleForPage } from "@/i18n/i18n-provider";
import { fakeShellPerTest, installFakeShell, type FakeShell } from "../shell-fixture";

let shell: FakeShell | undefined;

fakeShellPerTest({
  restoreStubs: true,
  before: () => chooseLocaleForPage("en"),
  after: () => {
    shell = undefined;
    vi.useRealTimers();
  },
});

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((done, fail) => {
    resolve = done;
    reject = fail;
  });
  return { promise, resolve, reject };
}

function memoryStore() {
  const values = new Map<string, string>();
  return { getItem: (key: string) => values.get(key) ?? null, setItem: (key: string, value: string) => void values.set(key, value) };
}

function fakeServices(overrides: Partial<WorkServices> = {}): WorkServices {
  return {
    inShell: true,
    firstLoadLimitMs: vi.fn(async () => null),
    storedUser: vi.fn(() => null),
    cachedRoom: vi.fn(async () => null),
    getMe: vi.fn(async () => ({ id: "u1", name: "Mina Park", teroaId: "mina" })),
    getRoom: vi.fn(async (id: string) => ({ id, name: "Harbour renovation", clientName: "Harbour Co", status: "ACTIVE" })),
    getBoard: vi.fn(async () => ({
      tasks: [
        { id: "t1", title: "Collect the floor plans", status: "TODO", wbsItemId: "w-i1" },
        { id: "t2", title: "Wait for the permit", status: "BLOCKED", assigneeUserId: "u2" },
      ],
      wbsItems: [
        { id: "w-g1", parentId: null, title: "Survey", status: "TODO", orderNo: 1 },
        { id: "w-i1", parentId: "w-g1", title: "Measure the site", status: "TODO", orderNo: 1 },
        { id: "w-i2", parentId: "w-g1", title: "Photograph the site", status: "TODO", orderNo: 2 },
        { id: "w-g2", parentId: null, title: "Design", status: "TODO", orderNo: 2 },
      ],
    })),
    listMembers: vi.fn(async () => [
      { userId: "u1", name: "old name", role: "PROJECT_LEADER", status: "ACTIVE" },
      { userId: "u2", name: "Jun Lee", role: "MEMBER", status: "ACTIVE" },
      { userId: "u3", name: "Gone Member", role: "MEMBER", status: "LEFT" },
    ]),
    createTask: vi.fn(async (_room, body) => ({ id: "t9", ...body })),
    updateTask: vi.fn(async (id, body) => ({ id, ...body })),
    createWbsItem: vi.fn(async (_room, body) => ({ id: "w-new", status: "TODO", ...body })),
    reorderWbs: vi.fn(async () => null),
    updateWbsItem: vi.fn(async () => null),
    removeWbsItem: vi.fn(async () => null),
    listSchedules: vi.fn(async () => []),
    createSchedule: vi.fn(async (body) => ({ id: "s-new", ...body })),
    updateSchedule: vi.fn(async (id, body) => ({ id, ...body })),
    removeSchedule: vi.fn(async () => null),
    googleConnected: vi.fn(async () => true),
    pushUnsynced: vi.fn(async () => []),
    listCandidates: vi.fn(async () => []),
    reviewCandidate: vi.fn(async () => null),
    updateRoom: vi.fn(async () => null),
    updatePayment: vi.fn(async () => null),
    closeRoom: vi.fn(async () => null),
    listInvitations: vi.fn(async () => []),
    invite: vi.fn(async () => null),
    cancelInvitation: vi.fn(async () => null),
    searchByTeroaId: vi.fn(async () => null),
    listFriends: vi.fn(async () => []),
    updateMemberRole: vi.fn(async () => null),
    removeMember: vi.fn(async () => null),
    setActiveRoom: vi.fn(),
    navigate: vi.fn(),
    sessionStore: memoryStore(),
    ...overrides,
  };
}

const mount = (services: WorkServices, search = "?roomId=room-1") =>
  render(
    <I18nProvider>
      <RoomWorkPage services={services} search={search} path="/app/project-room-work" />
    </I18nProvider>,
  );

const column = (view: ReturnType<typeof mount>, name: RegExp) => view.getByRole("region", { name });

describe("the work page's room", () => {
  it.each([
    ["?roomId=r%201", "/app/project-room-work", "r 1"],
    ["", "/app/project-rooms/r%202/work", "r 2"],
    ["", "/app/project-room-work", null],
  ])("%s %s names %j", (search, path, expected) => {
    expect(roomIdOfWorkAddress(search, path)).toBe(expected);
  });

  it("makes the room the active one and completes the user's own member entry", async () => {
    const services = fakeServices();
    const view = mount(services);
    await view.findByRole("heading", { name: "Harbour renovation" });
    expect(services.setActiveRoom).toHaveBeenCalledWith("room-1", "Harbour renovation");
    fireEvent.click(view.getByRole("button", { name: "Settings and members" }));
    expect(await view.findByText(/Mina Park/)).toBeTruthy();
    expect(view.queryByText(/old name/)).toBeNull();
  });

  it("shows the sign-in prompt on a 401 and the message with a reload otherwise", async () => {
    const signedOut = mount(fakeServices({ getRoom: vi.fn(async () => Promise.reject(Object.assign(new Error("no"), { status: 401 }))) }));
    expect(await signedOut.findByText("Sign in to see this project room.")).toBeTruthy();
    cleanup();
    const getRoom = vi.fn(async () => Promise.reject(new TypeError("Failed to fetch")));
    const offline = mount(fakeServices({ getRoom }));
    expect((await offline.findByRole("alert")).textContent).toContain("The project room couldn't be loaded.");
    getRoom.mockResolvedValueOnce({ id: "room-1", name: "Harbour renovation" } as never);
    fireEvent.click(offline.getByRole("button", { name: "Reload" }));
    expect(await offline.findByRole("heading", { name: "Harbour renovation" })).toBeTruthy();
  });
});

describe("the first load inside the shell on Windows", () => {
  const windowsShell = () => {
    shell = installFakeShell();
    vi.spyOn(navigator, "userAgent", "get").mockReturnValue("Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/605.1.15");
  };
  const heading = (view: ReturnType<typeof mount>) => view.queryByRole("heading", { level: 1 })?.textContent ?? null;
  // The limit counts from the moment the page asks, which is once it has mounted: the clock is
  // moved on until `asked` holds, and then to `ms` after the call `calledAt` gives the time of.
  const untilAsked = async (asked: () => boolean) => {
    for (let step = 0; !asked() && step < 1000; step += 1) await vi.advanceTimersByTimeAsync(1);
    expect(asked()).toBe(true);
  };
  const askedAt = (fake: unknown) => (fake as { askedAt: number }).askedAt;
  const timed = <A extends unknown[], T>(answer: (...args: A) => Promise<T>) => {
    const fake = vi.fn((...args: A) => {
      (fake as unknown as { askedAt: number }).askedAt = Date.now();
      return answer(...args);
    });
    return fake;
  };
  const toAfterAsked = (fake: unknown, ms: number) => vi.advanceTimersByTimeAsync(askedAt(fake) + ms - Date.now());

  it("waits 650 ms for the user and the room, shows the stored user and the cached room, then the late answers", async () => {
    windowsShell();
    // The profile is read once per page, through the shell's framework loaded on first use: done
    // before the clock is stopped, as the frame has done it by the time a page loads.
    expect(await firstLoadLimitMs()).toBe(650);
    vi.useFakeTimers();
    const me = deferred<{ id: string; name: string; teroaId: string }>();
    const room = deferred<{ id: string; name: string; status: string }>();
    const services = fakeServices({
      // The start-up profile's own limit, as the page reads it.
      firstLoadLimitMs,
      getMe: timed(() => me.promise),
      getRoom: vi.fn(() => room.promise),
      storedUser: vi.fn(() => ({ id: "u1", name: "Stored Mina" })),
      cachedRoom: vi.fn(async (id: string) => ({ id, name: "Harbour (cached)" })),
    });
    const view = mount(services);
    await untilAsked(() => (services.getMe as ReturnType<typeof vi.fn>).mock.calls.length > 0);
    await toAfterAsked(services.getMe, 649);
    expect(view.getByRole("status").textContent).toBe("Loading");
    await vi.advanceTimersByTimeAsync(1);
    expect(heading(view)).toBe("Harbour (cached)");
    expect(services.cachedRoom).toHaveBeenCalledWith("room-1");
    expect(services.setActiveRoom).toHaveBeenLastCalledWith("room-1", "Harbour (cached)");
    fireEvent.click(view.getByRole("button", { name: "Settings and members" }));
    expect(view.getByText(/Stored Mina/)).toBeTruthy();

    await act(async () => {
      room.resolve({ id: "room-1", name: "Harbour renovation", status: "ACTIVE" });
      me.resolve({ id: "u1", name: "Mina Park", teroaId: "mina" });
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(heading(view)).toBe("Harbour renovation");
    expect(services.setActiveRoom).toHaveBeenLastCalledWith("room-1", "Harbour renovation");
    expect(view.getByText(/Mina Park/)).toBeTruthy();
    expect(view.queryByText(/Stored Mina/)).toBeNull();
  });

  it("turns to the sign-in prompt when the late user is refused", async () => {
    vi.useFakeTimers();
    const me = deferred<never>();
    const services = fakeServices({
      firstLoadLimitMs: vi.fn(async () => 650),
      getMe: vi.fn(() => me.promise),
      storedUser: vi.fn(() => ({ id: "u1", name: "Stored Mina" })),
    });
    const view = mount(services);
    await untilAsked(() => (services.getMe as ReturnType<typeof vi.fn>).mock.calls.length > 0);
    await vi.advanceTimersByTimeAsync(650);
    expect(heading(view)).toBe("Harbour renovation");
    await act(async () => {
      me.reject(Object.assign(new Error("Unauthorized"), { status: 401 }));
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(view.getByText("Sign in to see this project room.")).toBeTruthy();
  });

  it("waits on for a room that the shell's list doesn't hold", async () => {
    vi.useFakeTimers();
    const room = deferred<{ id: string; name: string }>();
    const services = fakeServices({ firstLoadLimitMs: vi.fn(async () => 650), getRoom: vi.fn(() => room.promise) });
    const view = mount(services);
    await vi.advanceTimersByTimeAsync(5000);
    expect(view.getByRole("status").textContent).toBe("Loading");
    await act(async () => {
      room.resolve({ id: "room-1", name: "Harbour renovation" });
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(heading(view)).toBe("Harbour renovation");
  });

  it("shows late candidate lists empty, then their answers", async () => {
    vi.useFakeTimers();
    const tasks = deferred<{ id: string; title: string }[]>();
    const services = fakeServices({
      firstLoadLimitMs: vi.fn(async () => 650),
      listCandidates: timed(async (_room: string, type: string) => (type === "TASK" ? tasks.promise : [])),
    });
    const view = mount(services);
    await untilAsked(() => heading(view) !== null);
    fireEvent.click(view.getByRole("button", { name: "AI candidates" }));
    await untilAsked(() => (services.listCandidates as ReturnType<typeof vi.fn>).mock.calls.length === 3);
    await toAfterAsked(services.listCandidates, 649);
    // The work-breakdown list answered in time, empty; the task list is still out.
    expect(view.getAllByText("Loading")).toHaveLength(1);
    expect(view.getAllByText("No candidates to review.")).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(view.getAllByText("No candidates to review.")).toHaveLength(2);
    await act(async () => {
      tasks.resolve([{ id: "c1", title: "Draft the estimate" }]);
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(view.getByRole("button", { name: "Approve Draft the estimate" })).toBeTruthy();
    expect(view.getAllByText("No candidates to review.")).toHaveLength(1);
  });
});

describe("the task board", () => {
  it("shows a blocked task under review and moves it with the new column's status", async () => {
    const services = fakeServices();
    const view = mount(services);
    await view.findByRole("heading", { name: "Harbour renovation" });
    const review = column(view, /Review or blocked/);
    const card = within(review).getByRole("button", { name: /Wait for the permit/ }).closest("li")!;
    fireEvent.change(within(card as HTMLElement).getByRole("combobox", { name: "Column" }), { target: { value: "done" } });
    await vi.waitFor(() => expect(services.updateTask).toHaveBeenCalledWith("t2", { status: "DONE" }));
    expect(within(column(view, /^Done/)).getByRole("button", { name: /Wait for the permit/ })).toBeTruthy();
  });

  it("keeps a refused move where it was dropped and says the server didn't take it", async () => {
    const services = fakeServices({ updateTask: vi.fn(async () => Promise.reject(new Error("down"))) });
    const view = mount(services);
    await view.findByRole("heading", { name: "Harbour renovation" });
    const card = within(column(view, /^To do/)).getByRole("button", { name: /Collect the floor plans/ }).closest("li")!;
    fireEvent.change(within(card as HTMLElement).getByRole("combobox", { name: "Column" }), { target: { value: "in-progress" } });
    expect(await view.findByText("The card moved, but the server didn't take the change.")).toBeTruthy();
    expect(within(column(view, /In progress/)).getByRole("button", { name: /Collect the floor plans/ })).toBeTruthy();
  });

  it("puts the previous assignee back when the change is refused; only active members are offered", async () => {
    const services = fakeServices({ updateTask: vi.fn(async () => Promise.reject(new Error("down"))) });
    const view = mount(services);
    await view.findByRole("heading", { name: "Harbour renovation" });
    const card = within(column(view, /Review or blocked/)).getByRole("button", { name: /Wait for the permit/ }).closest("li")! as HTMLElement;
    const assignee = within(card).getByRole("combobox", { name: "Assignee" }) as HTMLSelectElement;
    expect([...assignee.options].map((option) => option.textContent)).toEqual(["Unassigned", "Mina Park", "Jun Lee"]);
    fireEvent.change(assignee, { target: { value: "u1" } });
    expect(await view.findByText("The assignee couldn't be changed, so the previous one is back.")).toBeTruthy();
    expect((within(card).getByRole("combobox", { name: "Assignee" }) as HTMLSelectElement).value).toBe("u2");
    expect(services.updateTask).toHaveBeenCalledWith("t2", { assigneeUserId: "u1" });
  });

  it("creates a task in a column linked to the chosen WBS item, and lists that item's tasks with those below it", async () => {
    const services = fakeServices();
    const view = mount(services);
    await view.findByRole("heading", { name: "Harbour renovation" });
    fireEvent.change(view.getByRole("combobox", { name: "Show by WBS item" }), { target: { value: "w-g1" } });
    // The group shows the task linked to the item under it, and not the unlinked one.
    expect(view.getByRole("button", { name: /Collect the floor plans/ })).toBeTruthy();
    expect(view.queryByRole("button", { name: /Wait for the permit/ })).toBeNull();
    fireEvent.input(view.getByRole("textbox", { name: "New task in In progress" }), { target: { value: "Order samples" } });
    fireEvent.click(view.getByRole("button", { name: "Add a task to In progress" }));
    await vi.waitFor(() => expect(services.createTask).toHaveBeenCalledWith("room-1", { status: "IN_PROGRESS", title: "Order samples", wbsItemId: "w-g1" }));
    expect(await view.findByText("Task saved.")).toBeTruthy();
  });

  it("keeps a new task the server refused, with its notice", async () => {
    const services = fakeServices({ createTask: vi.fn(async () => Promise.reject(new Error("down"))) });
    const view = mount(services);
    await view.findByRole("heading", { name: "Harbour renovation" });
    fireEvent.input(view.getByRole("textbox", { name: "New task in To do" }), { target: { value: "Call the client" } });
    fireEvent.click(view.getByRole("button", { name: "Add a task to To do" }));
    expect(await view.findByText(/the server hasn't saved it yet/)).toBeTruthy();
    expect(within(column(view, /^To do/)).getByRole("button", { name: /Call the client/ })).toBeTruthy();
  });
});

describe("the work breakdown", () => {
  const openWbs = async (services: WorkServices) => {
    const view = mount(services);
    await view.findByRole("heading", { name: "Harbour renovation" });
    fireEvent.click(view.getByRole("button", { name: "WBS and schedule" }));
    await view.findByRole("list", { name: "Work breakdown" });
    return view;
  };

  it("refuses to delete a group that still has items", async () => {
    const services = fakeServices();
    const view = await openWbs(services);
    fireEvent.click(view.getByRole("button", { name: "Delete Survey" }));
    expect(await view.findByText(/A group that still has items can't be deleted/)).toBeTruthy();
    expect(services.removeWbsItem).not.toHaveBeenCalled();
  });

  it("moves an item up among its siblings and sends the new order; the first one can't move up", async () => {
    const services = fakeServices();
    const view = await openWbs(services);
    expect((view.getByRole("button", { name: "Move Measure the site up" }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(view.getByRole("button", { name: "Move Photograph the site up" }));
    await vi.waitFor(() =>
      expect(services.reorderWbs).toHaveBeenCalledWith("room-1", [
        { orderNo: 1, parentId: "w-g1", wbsItemId: "w-i2" },
        { orderNo: 2, parentId: "w-g1", wbsItemId: "w-i1" },
      ]),
    );
    const titles = within(view.getByRole("list", { name: "Work breakdown" }))
      .getAllByRole("textbox")
      .map((input) => (input as HTMLInputElement).value);
    expect(titles).toEqual(["Survey", "Photograph the site", "Measure the site", "Design"]);
  });

  it("restores the old order when the service refuses it", async () => {
    const services = fakeServices({ reorderWbs: vi.fn(async () => Promise.reject(new Error("down"))) });
    const view = await openWbs(services);
    fireEvent.click(view.getByRole("button", { name: "Move Design up" }));
    expect(await view.findByText("The server didn't take the new order, so the previous one is back.")).toBeTruthy();
    const titles = within(view.getByRole("list", { name: "Work breakdown" }))
      .getAllByRole("textbox")
      .map((input) => (input as HTMLInputElement).value);
    expect(titles[0]).toBe("Survey");
  });

  it("saves a period whose end is before its start as one day, creating the item's schedule", async () => {
    const services = fakeServices();
    const view = await openWbs(services);
    fireEvent.change(view.getByLabelText("Start of Measure the site"), { target: { value: "2026-03-10" } });
    await vi.waitFor(() => expect(services.createSchedule).toHaveBeenCalled());
    fireEvent.change(view.getByLabelText("End of Measure the site"), { target: { value: "2026-03-07" } });
    await vi.waitFor(() => expect(services.updateSchedule).toHaveBeenCalled());
    const [id, body] = (services.updateSchedule as ReturnType<typeof vi.fn>).mock.calls.at(-1)!;
    expect(id).toBe("s-new");
    expect(body).toEqual({ allDay: true, startsAt: new Date(2026, 2, 10).toISOString(), endsAt: new Date(2026, 2, 11).toISOString() });
    const created = (services.createSchedule as ReturnType<typeof vi.fn>).mock.calls[0][0];
    expect(created).toMatchObject({ allDay: true, roomId: "room-1", title: "Measure the site", wbsItemId: "w-i1" });
    expect(await view.findByText("Period saved.")).toBeTruthy();
  });

  it("keeps a one-day period's last day when its start moves earlier", async () => {
    const services = fakeServices({ listSchedules: vi.fn(async () => [{ id: "s1", wbsItemId: "w-i1", startsAt: new Date(2026, 2, 10).toISOString(), endsAt: new Date(2026, 2, 11).toISOString() }]) });
    const view = await openWbs(services);
    await vi.waitFor(() => expect((view.getByLabelText("Start of Measure the site") as HTMLInputElement).value).toBe("2026-03-10"));
    fireEvent.change(view.getByLabelText("Start of Measure the site"), { target: { value: "2026-03-09" } });
    await vi.waitFor(() => expect(services.updateSchedule).toHaveBeenCalled());
    expect((services.updateSchedule as ReturnType<typeof vi.fn>).mock.calls[0]).toEqual([
      "s1",
      { allDay: true, startsAt: new Date(2026, 2, 9).toISOString(), endsAt: new Date(2026, 2, 10, 23, 59, 59, 999).toISOString() },
    ]);
  });

  describe("the chart's drag handles", () => {
    // The items have no schedule and no creation time: each spans the 7 days from today.
    const today = () => {
      const now = new Date();
      return new Date(now.getFullYear(), now.getMonth(), now.getDate());
    };
    const day = (offset: number, ...time: number[]) => {
      const base = today();
      return new Date(base.getFullYear(), base.getMonth(), base.getDate() + offset, ...(time as [number?, number?, number?, number?]));
    };
    const saved = (services: WorkServices) => (services.createSchedule as ReturnType<typeof vi.fn>).mock.calls.map(([body]) => body);

    it("saves the period when an end is let go after a drag of whole days", async () => {
      const services = fakeServices();
      const view = await openWbs(services);
      const end = view.getByRole("slider", { name: "End of Measure the site on the chart" });
      // The weekly scale draws a day 18 px wide: 40 px is two days.
      fireEvent.pointerDown(end, { button: 0, clientX: 300 });
      fireEvent.pointerMove(window, { clientX: 340 });
      const shownDay = (offset: number) => new Intl.DateTimeFormat("en", { month: "short", day: "numeric" }).format(day(offset));
      expect(view.getByText(`${shownDay(0)} – ${shownDay(8)} · Measure the site`)).toBeTruthy();
      expect(services.createSchedule).not.toHaveBeenCalled();
      fireEvent.pointerUp(window, { clientX: 340 });
      await vi.waitFor(() => expect(services.createSchedule).toHaveBeenCalledTimes(1));
      expect(saved(services)[0]).toMatchObject({
        allDay: true,
        startsAt: day(0).toISOString(),
        endsAt: day(8, 23, 59, 59, 999).toISOString(),
        wbsItemId: "w-i1",
      });
      expect(await view.findByText("Period saved.")).toBeTruthy();
      expect(end.getAttribute("aria-valuetext")).toBe(shownDay(8));
    });

    it("moves an end with the arrow keys, a week with Shift, and saves once the key is let go", async () => {
      const services = fakeServices();
      const view = await openWbs(services);
      const start = view.getByRole("slider", { name: "Start of Photograph the site on the chart" });
      start.focus();
      fireEvent.keyDown(start, { key: "ArrowLeft" });
      fireEvent.keyDown(start, { key: "Escape" });
      fireEvent.keyUp(start, { key: "ArrowLeft" });
      fireEvent.keyDown(start, { key: "ArrowRight" });
      fireEvent.keyDown(start, { key: "ArrowRight" });
      expect(services.createSchedule).not.toHaveBeenCalled();
      fireEvent.keyUp(start, { key: "ArrowRight" });
      await vi.waitFor(() => expect(services.createSchedule).toHaveBeenCalledTimes(1));
      expect(saved(services)[0]).toMatchObject({ startsAt: day(2).toISOString(), endsAt: day(6, 23, 59, 59, 999).toISOString(), wbsItemId: "w-i2" });
      // A week on from the third day passes the end: one day long from the new start.
      fireEvent.keyDown(start, { key: "ArrowRight", shiftKey: true });
      fireEvent.keyUp(start, { key: "ArrowRight", shiftKey: true });
      await vi.waitFor(() => expect(services.updateSchedule).toHaveBeenCalledTimes(1));
      expect((services.updateSchedule as ReturnType<typeof vi.fn>).mock.calls[0]).toEqual([
        "s-new",
        { allDay: true, startsAt: day(9).toISOString(), endsAt: day(10).toISOString() },
      ]);
    });
  });

  it("adds a group at once with a local id, sends it, and keeps the form open for the next", async () => {
    let answer: (value: unknown) => void = () => {};
    const services = fakeServices({ createWbsItem: vi.fn(() => new Promise((resolve) => (answer = resolve))) as never });
    const view = await openWbs(services);
    fireEvent.click(view.getByRole("button", { name: "Add a group" }));
    fireEvent.input(view.getByRole("textbox", { name: "Group name" }), { target: { value: "Build" } });
    fireEvent.click(view.getByRole("button", { name: "Add" }));
    expect(await view.findByDisplayValue("Build")).toBeTruthy();
    expect(services.createWbsItem).toHaveBeenCalledWith("room-1", { orderNo: 3, parentId: null, title: "Build" });
    answer({ id: "w-g3", parentId: null, title: "Build", status: "TODO", orderNo: 3 });
    await vi.waitFor(() => expect(services.createSchedule).toHaveBeenCalledWith(expect.objectContaining({ wbsItemId: "w-g3" })));
    expect(view.getByRole("textbox", { name: "Group name" })).toBeTruthy();
  });

  it("asks for a name before adding", async () => {
    const services = fakeServices();
    const view = await openWbs(services);
    fireEvent.click(view.getByRole("button", { name: "Add a group" }));
    fireEvent.click(view.getByRole("button", { name: "Add" }));
    expect(await view.findByText("Enter a name.")).toBeTruthy();
    expect(services.createWbsItem).not.toHaveBeenCalled();
  });
});

describe("the room's Google Calendar push", () => {
  it("pushes once at load when the same room's page opens twice in one window session", async () => {
    const sessionStore = memoryStore();
    const services = fakeServices({ sessionStore });
    mount(services);
    await vi.waitFor(() => expect(services.pushUnsynced).toHaveBeenCalledTimes(1));
    cleanup();
    const again = mount(services);
    await again.findByRole("heading", { name: "Harbour renovation" });
    await vi.waitFor(() => expect(services.googleConnected).toHaveBeenCalledTimes(2));
    expect(services.pushUnsynced).toHaveBeenCalledTimes(1);
  });
});

describe("candidates and settings", () => {
  it("approves a candidate, takes it off the list and reads the board again", async () => {
    const services = fakeServices({
      listCandidates: vi.fn(async (_room, type) => (type === "TASK" ? [{ id: "c1", title: "Draft the estimate" }] : [])),
    });
    const view = mount(services);
    await view.findByRole("heading", { name: "Harbour renovation" });
    fireEvent.click(view.getByRole("button", { name: "AI candidates" }));
    fireEvent.click(await view.findByRole("button", { name: "Approve Draft the estimate" }));
    await vi.waitFor(() => expect(services.reviewCandidate).toHaveBeenCalledWith("c1", "APPROVE"));
    await vi.waitFor(() => expect(services.getBoard).toHaveBeenCalledTimes(2));
    expect(view.queryByText("Draft the estimate")).toBeNull();
  });

  it("checks the payment amount, and says when only friends can be invited", async () => {
    const services = fakeServices({
      searchByTeroaId: vi.fn(async () => ({ userId: "u7", name: "Stranger" })),
      invite: vi.fn(async () => Promise.reject(Object.assign(new Error("Forbidden"), { status: 403, code: "PROJECT_403_003" }))),
    });
    const view = mount(services);
    await view.findByRole("heading", { name: "Harbour renovation" });
    fireEvent.click(view.getByRole("button", { name: "Settings and members" }));
    fireEvent.input(await view.findByRole("textbox", { name: "Contract amount" }), { target: { value: "1,200,000" } });
    fireEvent.click(within(view.getByRole("form", { name: "Contract and payment" })).getByRole("button", { name: "Save" }));
    await vi.waitFor(() =>
      expect(services.updatePayment).toHaveBeenCalledWith("room-1", { contractAmount: 1200000, paidAt: null, paymentDueDate: null, paymentStatus: "NOT_RECORDED" }),
    );
    fireEvent.input(view.getByRole("textbox", { name: "Teroa ID of the person to invite" }), { target: { value: "@stranger" } });
    fireEvent.click(view.getByRole("button", { name: "Invite" }));
    expect(await view.findByText("Only friends can be invited.")).toBeTruthy();
    expect(services.invite).toHaveBeenCalledWith("room-1", "u7");
  });

  it("closes the room only on the second press and goes to the room list", async () => {
    const services = fakeServices();
    const view = mount(services);
    await view.findByRole("heading", { name: "Harbour renovation" });
    fireEvent.click(view.getByRole("button", { name: "Settings and members" }));
    const close = within(view.getByRole("region", { name: "Close the room" })).getByRole("button");
    fireEvent.click(close);
    expect(services.closeRoom).not.toHaveBeenCalled();
    fireEvent.click(within(view.getByRole("region", { name: "Close the room" })).getByRole("button", { name: "Press again to close" }));
    await vi.waitFor(() => expect(services.navigate).toHaveBeenCalledWith("/app/project-rooms"));
  });
});
