#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "core/record.h"
#include "core/result.h"
#include "platform/os/foreground_probe.h"
#include "store/local_db.h"

// The activity consent and the capture of the application and window title in front, with the
// time for which the same pair has been seen by consecutive captures. Nothing captures on its
// own: only a page's call does.
namespace teroa::tracking {

struct ActivityContextConsentInput {
    bool enabled = false;

    static constexpr std::string_view record_name = "ActivityContextConsentInput";
    static constexpr auto fields() {
        return std::tuple{record::field("enabled", &ActivityContextConsentInput::enabled)};
    }
};

struct ActivityContextConsentResult {
    bool enabled = false;
    std::string updated_at;

    static constexpr std::string_view record_name = "ActivityContextConsentResult";
    static constexpr auto fields() {
        using R = ActivityContextConsentResult;
        return std::tuple{record::field("enabled", &R::enabled), record::field("updatedAt", &R::updated_at)};
    }
};

// The one reply whose keys are not in alphabetical order: the pages read it in this order.
struct ActivityContextSnapshot {
    std::string app_name;
    std::optional<std::string> window_title;
    std::int64_t duration_seconds = 0;
    std::string captured_at;

    static constexpr std::string_view record_name = "ActivityContextSnapshot";
    static constexpr auto fields() {
        using R = ActivityContextSnapshot;
        return std::tuple{record::field("appName", &R::app_name),
                          record::field("windowTitle", &R::window_title),
                          record::field("durationSeconds", &R::duration_seconds),
                          record::field("capturedAt", &R::captured_at)};
    }
};

// The application and title in front, before any dwell is known.
struct ForegroundApp {
    std::string app_name;
    std::optional<std::string> window_title;
};

// The process-wide consent: off at every start, held in memory only.
ActivityContextConsentResult set_activity_context_consent(const ActivityContextConsentInput& input);
bool activity_context_consent();

// The stem of an image path's file name ("editor" of ...\editor.exe or /usr/bin/editor), with
// both slashes as separators; nothing when the path has no file name.
std::optional<std::string> image_file_stem(std::string_view path);

// A title as shown: lossy UTF-8, trimmed; nothing when blank.
std::optional<std::string> clean_window_title(const std::optional<std::string>& raw);

// Asks the probe, in order, for the window, its title, its process and the process's image, and
// maps the first missing answer to its error text.
Result<ForegroundApp> capture_foreground_app(platform::ForegroundProbe& probe);

// One snapshot with its dwell, kept in the single focus row. The desktop is asked before the store
// is locked, so a slow process query holds up no other command.
Result<ActivityContextSnapshot> read_activity_context(store::LocalDbState& db,
                                                      platform::ForegroundProbe& probe);

// The same with the probe of this machine's desktop, made on first use and kept for the process.
Result<ActivityContextSnapshot> read_activity_context(store::LocalDbState& db);

}  // namespace teroa::tracking
