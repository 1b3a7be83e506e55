#include "tracking/activity.h"

#include <atomic>
#include <limits>
#include <memory>
#include <mutex>
#include <utility>
#include <variant>
#include <vector>

#include "core/time.h"
#include "core/unicode.h"

namespace teroa::tracking {
namespace {

std::atomic<bool> consent_flag{false};

std::string pid_failure(std::uint32_t pid, std::string_view cause) {
    return "foreground process name was not available for pid " + std::to_string(pid) + ": " +
           std::string(cause);
}

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool is_drive_prefix(std::string_view component) {
    return component.size() >= 2 && component[1] == ':' &&
           ((component[0] >= 'A' && component[0] <= 'Z') || (component[0] >= 'a' && component[0] <= 'z'));
}

struct FocusRow {
    std::string app_name;
    std::optional<std::string> window_title;
    std::int64_t focus_started_ms = 0;
};

Result<std::optional<FocusRow>> read_focus_row(sqlite::Connection& connection) {
    TEROA_TRY(sqlite::Statement query,
              connection.prepare("SELECT app_name, window_title, focus_started_ms FROM local_activity_focus "
                                 "WHERE id = 1"));
    TEROA_TRY(const bool row, query.step());
    if (!row) return std::optional<FocusRow>{};
    FocusRow focus;
    TEROA_TRY(focus.app_name, query.text(0));
    TEROA_TRY(focus.window_title, query.optional_text(1));
    TEROA_TRY(focus.focus_started_ms, query.integer(2));
    return std::optional<FocusRow>{std::move(focus)};
}

std::int64_t dwell_seconds(std::int64_t now, std::int64_t start) {
    std::int64_t elapsed = 0;
    // A stored start far in the past cannot make the difference wrap.
    if (__builtin_sub_overflow(now, start, &elapsed)) elapsed = std::numeric_limits<std::int64_t>::max();
    return elapsed > 0 ? elapsed / 1000 : 0;
}

}  // namespace

ActivityContextConsentResult set_activity_context_consent(const ActivityContextConsentInput& input) {
    consent_flag.exchange(input.enabled);
    const bool enabled = consent_flag.load();
    return ActivityContextConsentResult{enabled, now_rfc3339()};
}

bool activity_context_consent() { return consent_flag.load(); }

std::optional<std::string> image_file_stem(std::string_view path) {
    std::vector<std::string_view> components;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = start;
        while (end < path.size() && !is_separator(path[end]))
            ++end;
        const std::string_view component = path.substr(start, end - start);
        if (!component.empty() && component != ".") components.push_back(component);
        start = end + 1;
    }
    if (!components.empty() && is_drive_prefix(components.front())) {
        // "C:" alone is a drive; "C:editor.exe" is a file relative to that drive.
        components.front().remove_prefix(2);
        if (components.front().empty()) components.erase(components.begin());
    }
    if (components.empty() || components.back() == "..") return std::nullopt;
    const std::string_view name = components.back();
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::string(name);
    return std::string(name.substr(0, dot));
}

std::optional<std::string> clean_window_title(const std::optional<std::string>& raw) {
    if (!raw.has_value()) return std::nullopt;
    const std::string decoded = unicode::decode_utf8_lossy(*raw);
    const std::string_view trimmed = unicode::trim(decoded);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

Result<ForegroundApp> capture_foreground_app(platform::ForegroundProbe& probe) {
    const std::optional<platform::ForegroundWindowId> window = probe.foreground_window();
    if (!window.has_value()) return fail("foreground window was not available");
    ForegroundApp app;
    app.window_title = clean_window_title(probe.window_title(*window));
    const std::uint32_t pid = probe.window_process_id(*window);
    if (pid == 0) return fail("foreground process id was not available");
    const platform::ProcessImage image = probe.process_image_path(pid);
    if (const auto* failure = std::get_if<platform::ProcessImageFailure>(&image)) {
        return fail(pid_failure(pid, *failure == platform::ProcessImageFailure::open_failed
                                         ? "OpenProcess failed"
                                         : "process image query failed"));
    }
    const std::string& path = std::get<std::string>(image);
    if (path.empty()) return fail(pid_failure(pid, "process image query failed"));
    const std::optional<std::string> stem = image_file_stem(unicode::decode_utf8_lossy(path));
    const std::string_view name = stem.has_value() ? unicode::trim(*stem) : std::string_view();
    if (name.empty()) return fail(pid_failure(pid, "process image path was empty"));
    app.app_name = std::string(name);
    return app;
}

Result<ActivityContextSnapshot> read_activity_context(store::LocalDbState& db,
                                                      platform::ForegroundProbe& probe) {
    if (!activity_context_consent()) return fail("activity capture requires ACTIVITY_CONTEXT consent");
    TEROA_TRY(ForegroundApp app, capture_foreground_app(probe));
    const std::int64_t now = now_unix_millis();
    TEROA_TRY(store::LocalDbState::Lock connection, db.lock());
    TEROA_TRY(const std::optional<FocusRow> previous, read_focus_row(*connection));
    const bool same_pair = previous.has_value() && previous->app_name == app.app_name &&
                           previous->window_title == app.window_title;
    const std::int64_t start = same_pair ? previous->focus_started_ms : now;
    TEROA_CHECK(connection->execute(
        "INSERT INTO local_activity_focus (id, app_name, window_title, focus_started_ms, last_seen_ms) "
        "VALUES (1, ?1, ?2, ?3, ?4) ON CONFLICT(id) DO UPDATE SET app_name = excluded.app_name, "
        "window_title = excluded.window_title, focus_started_ms = excluded.focus_started_ms, "
        "last_seen_ms = excluded.last_seen_ms",
        app.app_name, app.window_title, start, now));
    ActivityContextSnapshot snapshot;
    snapshot.duration_seconds = dwell_seconds(now, start);
    snapshot.captured_at = now_rfc3339();
    snapshot.app_name = std::move(app.app_name);
    snapshot.window_title = std::move(app.window_title);
    return snapshot;
}

Result<ActivityContextSnapshot> read_activity_context(store::LocalDbState& db) {
    static std::once_flag made;
    static std::unique_ptr<platform::ForegroundProbe> desktop_probe;
    std::call_once(made, [] { desktop_probe = platform::make_x11_foreground_probe(); });
    return read_activity_context(db, *desktop_probe);
}

}  // namespace teroa::tracking
