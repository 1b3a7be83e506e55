// A dashboard with scripted sources: every service answers from a table, or fails when told.
import { vi } from "vitest";
import { render } from "@testing-library/preact";
import type { DashboardActions } from "@/app-pages/dashboard/dashboard-actions";
import { DashboardActionsContext } from "@/app-pages/dashboard/dashboard-actions";
import type { DashboardServices } from "@/app-pages/dashboard/dashboard-data";
import { WorkspaceDashboard } from "@/app-pages/dashboard/WorkspaceDashboard";
import { I18nProvider } from "@/i18n/i18n-provider";

export type Answers = Partial<Record<keyof DashboardServices, unknown>>;

export const failure = (status?: number, message = "Down") => Object.assign(new Error(message), status === undefined ? {} : { status });

export function fakeServices(answers: Answers = {}): DashboardServices & Record<string, ReturnType<typeof vi.fn>> {
  const names: (keyof DashboardServices)[] = [
    "getWork",
    "listRooms",
    "listTasks",
    "listDashboardTasks",
    "listPersonalResources",
    "getActivityToday",
    "getActivityHeatmap",
    "listSchedules",
    "listDraftSuggestions",
    "listUnreadNotifications",
  ];
  return Object.fromEntries(
    names.map((name) => {
      const answer = name in answers ? answers[name] : name === "getWork" ? {} : [];
      return [name, vi.fn(async () => (answer instanceof Error ? Promise.reject(answer) : answer))];
    }),
  ) as any;
}

export function fakeActions(memos: unknown[] = []): DashboardActions & Record<string, ReturnType<typeof vi.fn>> {
  return {
    createTask: vi.fn(async () => ({ id: "new" })),
    deleteTask: vi.fn(async () => null),
    listMemos: vi.fn(async () => ({ items: memos })),
    createMemo: vi.fn(async () => ({ id: "m-new" })),
    updateMemo: vi.fn(async () => null),
    deleteMemo: vi.fn(async () => null),
    announce: vi.fn(),
  } as any;
}

export function mountDashboard(services: DashboardServices, actions: DashboardActions = fakeActions(), limitMs: number | null = null) {
  return render(
    <I18nProvider>
      <DashboardActionsContext.Provider value={actions}>
        <WorkspaceDashboard services={services} limitMs={limitMs} />
      </DashboardActionsContext.Provider>
    </I18nProvider>,
  );
}
