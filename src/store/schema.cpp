#include "store/schema.h"

#include "store/search_grams.h"
#include "store/sqlite.h"

namespace teroa::store {

// Every statement is IF NOT EXISTS, so the script runs at every start without changing an existing
// database; each index follows the table it belongs to.
const std::string& schema_script() {
    static const std::string script = R"sql(
CREATE TABLE IF NOT EXISTS local_auth_session (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    session_json TEXT NOT NULL,
    saved_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS local_active_project_room (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    room_id TEXT NOT NULL,
    room_label TEXT,
    saved_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS local_device_identity (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    device_id TEXT NOT NULL UNIQUE,
    created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS managed_folders (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    path TEXT NOT NULL UNIQUE,
    status TEXT NOT NULL DEFAULT 'ACTIVE',
    sync_enabled INTEGER NOT NULL DEFAULT 0,
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS local_files (
    id TEXT PRIMARY KEY,
    local_folder_id TEXT NOT NULL,
    file_name TEXT NOT NULL,
    local_path TEXT NOT NULL,
    resource_id TEXT,
    size_bytes INTEGER,
    checksum TEXT,
    sync_status TEXT NOT NULL DEFAULT 'LOCAL_ONLY',
    modified_at INTEGER,
    updated_at INTEGER NOT NULL,
    UNIQUE(local_folder_id, local_path)
);
CREATE INDEX IF NOT EXISTS idx_local_files_folder ON local_files(local_folder_id);
CREATE INDEX IF NOT EXISTS idx_local_files_name ON local_files(file_name);
CREATE TABLE IF NOT EXISTS local_file_analysis_requests (
    id TEXT PRIMARY KEY,
    local_file_id TEXT NOT NULL,
    resource_id TEXT NOT NULL,
    checksum TEXT,
    status TEXT NOT NULL DEFAULT 'PENDING',
    attempt_count INTEGER NOT NULL DEFAULT 0,
    error_message TEXT,
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL,
    UNIQUE(local_file_id, resource_id, checksum)
);
CREATE INDEX IF NOT EXISTS idx_local_file_analysis_requests_status ON local_file_analysis_requests(status, updated_at);
CREATE VIRTUAL TABLE IF NOT EXISTS local_file_fts USING fts5(
    local_file_id UNINDEXED,
    file_name,
    content,
    local_path UNINDEXED,
    tokenize = 'trigram'
);
CREATE TABLE IF NOT EXISTS local_file_events (
    id TEXT PRIMARY KEY,
    local_file_id TEXT,
    local_folder_id TEXT NOT NULL,
    event_type TEXT NOT NULL,
    file_name TEXT NOT NULL,
    local_path TEXT NOT NULL,
    hash TEXT,
    size_bytes INTEGER,
    status TEXT NOT NULL DEFAULT 'PENDING',
    reason TEXT,
    modified_at INTEGER,
    created_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_local_file_events_status ON local_file_events(status);
-- The index asks for a file's open deletion at every file it finds again, and the sync for a
-- file's events: without this, each question reads every open event.
CREATE INDEX IF NOT EXISTS idx_local_file_events_file ON local_file_events(local_file_id);
-- The index progress counts a folder's files, its files with a full-text row and its open events
-- while a page polls it during a scan. Every commit of the scan's connection empties the shared
-- connection's page cache, so each count reads its pages afresh: from these two indexes alone,
-- a fifth of the pages that the table rows of 10,000 files and events fill.
CREATE INDEX IF NOT EXISTS idx_local_files_folder_file ON local_files(local_folder_id, id);
CREATE INDEX IF NOT EXISTS idx_local_file_events_folder_open ON local_file_events(local_folder_id, status, event_type);
CREATE TABLE IF NOT EXISTS local_widget_usage_events (
    id TEXT PRIMARY KEY,
    bubble_type TEXT NOT NULL,
    event_type TEXT NOT NULL,
    item_id TEXT,
    item_type TEXT,
    occurred_at TEXT NOT NULL,
    created_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_widget_usage_occurred ON local_widget_usage_events(occurred_at);
CREATE INDEX IF NOT EXISTS idx_widget_usage_bubble_occurred ON local_widget_usage_events(bubble_type, occurred_at);
CREATE TABLE IF NOT EXISTS local_widget_usage_rollups (
    rollup_key TEXT PRIMARY KEY,
    bubble_type TEXT NOT NULL,
    summary_date TEXT NOT NULL,
    source_event_count INTEGER NOT NULL DEFAULT 0,
    sync_status TEXT NOT NULL DEFAULT 'LOCAL_ONLY',
    updated_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS local_sync_outbox (
    id TEXT PRIMARY KEY,
    idempotency_key TEXT NOT NULL UNIQUE,
    operation TEXT NOT NULL,
    payload_json TEXT NOT NULL,
    status TEXT NOT NULL DEFAULT 'PENDING',
    retry_count INTEGER NOT NULL DEFAULT 0,
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL,
    error_message TEXT
);
CREATE INDEX IF NOT EXISTS idx_outbox_status ON local_sync_outbox(status);
CREATE TABLE IF NOT EXISTS local_room_message_cache (
    id TEXT PRIMARY KEY,
    room_id TEXT NOT NULL,
    server_message_id TEXT,
    room_sequence INTEGER NOT NULL,
    body TEXT,
    cached_at INTEGER NOT NULL,
    UNIQUE(room_id, room_sequence)
);
CREATE INDEX IF NOT EXISTS idx_room_message_cache_room ON local_room_message_cache(room_id, room_sequence);
CREATE TABLE IF NOT EXISTS local_room_cache_state (
    room_id TEXT PRIMARY KEY,
    latest_sequence INTEGER NOT NULL DEFAULT 0,
    state TEXT NOT NULL DEFAULT 'STALE',
    synced_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS local_agent_messages (
    id TEXT PRIMARY KEY,
    role TEXT NOT NULL CHECK(role IN ('USER', 'AGENT')),
    text TEXT NOT NULL,
    body_json TEXT,
    source TEXT,
    created_at TEXT NOT NULL,
    stored_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_local_agent_messages_stored ON local_agent_messages(stored_at);
CREATE TABLE IF NOT EXISTS local_agent_suggestions (
    id TEXT PRIMARY KEY,
    suggestion_type TEXT NOT NULL,
    payload_json TEXT NOT NULL,
    evidence_json TEXT,
    status TEXT NOT NULL DEFAULT 'DRAFT',
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_local_agent_suggestions_status ON local_agent_suggestions(status, updated_at);
CREATE TABLE IF NOT EXISTS local_widget_display_cache (
    id TEXT PRIMARY KEY,
    summary_json TEXT NOT NULL,
    cached_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS local_widget_bubble_sizes (
    bubble_type TEXT PRIMARY KEY,
    width INTEGER NOT NULL,
    height INTEGER NOT NULL,
    updated_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS local_widget_pref (
    cache_key TEXT NOT NULL,
    kind TEXT NOT NULL,
    value_json TEXT NOT NULL,
    updated_at INTEGER NOT NULL,
    PRIMARY KEY (cache_key, kind)
);
CREATE TABLE IF NOT EXISTS local_timer_state (
    id TEXT PRIMARY KEY,
    room_id TEXT,
    server_time_log_id TEXT,
    status TEXT NOT NULL DEFAULT 'NONE',
    started_at TEXT,
    updated_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_local_timer_state_status ON local_timer_state(status, updated_at);
CREATE TABLE IF NOT EXISTS local_backup_manifest (
    id TEXT PRIMARY KEY,
    file_name TEXT NOT NULL,
    path TEXT NOT NULL,
    size_bytes INTEGER NOT NULL,
    created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS local_activity_focus (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    app_name TEXT NOT NULL,
    window_title TEXT,
    focus_started_ms INTEGER NOT NULL,
    last_seen_ms INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS local_activity_buffer (
    id TEXT PRIMARY KEY,
    server_activity_log_id TEXT,
    room_id TEXT,
    app_name TEXT NOT NULL,
    window_title TEXT,
    duration_seconds INTEGER,
    started_at TEXT NOT NULL,
    ended_at TEXT NOT NULL,
    captured_at TEXT NOT NULL,
    sync_status TEXT NOT NULL DEFAULT 'LOCAL_ONLY',
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_local_activity_buffer_status ON local_activity_buffer(sync_status, updated_at);
)sql";
    return script;
}

namespace {

// Outbox tables created by earlier releases lack error_message; it is added last, nullable.
Status ensure_outbox_error_message(sqlite::Connection& connection) {
    TEROA_TRY(sqlite::Statement columns,
              connection.prepare("SELECT name FROM pragma_table_info('local_sync_outbox')"));
    for (;;) {
        TEROA_TRY(const bool row, columns.step());
        if (!row) break;
        TEROA_TRY(const std::string name, columns.text(0));
        if (name == "error_message") return {};
    }
    return connection.execute("ALTER TABLE local_sync_outbox ADD COLUMN error_message TEXT");
}

}  // namespace

Status run_schema(sqlite::Connection& connection) {
    TEROA_CHECK(connection.execute_batch(schema_script()));
    TEROA_CHECK(ensure_outbox_error_message(connection));
    // Without the side index searches take the plain ways, so a failed fill does not stop the start.
    (void)ensure_search_grams(connection);
    return {};
}

}  // namespace teroa::store
