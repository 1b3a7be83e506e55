// The main window's moves between its pages in the real shell against the fake service, on a
// private X display: for each of five navigation items, the time from a real click on it to the
// new page's first content (its heading in the document, then one animation frame), next to a full
// document load of the same address (from `location.assign` to the same mark). Both clocks are the
// page's Date.now() against the moment the move began. A move's mark is taken by an observer set up
// before the click; a document load's by a probe the shell sends every 5 ms into the new document,
// so a load's figure may be up to about that much late. TEROA_BENCH_ROUNDS sets the rounds
// (default 5); the medians and the worst of each are printed with the machine's load.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "real_shell.h"
#include "support/pump_until.h"

namespace {

using namespace teroa;
using namespace teroa::testing;
using namespace std::chrono_literals;

int setting(const char* name, int fallback) {
    const char* given = std::getenv(name);
    const int value = given != nullptr ? std::atoi(given) : 0;
    return value > 0 ? value : fallback;
}

std::string load_average() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

struct Route {
    const char* tour_mark;
    const char* path;
    const char* heading;
};

const std::vector<Route> routes = {
    {"nav-calendar", "/app/calendar", "calendar-title"},
    {"nav-resources", "/app/resources", "resources-title"},
    {"nav-chat", "/app/chat", "chat-page-title"},
    {"nav-agent", "/app/agent", "agent-inbox-title"},
    {"nav-settings", "/app/settings", "settings-title"},
};

constexpr const char* start_key = "teroa-bench-move-start";

// Watches for the heading from now on in this document (not in one that is being left) and, once
// it has been drawn, puts the time from the move's start into the page's title under `mark`.
std::string mark_script(const std::string& heading, const std::string& mark) {
    return std::string(R"JS((() => {
  if (window.__teroaBenchLeaving || window.__teroaBenchWatching === ")JS") + mark + R"JS(") return;
  window.__teroaBenchWatching = ")JS" + mark + R"JS(";
  const found = () => document.querySelector("h1#)JS" + heading + R"JS(") !== null;
  const report = () => requestAnimationFrame(() => {
    document.title = ")JS" + mark + R"JS(:" + (Date.now() - Number(sessionStorage.getItem(")JS" + start_key + R"JS(")));
  });
  if (found()) return report();
  const observer = new MutationObserver(() => {
    if (!found()) return;
    observer.disconnect();
    report();
  });
  observer.observe(document, { subtree: true, childList: true });
})();)JS";
}

// The figure the page reported under `mark`, in ms; negative when none came.
double wait_mark(RealShell& shell, const std::string& heading, const std::string& mark, bool probe_new_document) {
    double figure = -1;
    const std::string script = mark_script(heading, mark);
    const std::string prefix = mark + ":";
    pump_until(
        [&] {
            const std::string title = shell.title("main");
            if (title.starts_with(prefix)) {
                figure = std::atof(title.c_str() + prefix.size());
                return true;
            }
            if (probe_new_document) shell.run("main", script);
            return false;
        },
        generous_deadline, probe_new_document ? 5ms : 20ms);
    return figure;
}

// The widget's start-up windows are up and parked to the right of the main window, clear of its
// navigation (the menu keeps to the bar, so it may end up near the monitors' seam).
bool launch_settled(RealShell& shell) {
    if (shell.wait_value("main",
                         "window.__TEROA__.invoke('get_widget_window_state', { input: { bubbleType: 'menu', "
                         "windowId: 'menu' } }).then((state) => state.windowVisible === true)")
            .empty())
        return false;
    int x = 2000;
    for (const char* bubble : {"bar", "menu"}) {
        shell.run("main", std::string("window.__TEROA__.invoke('set_widget_window_position', { input: { bubbleType: '") +
                              bubble + "', windowId: '" + bubble + "', x: " + std::to_string(x) + ", y: 100 } });");
        x += 500;
    }
    const auto aside = [&] {
        for (const char* bubble : {"bar", "menu"}) {
            const std::vector<int> frame = shell.window_frame(RealShell::widget_label(bubble));
            if (frame.size() != 4 || frame[0] < 1600) return false;
        }
        return true;
    };
    if (pump_until(aside, 30s)) return true;
    for (const char* bubble : {"bar", "menu"}) {
        const std::vector<int> frame = shell.window_frame(RealShell::widget_label(bubble));
        std::fprintf(stderr, "%s at %s\n", bubble,
                     frame.size() == 4 ? (std::to_string(frame[0]) + "," + std::to_string(frame[1])).c_str() : "nowhere");
    }
    return false;
}

struct Figures {
    std::vector<double> values;
    void add(double value) {
        if (value >= 0) values.push_back(value);
    }
    std::string text() {
        if (values.empty()) return "none";
        std::sort(values.begin(), values.end());
        char out[96];
        std::snprintf(out, sizeof out, "median %.0f ms, worst %.0f ms (%zu)", values[values.size() / 2], values.back(),
                      values.size());
        return out;
    }
};

int run() {
    const int rounds = setting("TEROA_BENCH_ROUNDS", 5);
    std::printf("load before: %s\n", load_average().c_str());
    Result<std::unique_ptr<RealShell>> started = RealShell::start({.locale = "ko"});
    if (!started.ok()) {
        std::fprintf(stderr, "the shell did not start: %s\n", started.error().c_str());
        return 1;
    }
    RealShell& shell = **started;
    if (!launch_settled(shell) || !shell.wait_selector("main", "h1#dashboard-title")) {
        std::fprintf(stderr, "the main window did not settle\n");
        return 1;
    }
    std::vector<Figures> moves(routes.size()), loads(routes.size());
    int marks = 0;
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t i = 0; i < routes.size(); ++i) {
            const Route& route = routes[i];
            // A move: the start is the click as the page sees it.
            shell.run("main", std::string("if (!window.__teroaBenchClicks) { window.__teroaBenchClicks = true; "
                                          "document.addEventListener('click', () => sessionStorage.setItem('") +
                                  start_key + "', String(Date.now())), true); }");
            const std::string move_mark = "teroa-bench-move-" + std::to_string(++marks);
            shell.run("main", mark_script(route.heading, move_mark));
            if (!shell.click("main", std::string("a.app-nav-item[data-tour='") + route.tour_mark + "']")) {
                std::fprintf(stderr, "no click on %s\n", route.path);
                return 1;
            }
            moves[i].add(wait_mark(shell, route.heading, move_mark, false));
            // The same address as a document load.
            shell.run("main", std::string("window.__teroaBenchLeaving = true; sessionStorage.setItem('") + start_key +
                                  "', String(Date.now())); location.assign('" + route.path + "');");
            loads[i].add(wait_mark(shell, route.heading, "teroa-bench-load-" + std::to_string(++marks), true));
            if (!launch_settled(shell)) {
                std::fprintf(stderr, "the widget did not settle after loading %s\n", route.path);
                return 1;
            }
        }
    }
    std::printf("%d rounds; from a navigation click, or a document load, to the page's first content:\n", rounds);
    for (std::size_t i = 0; i < routes.size(); ++i)
        std::printf("  %-15s move: %s; document load: %s\n", routes[i].path, moves[i].text().c_str(),
                    loads[i].text().c_str());
    std::printf("load after: %s\n", load_average().c_str());
    return 0;
}

}  // namespace

// The shell, the fake service and the display are stopped on the way out.
int main() { return run(); }
