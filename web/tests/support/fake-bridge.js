// A stand-in for the shell's injected bridge object, for page tests. Plain script: Vitest imports
// it, and browser tests inject it before the page's own scripts, once per page (one page plays one
// window). Pages of one browser context share the native state (localStorage) and the events
// (BroadcastChannel), as the shell's windows do.
//
//   installTeroaFakeBridge({ label, permissions: { allowed, denied }, replies, faults, delays })
//
// window.__TEROA_FAKE__ then controls it: setReply, fail, delay, clearFault, emitFromShell, and
// shows the calls made and the events received.
(() => {
  const STATE_KEY = "teroa-fake-shell-state";
  const EVENTS_CHANNEL = "teroa-fake-shell-events";

  // A reply for every command; a function gets (args, state) and may change the shared state.
  const defaultReplies = {
    // Record under "input".
    callback_tauri_google_oauth: null,
    complete_tauri_google_oauth: null,
    drag_widget_bar_window: null,
    extract_local_file_key_sentences: () => ({ keySentences: [], localFileId: null }),
    find_local_file_by_resource_id: null,
    get_index_progress: () => ({ indexed: 0, total: 0 }),
    get_tauri_google_authorization_url: () => ({ authorizeUrl: "", state: "" }),
    mark_activity_context_synced: null,
    mark_local_file_analyses_sent: null,
    mark_local_file_events_synced: null,
    mark_widget_usage_summary_failed: null,
    mark_widget_usage_summary_synced: null,
    move_widget_windows_to_monitor: null,
    open_local_file: null,
    open_main_window_route: null,
    open_widget_windows: null,
    read_local_agent_messages: () => [],
    read_local_file_preview: () => ({ text: "", truncated: false }),
    read_room_messages: () => [],
    read_widget_pref: (args, state) => {
      const key = prefKey(args);
      return key in state.prefs ? { valueJson: state.prefs[key] } : null;
    },
    reconcile_local_files_with_server: null,
    record_activity_context: null,
    record_timer_state: null,
    record_widget_usage_event: (args, state) => {
      state.usageEvents.push(args.input);
      return null;
    },
    register_widget_shortcut: null,
    reindex_file: null,
    remove_managed_folder: null,
    resize_widget_window: null,
    restore_local_sqlite_backup: null,
    scan_managed_folder: null,
    search_local_files: () => [],
    set_activity_context_consent: null,
    set_authenticated_surfaces_enabled: (args, state) => {
      state.authenticatedSurfaces = Boolean(args.input && args.input.enabled);
      return null;
    },
    set_folder_sync: null,
    set_preferred_app_monitor: null,
    set_widget_always_on_top: null,
    set_widget_bar_preview_placement: null,
    set_widget_click_through: null,
    set_widget_floats_over_fullscreen: null,
    set_widget_interactive_rects: null,
    set_widget_room_context: null,
    set_widget_window_mode: null,
    set_widget_window_position: null,
    start_tauri_google_oauth_loopback: null,
    store_active_project_room: (args, state) => {
      state.activeProjectRoom = args.input ?? null;
      return null;
    },
    store_local_agent_messages: null,
    store_local_agent_suggestions: null,
    store_tauri_auth_session: (args, state) => {
      state.authSession = args.input ?? null;
      return null;
    },
    store_widget_pref: (args, state) => {
      const input = args.input || {};
      if (!String(input.cacheKey ?? "").trim()) throw "cacheKey is required to store a widget pref";
      if (!String(input.kind ?? "").trim()) throw "kind is required to store a widget pref";
      JSON.parse(input.valueJson);
      state.prefs[prefKey(args)] = input.valueJson;
      return null;
    },
    // Refuses what the shell refuses: anything but an object with an object "context" and an array
    // "bubbles".
    store_widget_summary_cache: (args, state) => {
      const input = args.input || {};
      const summary = JSON.parse(input.summaryJson);
      if (!summary || typeof summary !== "object" || Array.isArray(summary)) throw "widget summary must be a JSON object";
      if (!summary.context || typeof summary.context !== "object" || Array.isArray(summary.context)) throw "widget summary missing context";
      if (!Array.isArray(summary.bubbles)) throw "widget summary missing bubbles";
      const row = { cachedAt: new Date().toISOString(), summaryJson: input.summaryJson };
      state.summaries[summaryRowId(input.cacheKey)] = row;
      return row;
    },
    sync_room_messages: null,
    update_widget_tray_state: null,
    watch_managed_folder: null,
    // Record under "input" only when given.
    app_ready: null,
    arrange_widget_windows: null,
    close_widget_window: null,
    get_local_file_analysis_status: () => ({ items: [] }),
    get_widget_window_state: null,
    open_widget_window: null,
    read_widget_summary_cache: (args, state) => state.summaries[summaryRowId(args.input && args.input.cacheKey)] ?? null,
    rollup_widget_usage: () => [],
    seed_widget_bar_items: null,
    select_managed_folder: null,
    show_main_window: null,
    stage_activity_contexts_for_sync: () => [],
    stage_local_file_analysis_backfill: () => [],
    stage_local_file_events_for_sync: () => [],
    sync_widget_usage_summary: () => [],
    toggle_widget_dock_orb: null,
    toggle_widget_window: null,
    // No arguments.
    backup_local_sqlite: null,
    check_local_sqlite_integrity: () => ({ ok: true }),
    clear_active_project_room: (args, state) => {
      state.activeProjectRoom = null;
      return null;
    },
    clear_tauri_auth_session: (args, state) => {
      state.authSession = null;
      return null;
    },
    close_all_widget_windows: null,
    close_onboarding_overlay: null,
    flush_sync_outbox: null,
    get_authenticated_surfaces_enabled: (args, state) => state.authenticatedSurfaces,
    get_or_create_widget_usage_device_id: (args, state) => state.deviceId,
    get_preferred_app_monitor: null,
    get_widget_bar_items: () => [],
    list_app_monitors: () => [],
    list_local_sqlite_backups: () => [],
    list_managed_folders: () => [],
    notify_widget_drag_started: null,
    notify_widget_pointer_seen: null,
    open_onboarding_overlay: null,
    quit_app: null,
    read_active_project_room: (args, state) => state.activeProjectRoom,
    read_activity_context: null,
    read_tauri_auth_session: (args, state) => state.authSession,
    recover_timer_state: null,
    unwatch_all_managed_folders: null,
    watch_all_managed_folders: null,
    // Keys of their own.
    set_app_badge_count: null,
    open_external_url: null,
  };

  function prefKey(args) {
    const input = (args && args.input) || {};
    return `${input.cacheKey ?? ""}\n${input.kind ?? ""}`;
  }

  function summaryRowId(cacheKey) {
    const trimmed = String(cacheKey ?? "").trim();
    return trimmed ? `summary:${trimmed}` : "summary";
  }

  function freshState() {
    return { prefs: {}, summaries: {}, usageEvents: [], authSession: null, activeProjectRoom: null, authenticatedSurfaces: false, deviceId: "fake-device-0001" };
  }

  function install(config = {}) {
    const label = config.label ?? "main";
    const permissions = config.permissions ?? { allowed: {}, denied: [] };
    const replies = Object.assign({}, config.replies);
    const faults = Object.assign({}, config.faults);
    const delays = Object.assign({}, config.delays);
    const calls = [];
    const listeners = new Map();
    const storage = window.localStorage;

    const readState = () => {
      try {
        return Object.assign(freshState(), JSON.parse(storage.getItem(STATE_KEY) ?? "{}"));
      } catch {
        return freshState();
      }
    };
    const writeState = (state) => storage.setItem(STATE_KEY, JSON.stringify(state));

    let installed = true;
    const received = [];
    const deliver = (event, payload) => {
      received.push({ event, payload });
      for (const handler of [...(listeners.get(event) ?? [])]) {
        try {
          handler({ event, payload });
        } catch (error) {
          console.error(error);
        }
      }
    };
    const channel = typeof BroadcastChannel === "function" ? new BroadcastChannel(EVENTS_CHANNEL) : null;
    if (channel)
      channel.onmessage = (message) => {
        const { event, payload, target } = message.data;
        if (target === undefined || target === label) deliver(event, payload);
      };
    // The shell delivers an event to every window, its sender included, or to the one named.
    const broadcast = (event, payload, target) => {
      if (target === undefined || target === label) deliver(event, payload);
      channel?.postMessage({ event, payload, target });
    };

    const allowedFor = (name) => {
      if (permissions.denied.includes(name)) return false;
      const patterns = permissions.allowed[name];
      if (!patterns) return false;
      return patterns.some((pattern) => new RegExp(`^${pattern.split("*").map(escape).join(".*")}$`).test(label));
    };

    const builtIn = (name, args) => {
      if (name === "plugin:event|listen" || name === "plugin:event|unlisten") return null;
      if (name === "plugin:event|emit" || name === "plugin:event|emit_to") {
        const target = name === "plugin:event|emit_to" ? String(args.target) : undefined;
        broadcast(String(args.event), args.payload ?? null, target);
        return null;
      }
      if (name === "plugin:window|outer_position") return { x: 0, y: 0 };
      if (name === "plugin:window|current_monitor")
        return { name: "fake", position: { x: 0, y: 0 }, scaleFactor: 1, size: { height: 1080, width: 1920 }, workArea: { position: { x: 0, y: 0 }, size: { height: 1040, width: 1920 } } };
      return null;
    };

    const answer = (name, args) => {
      if (name in faults) throw faults[name];
      if (name.startsWith("plugin:")) {
        if (!allowedFor(name)) throw `Command ${name} not allowed by ACL`;
        return builtIn(name, args);
      }
      const reply = name in replies ? replies[name] : defaultReplies[name];
      if (!(name in replies) && !(name in defaultReplies)) throw `Command ${name} not found`;
      // As the shell does, the new room goes to the main window and every widget window, the
      // window that set it included, once the command has answered.
      if (name === "set_widget_room_context") {
        const room = typeof args?.input?.selectedRoomId === "string" ? args.input.selectedRoomId.trim() : "";
        setTimeout(() => installed && broadcast("teroa-widget-room-context-changed", { selectedRoomId: room || null }), 0);
      }
      if (typeof reply !== "function") return structuredClone(reply);
      const state = readState();
      const stored = JSON.stringify(state);
      const value = reply(args, state);
      // Only a change is written back: another window's write reaches this one's storage a little
      // later, and a read that wrote back its older copy would undo it.
      if (JSON.stringify(state) !== stored) writeState(state);
      return value ?? null;
    };

    const bridge = {
      recovered: config.recovered === true,
      invoke(name, args) {
        const call = { name: String(name), args: args === undefined ? undefined : structuredClone(args), at: Date.now() };
        calls.push(call);
        const wait = delays[call.name] ?? 0;
        return new Promise((resolve, reject) => {
          const run = () => {
            try {
              resolve(answer(call.name, args ?? {}));
            } catch (error) {
              reject(error);
            }
          };
          if (wait > 0) setTimeout(run, wait);
          else queueMicrotask(run);
        });
      },
      listen(event, handler) {
        const name = String(event);
        if (!listeners.has(name)) listeners.set(name, new Set());
        listeners.get(name).add(handler);
        return bridge.invoke("plugin:event|listen", { event: name }).then(
          () => () => listeners.get(name)?.delete(handler),
          (error) => {
            listeners.get(name)?.delete(handler);
            throw error;
          },
        );
      },
      emit(event, payload) {
        return bridge.invoke("plugin:event|emit", { event: String(event), payload });
      },
      emitTo(target, event, payload) {
        return bridge.invoke("plugin:event|emit_to", { target: String(target), event: String(event), payload });
      },
    };

    const control = {
      label,
      calls,
      // Every event that reached this window, listened to or not.
      received,
      setReply(name, value) {
        replies[name] = value;
      },
      fail(name, message) {
        faults[name] = message;
      },
      clearFault(name) {
        delete faults[name];
      },
      delay(name, ms) {
        delays[name] = ms;
      },
      // An event from the shell itself, to this window only.
      emitFromShell(event, payload) {
        deliver(event, payload);
      },
      listenerCount(event) {
        return listeners.get(event)?.size ?? 0;
      },
      state: readState,
      reset() {
        calls.length = 0;
        storage.removeItem(STATE_KEY);
      },
      commandNames: Object.keys(defaultReplies),
      uninstall() {
        installed = false;
        channel?.close();
        delete window.__TEROA__;
        delete window.__TEROA_FAKE__;
      },
    };

    Object.defineProperty(window, "__TEROA__", { value: bridge, configurable: true });
    Object.defineProperty(window, "__TEROA_FAKE__", { value: control, configurable: true });
    return control;
  }

  function escape(text) {
    return text.replace(/[.+?^${}()|[\]\\]/g, "\\$&");
  }

  globalThis.installTeroaFakeBridge = install;
})();
