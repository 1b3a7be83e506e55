/*
 * Shows, hides, places and navigates the main window, and draws its badge. A route from a page is
 * resolved first: it is trimmed, given a leading slash, refused when it leaves the app or leads to
 * a chat, and rewritten when it names a project room. Only then is the window centred on the
 * preferred monitor and navigated. The window is looked up by label in each call and not kept, and
 * whether its absence is an error depends on the operation.
 */
#include "windows/main_window.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include <vector>

#include "core/unicode.h"
#include "windows/monitors.h"
#include "windows/pixel_math.h"

namespace teroa::windows {

namespace {

// A fixed script of our own; no page data goes into it.
constexpr const char* navigate_to_settings_script = "window.location.assign(\"/app/settings\")";

constexpr const char* not_app_internal = "main window route must be an app-internal path";
constexpr const char* chat_refused = "chat routes must open the Tauri chat widget, not the main window";
constexpr const char* not_under_app = "main window route must start with /app";

constexpr platform::Rgba badge_colour{232, 152, 152, 255};

// In 64 bits, so that no size can overflow; the result is kept in the 32-bit range.
std::int32_t centred(std::int32_t origin, std::uint32_t monitor_extent, std::uint32_t window_extent) {
    // A window larger than the monitor has a negative gap, taken as zero, so it starts at the
    // monitor's origin. A window 1280 wide on a monitor 2560 wide that starts at 1920 goes to 1920
    // + 640 = 2560.
    const std::int64_t gap = std::int64_t{monitor_extent} - std::int64_t{window_extent};
    return saturate_to_i32(origin + std::max<std::int64_t>(gap, 0) / 2);
}

std::vector<std::string_view> segments(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // Empty parts are skipped, so "/app//chat/" gives "app" and "chat". After the last part start
    // moves beyond the size, which ends the loop.
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string_view::npos) slash = path.size();
        if (slash > start) parts.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

std::string_view without_trailing_slashes(std::string_view path) {
    while (!path.empty() && path.back() == '/')
        path.remove_suffix(1);
    return path;
}

// Ignores case for ASCII letters, so "JavaScript:" matches as well.
bool starts_with_javascript(std::string_view text) {
    constexpr std::string_view scheme = "javascript:";
    if (text.size() < scheme.size()) return false;
    for (std::size_t i = 0; i < scheme.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != scheme[i]) return false;
    }
    return true;
}

// A project room's own page carries the room as a query parameter.
std::optional<std::string> rewritten_room_route(std::string_view route) {
    // The fragment is cut off before the query is sought, so a question mark after the hash stays
    // part of the fragment.
    const std::size_t hash = route.find('#');
    const std::string_view head = route.substr(0, hash);
    const std::string_view fragment =
        hash == std::string_view::npos ? std::string_view() : route.substr(hash + 1);
    const std::size_t question = head.find('?');
    const std::string_view path = head.substr(0, question);
    const std::string_view query =
        question == std::string_view::npos ? std::string_view() : head.substr(question + 1);
    const std::vector<std::string_view> parts = segments(without_trailing_slashes(path));
    // For example "/app/project-rooms/r1/work?tab=2#top" becomes
    // "/app/project-room-work?roomId=r1&tab=2#top". A route without a room part is left as it is.
    if (parts.size() < 3 || parts[0] != "app" || parts[1] != "project-rooms") return std::nullopt;
    std::string target;
    // The bare room page and its work page share one target, and parts after the fourth are
    // dropped.
    if (parts.size() == 3 || parts[3] == "work") {
        target = "/app/project-room-work";
    } else if (parts[3] == "resources") {
        target = "/app/project-room-resources";
    } else {
        // No value means no rewrite, and the caller then keeps the route it had.
        return std::nullopt;
    }
    // The room always comes first in the query, so the route's own parameters follow with an
    // ampersand. The room text is copied as it stands in the path, without encoding or decoding.
    target += "?roomId=";
    target += parts[2];
    if (!query.empty()) target += "&" + std::string(query);
    if (!fragment.empty()) target += "#" + std::string(fragment);
    return target;
}

}  // namespace

Status reveal_main_window(platform::App& app, const std::optional<std::string>& route) {
    std::shared_ptr<platform::Window> window = app.get_window(main_window_label);
    if (!window) return fail("main window not found");
    // Only the exact text "settings" navigates; with any other route the window is just brought
    // forward.
    if (route && *route == "settings") TEROA_CHECK(window->eval(navigate_to_settings_script));
    (void)window->unminimize();  // may fail on a window that was never minimised
    TEROA_CHECK(window->show());
    TEROA_CHECK(window->set_focus());
    return ok_status();
}

Status show_main_window(platform::App& app, const std::optional<MainWindowShowInput>& input) {
    return reveal_main_window(app, input ? input->route : std::nullopt);
}

Status hide_main_window_to_tray(platform::App& app) {
    std::shared_ptr<platform::Window> window = app.get_window(main_window_label);
    // With no window there is nothing to hide, so this succeeds, whereas revealing a missing
    // window is an error.
    if (!window) return ok_status();
    return window->hide();
}

Status minimize_main_window(platform::App& app) {
    std::shared_ptr<platform::Window> window = app.get_window(main_window_label);
    if (!window) return ok_status();
    return window->minimize();
}

void hide_main_window_for_smoke_run(platform::App& app) {
    std::shared_ptr<platform::Window> window = app.get_window(main_window_label);
    if (!window) return;
    // A failure is printed and not returned, so the run goes on with the window visible.
    Status hidden = window->hide();
    if (!hidden.ok())
        std::fprintf(stderr, "failed to hide main window for local auto-sync smoke: %s\n",
                     hidden.error().c_str());
}

Status place_main_window_on_preferred_monitor(platform::App& app, SharedMonitorPreferenceStore& monitors) {
    std::shared_ptr<platform::Window> window = app.get_window(main_window_label);
    // Restoring, showing and focusing are best effort here; a failure to read the preference, pick
    // a monitor or set the position is returned.
    if (!window) return ok_status();
    (void)window->unminimize();
    (void)window->show();
    TEROA_TRY(std::string preferred, read_preferred_monitor_id(monitors));
    TEROA_TRY(std::optional<platform::Monitor> monitor, pick_preferred_monitor(app, preferred));
    // Without a monitor the window stays where it is and is still focused.
    if (!monitor) {
        (void)window->set_focus();
        return ok_status();
    }
    Result<platform::PhysicalSize> read_size = window->outer_size();
    // An unreadable size falls back to 1280 by 820, so the window is still roughly centred instead
    // of the call failing.
    const platform::PhysicalSize size = read_size.ok() ? *read_size : platform::PhysicalSize{1280, 820};
    const platform::PhysicalPosition target{centred(monitor->position.x, monitor->size.width, size.width),
                                            centred(monitor->position.y, monitor->size.height, size.height)};
    TEROA_CHECK(window->set_position(target));
    (void)window->set_focus();
    return ok_status();
}

Result<std::string> resolve_main_window_route(const std::string& route) {
    const std::string_view t = unicode::trim(route);
    // Refuses whatever a browser could take as another origin or a script: "//host", a "://" at
    // any place in the text, even in the query, and the javascript scheme. The trim comes first so
    // that leading spaces cannot hide these forms.
    if (t.empty() || (t.size() > 1 && t.substr(0, 2) == "//") || t.find("://") != std::string_view::npos ||
        starts_with_javascript(t))
        return fail(not_app_internal);
    // A relative "app/rooms" is accepted as "/app/rooms". The views taken below point into this
    // string, so it must outlive them.
    const std::string r = t.front() == '/' ? std::string(t) : "/" + std::string(t);
    // Query, fragment and trailing slashes are left out for the chat test, so "/app/chat/?x=1" is
    // refused like "/app/chat".
    const std::string_view pathname =
        without_trailing_slashes(std::string_view(r).substr(0, r.find_first_of("?#")));
    const std::vector<std::string_view> parts = segments(pathname);
    // A room's chat, such as "/app/project-rooms/r1/chat", is refused here, before the rewrite
    // could see it.
    if (pathname == "/app/chat" ||
        (parts.size() >= 4 && parts[0] == "app" && parts[1] == "project-rooms" && parts[3] == "chat"))
        return fail(chat_refused);
    // The character after "/app" is checked too, so "/application" does not pass as a page of the
    // app.
    if (r != "/" && r != "/app" && r.rfind("/app/", 0) != 0 && r.rfind("/app?", 0) != 0)
        return fail(not_under_app);
    if (std::optional<std::string> rewritten = rewritten_room_route(r)) return *rewritten;
    return r;
}

Result<std::string> open_main_window_route(platform::App& app, SharedMonitorPreferenceStore& monitors,
                                           const MainWindowRouteInput& input) {
    // Resolved before the window is touched, so a refused route neither moves nor shows it.
    TEROA_TRY(std::string route, resolve_main_window_route(input.route));
    if (!app.get_window(main_window_label)) return fail("main window not found");
    TEROA_CHECK(place_main_window_on_preferred_monitor(app, monitors));
    // Loaded as a path of our own pages rather than written into a script: the route comes from a
    // page.
    std::shared_ptr<platform::Window> window = app.get_window(main_window_label);
    // Looked up again because placing reports success even when the window has gone.
    if (!window) return fail("main window not found");
    TEROA_CHECK(window->navigate(route));
    return route;
}

platform::Icon app_badge_icon() {
    platform::Icon icon;
    icon.width = 16;
    icon.height = 16;
    // Starts as 1024 zero bytes, fully transparent, so the loop has to write only the pixels of
    // the disc.
    icon.rgba.assign(16 * 16 * 4, 0);
    for (int row = 0; row < 16; ++row)
        for (int column = 0; column < 16; ++column) {
            // The centre of 16 pixels lies between the eighth and ninth, at 7.5. In row 7, column
            // 0 is about 7.52 away and stays clear, while column 1 is about 6.52 away and is
            // coloured.
            const double dx = column - 7.5;
            const double dy = row - 7.5;
            if (std::sqrt(dx * dx + dy * dy) > 7.0) continue;
            // Four bytes per pixel, row by row: row 2, column 3 is pixel 35 and starts at byte
            // 140.
            const std::size_t at = static_cast<std::size_t>(row * 16 + column) * 4;
            icon.rgba[at] = badge_colour.r;
            icon.rgba[at + 1] = badge_colour.g;
            icon.rgba[at + 2] = badge_colour.b;
            icon.rgba[at + 3] = badge_colour.a;
        }
    return icon;
}

// The number itself is not drawn: 1 and 50 give the same dot, and zero or less removes it.
void set_app_badge_count(platform::App& app, std::int64_t count) {
    std::shared_ptr<platform::Window> window = app.get_window(main_window_label);
    if (!window) {
        // Without a main window the badge goes on the first window the app lists, and with no
        // windows at all nothing happens.
        const std::vector<std::string> labels = app.window_labels();
        if (!labels.empty()) window = app.get_window(labels.front());
    }
    if (!window) return;
    // A badge that cannot be shown costs nothing but the badge.
    if (count < 1) {
        (void)window->set_overlay_icon(std::nullopt);
        return;
    }
    (void)window->set_overlay_icon(app_badge_icon());
}

}  // namespace teroa::windows
