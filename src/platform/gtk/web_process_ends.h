#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

// What the shell does when the web process that draws its pages ends: reload every page it served,
// unless it keeps ending, then show a plain notice with a button that tries again.
namespace teroa::platform::gtk {

inline constexpr std::size_t web_process_ends_before_notice = 3;
inline constexpr std::chrono::seconds web_process_end_window{60};

struct WebProcessEnds {
    std::deque<std::chrono::steady_clock::time_point> recent;
};

enum class WebProcessAnswer { reload, show_notice };

// Records one end at `now`; the third end within a minute (and every later one in it) answers the
// notice.
WebProcessAnswer record_web_process_end(WebProcessEnds& ends, std::chrono::steady_clock::time_point now);

// What one window that the ended process served does: load its page again, show the notice, or
// stay hidden until the notice's button is pressed. A see-through window (a widget) never shows
// the notice: it would lie over other windows where nobody could press its button.
enum class PageRecovery { reload, notice, hidden_until_retry };

struct EndedWindow {
    std::string label;
    bool see_through = false;
};

// One entry a window, in order. The notice shows in every window that is not see-through; with no
// such window there is nowhere to press it, and every window loads its page again.
std::vector<PageRecovery> plan_page_recovery(WebProcessAnswer answer, const std::vector<EndedWindow>& windows);

// The line for standard error, without its line end.
std::string web_process_ended_line(std::string_view reason, const std::vector<PageRecovery>& plan);

// Where the notice says it is: a path of the shell's own origin that no page uses.
inline constexpr std::string_view web_process_notice_path = "/web-process-ended/";

// The notice as a whole document: the texts in Korean, English and Japanese, picked in the page
// as the pages pick their language; its button loads `retry_url`.
std::string web_process_notice_html(std::string_view retry_url);

}  // namespace teroa::platform::gtk
