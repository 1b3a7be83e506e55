// What the GTK backend does when its web process ends; a build without GTK compiles nothing here.
#if __has_include(<gtk/gtk.h>)

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/gtk/web_process_ends.h"

namespace teroa::platform::gtk {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// An end counts while it is less than a minute old. With ends at 0, 30000 and 59999 ms all three
// count and the notice shows; with the third at 60000 ms the first has dropped out, two are left
// and the answer is reload. A fourth end inside the minute keeps the notice.
TEST(WebProcessEnds, TheThirdEndWithinAMinuteShowsTheNoticeAndOlderEndsAreForgotten) {
    struct Case {
        const char* name;
        std::vector<milliseconds> ends;  // after the start
        WebProcessAnswer last;
    };
    const std::vector<Case> cases = {
        {"one end", {milliseconds(0)}, WebProcessAnswer::reload},
        {"two ends", {milliseconds(0), milliseconds(500)}, WebProcessAnswer::reload},
        {"three in a second", {milliseconds(0), milliseconds(500), milliseconds(1000)},
         WebProcessAnswer::show_notice},
        {"three just within a minute", {milliseconds(0), milliseconds(30000), milliseconds(59999)},
         WebProcessAnswer::show_notice},
        {"the first a minute before the third", {milliseconds(0), milliseconds(30000), milliseconds(60000)},
         WebProcessAnswer::reload},
        {"a fourth in the minute", {milliseconds(0), milliseconds(1), milliseconds(2), milliseconds(3)},
         WebProcessAnswer::show_notice},
        {"three spread over hours", {milliseconds(0), seconds(3600), seconds(7200)}, WebProcessAnswer::reload},
    };
    // Times are handed in rather than read from the clock, so hours pass without waiting and the
    // one-millisecond edge is exact. The base lies well past the clock's zero point.
    const auto start = std::chrono::steady_clock::time_point{} + seconds(1000);
    for (const Case& c : cases) {
        WebProcessEnds ends;
        WebProcessAnswer answer = WebProcessAnswer::reload;
        // The same ends object goes through every call of a case, since it carries the earlier
        // ends; just the answer to the last one is compared.
        for (milliseconds at : c.ends) answer = record_web_process_end(ends, start + at);
        EXPECT_EQ(answer, c.last) << c.name;
    }
}

// The plan has one entry for each window, in the order the windows were given: bar, main, timer
// gives hidden, notice, hidden.
TEST(WebProcessEnds, TheNoticeShowsOnlyWhereItCanBePressedAndTheWidgetsWaitHidden) {
    using P = PageRecovery;
    // The flag is what differs between the main window and the two widgets, and the expected plans
    // put the notice in the window where it is false.
    const EndedWindow main{"main", false}, bar{"teroa-widget-bar", true}, timer{"teroa-widget-timer", true};
    struct Case {
        const char* name;
        WebProcessAnswer answer;
        std::vector<EndedWindow> windows;
        std::vector<PageRecovery> plan;
    };
    // Hiding the widgets depends on a main window being there to show the notice. With bar and
    // timer alone nobody could press retry, so they reload even though the answer was show_notice.
    // An empty window list gives an empty plan.
    const std::vector<Case> cases = {
        {"an early end reloads every window", WebProcessAnswer::reload, {main, bar, timer},
         {P::reload, P::reload, P::reload}},
        {"repeated ends: the notice in the main window, the widgets hidden", WebProcessAnswer::show_notice,
         {bar, main, timer}, {P::hidden_until_retry, P::notice, P::hidden_until_retry}},
        {"repeated ends with only the main window", WebProcessAnswer::show_notice, {main}, {P::notice}},
        {"repeated ends with no window to press it in reload", WebProcessAnswer::show_notice, {bar, timer},
         {P::reload, P::reload}},
        {"no window", WebProcessAnswer::show_notice, {}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(plan_page_recovery(c.answer, c.windows), c.plan) << c.name;
}

TEST(WebProcessEnds, TheLineNamesTheReasonAndWhatEachWindowDoes) {
    using P = PageRecovery;
    // The line counts windows by what they do, whatever their order: hidden, notice, hidden reads
    // as 1 window with the notice and 2 windows hidden. The noun follows the count, and the hiding
    // part is left out when no window is hidden.
    const std::vector<std::pair<std::vector<PageRecovery>, std::string>> cases = {
        {{P::reload, P::reload}, "web process ended (crashed); reloading 2 windows"},
        {{P::reload}, "web process ended (crashed); reloading 1 window"},
        {{P::notice}, "web process ended (crashed); showing the retry notice in 1 window"},
        {{P::hidden_until_retry, P::notice, P::hidden_until_retry},
         "web process ended (crashed); showing the retry notice in 1 window, hiding 2 windows until it is "
         "pressed"},
        {{P::notice, P::hidden_until_retry},
         "web process ended (crashed); showing the retry notice in 1 window, hiding 1 window until it is pressed"},
    };
    for (const auto& [plan, line] : cases) EXPECT_EQ(web_process_ended_line("crashed", plan), line);
    // The reason is put between the parentheses as given, spaces included.
    EXPECT_EQ(web_process_ended_line("out of memory", {P::reload}),
              "web process ended (out of memory); reloading 1 window");
}

TEST(WebProcessEnds, TheNoticeCarriesTheRetryAddressAsDataOnly) {
    // The address holds a quote, which would end the script's string, and a closing script tag,
    // which would end the script element itself.
    const std::string html = web_process_notice_html("teroa://localhost/app/?q=\"</script><b>");
    EXPECT_NE(html.find(R"(location.replace("teroa://localhost/app/?q=\"\u003c/script>\u003cb>"))"),
              std::string::npos)
        << html;
    // The placeholder must be gone from the finished page, or the button would lead to that word
    // instead of the address.
    EXPECT_EQ(html.find("RETRY_URL"), std::string::npos);
    // One page carries the retry text in all three languages at once, so no language has to be
    // passed in.
    for (const char* text : {"다시 시도", "Try again", "再試行"}) EXPECT_NE(html.find(text), std::string::npos);
}

}  // namespace
}  // namespace teroa::platform::gtk

#endif
