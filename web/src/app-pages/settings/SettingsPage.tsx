// The settings page "/app/settings": six tabs chosen by the address fragment, one load for all of
// them, and one status message that every action's message replaces, shown beside the control
// that said it.
import { useCallback, useEffect, useRef, useState } from "preact/hooks";
import { useI18n } from "@/i18n/i18n-provider";
import { DesktopTab } from "@/desktop-settings/DesktopTab";
import { defaultDesktopOperations, type DesktopOperations } from "@/desktop-settings/desktop-operations";
import type { StatusMessage } from "@/desktop-settings/desktop-format";
import { SettingsStatusContext, StatusSpot } from "@/desktop-settings/status-spot";
import { failedLoad, type LoadState } from "../load-state";
import { PageStatus } from "../PageStatus";
import { AccountTab } from "./AccountTab";
import { IntegrationsTab } from "./IntegrationsTab";
import { NotificationsTab, PreferencesTab } from "./PreferenceTabs";
import { PrivacyTab } from "./PrivacyTab";
import { fetchMissingParts, loadSettings, type OptionalPart, type SettingsData } from "./settings-load";
import { defaultSettingsServices, type SettingsServices } from "./settings-services";
import { SETTINGS_TABS, tabAfterKey, tabFromHash, type SettingsTab } from "./settings-tabs";
import type { TabProps } from "./tab-props";
import "./settings.css";
import { navigate } from "@/routing/history";

const ALL_OPTIONAL: OptionalPart[] = ["bubbles", "folders", "googleConnection", "rooms"];

const EMPTY: SettingsData = {
  user: {},
  rooms: [],
  preferences: {},
  notificationPreferences: {},
  consents: { activityDetectionEnabled: false, localFolderEnabled: false, personalAgentLocalMemoryEnabled: false, widgetUsageLocalEventEnabled: false },
  googleConnection: null,
  activities: [],
  bubbles: [],
  folders: [],
};

const TAB_VIEWS: Record<SettingsTab, (props: TabProps) => preact.JSX.Element> = {
  account: AccountTab,
  preferences: PreferencesTab,
  notifications: NotificationsTab,
  integrations: IntegrationsTab,
  privacy: PrivacyTab,
  desktop: (props) => (
    <DesktopTab
      ops={props.ops}
      desktop={props.desktop}
      desktopKnown={props.desktopKnown}
      ready={props.ready}
      bubbles={props.data.bubbles}
      folders={props.data.folders}
      consents={props.data.consents}
      setBubbles={(change) => props.update((data) => ({ ...data, bubbles: change(data.bubbles) }))}
      setFolders={(change) => props.update((data) => ({ ...data, folders: change(data.folders) }))}
      setConsents={(consents) => props.update((data) => ({ ...data, consents }))}
      say={props.say}
    />
  ),
};

export function SettingsPage({
  services = defaultSettingsServices,
  ops = defaultDesktopOperations,
}: {
  services?: SettingsServices;
  ops?: DesktopOperations;
}) {
  const { t } = useI18n();
  const [tab, setTab] = useState<SettingsTab>(() => tabFromHash(window.location.hash));
  const [desktop, setDesktop] = useState<boolean | null>(null);
  const [state, setState] = useState<LoadState<SettingsData>>({ kind: "loading" });
  // A message belongs to the tab whose control said it: another tab starts without one.
  const [status, setStatus] = useState<StatusMessage | null>(null);
  const tabRefs = useRef<Partial<Record<SettingsTab, HTMLButtonElement | null>>>({});
  const generation = useRef(0);

  useEffect(() => setDesktop(ops.inShell()), []);

  useEffect(() => {
    const follow = () => setTab(tabFromHash(window.location.hash));
    window.addEventListener("hashchange", follow);
    return () => window.removeEventListener("hashchange", follow);
  }, []);

  const update = useCallback((change: (data: SettingsData) => SettingsData) => {
    setState((current) => (current.kind === "ready" ? { kind: "ready", data: change(current.data) } : current));
  }, []);

  const reload = useCallback(() => {
    const run = ++generation.current;
    const current = () => run === generation.current;
    const inShell = ops.inShell();
    setStatus(null);
    setState({ kind: "loading" });
    loadSettings(services, inShell).then(
      ({ data, missing, lateUser }) => {
        if (!current()) return;
        setState({ kind: "ready", data });
        if (missing.length) fetchMissingParts(services, inShell, ALL_OPTIONAL, (part) => current() && update((data) => ({ ...data, ...part })));
        lateUser?.then(
          (user) => current() && update((data) => ({ ...data, user })),
          (error: unknown) => current() && (error as { status?: unknown })?.status === 401 && setState({ kind: "auth" }),
        );
      },
      (error: unknown) => current() && setState(failedLoad(error)),
    );
  }, [services, ops, update]);

  useEffect(() => reload(), [reload]);

  useEffect(() => setStatus(null), [tab]);

  const choose = (next: SettingsTab, focus = false) => {
    setTab(next);
    navigate(`#${next}`, { replace: true, keepPage: true });
    if (focus) tabRefs.current[next]?.focus();
  };

  const ready = state.kind === "ready";
  const props: TabProps = {
    data: ready ? state.data : EMPTY,
    ready,
    desktop: desktop === true,
    desktopKnown: desktop !== null,
    services,
    ops,
    update,
    say: setStatus,
  };
  const View = TAB_VIEWS[tab];

  return (
    <section class="settings-page" aria-labelledby="settings-title">
      <header class="settings-head">
        <h1 id="settings-title" class="page-title">
          {t("nav.settings")}
        </h1>
      </header>
      {!ready && <PageStatus state={state} emptyKey="settings.loadFailed" errorKey="settings.loadFailed" onRetry={reload} />}
      <div class="settings-tabs" role="tablist" aria-label={t("settings.tabs.label")}>
        {SETTINGS_TABS.map((name) => (
          <button
            key={name}
            ref={(element) => {
              tabRefs.current[name] = element;
            }}
            type="button"
            role="tab"
            id={`settings-tab-${name}`}
            aria-selected={tab === name}
            aria-controls="settings-panel"
            tabIndex={tab === name ? 0 : -1}
            class="settings-tab"
            onClick={() => choose(name)}
            onKeyDown={(event) => {
              const next = tabAfterKey(name, event.key);
              if (!next) return;
              event.preventDefault();
              choose(next, true);
            }}
          >
            {t(`settings.nav.${name}`)}
          </button>
        ))}
      </div>
      <div id="settings-panel" class="settings-panel-body" role="tabpanel" aria-labelledby={`settings-tab-${tab}`} tabIndex={0}>
        <SettingsStatusContext.Provider value={status}>
          <View key={tab === "account" && ready ? `account-${String(state.data.user.id ?? "")}-${String(state.data.user.name ?? "")}` : tab} {...props} />
          {/* A message that names no control stands under the tab's controls. */}
          <StatusSpot at={null} />
        </SettingsStatusContext.Provider>
        {/* Present before any message, so that each one is announced wherever it shows. */}
        <p class="visually-hidden" role="status" aria-live="polite">
          {status?.text ?? ""}
        </p>
      </div>
    </section>
  );
}
