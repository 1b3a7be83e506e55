// The widget windows on the desktop backend with the program's own hooks: the memory (PSS) of the
// program and its web processes with the main window and all eight bubbles against the main
// window alone, the CPU time the idle program uses per minute with eight pointer pollers, the time
// from a page's rect report to the window's input shape changing, and the time from a real pointer
// move (XTest) onto or off an interactive rectangle to the window's pass-through switching. Each
// figure comes with the machine's load average at the time. Each run is a child process of its own
// on one X display (a private one when DISPLAY is unset). Memory is read once the pages have loaded
// and again after the idle phase; the cost of eight threads that only tick is given for comparison.
#include <glib.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/assembly.h"
#include "app/setup.h"
#include "config/app_config.h"
#include "platform/gtk/gtk_app.h"
#include "platform/gtk/gtk_window.h"
#include "support/page_call.h"
#include "support/virtual_display.h"
#include "windows/pointer_poller.h"
#include "windows/widget_state.h"

// Last: Xlib's macros would break the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#undef Status

extern char** environ;

namespace {

using namespace teroa;

// TEROA_BENCH_IDLE_SECONDS lengthens the idle phase, to attach a profiler to it.
// TEROA_BENCH_COMPOSITOR runs a compositor on the private display: the widget windows are then
// see-through and composite their pages, as on a desktop.
int idle_seconds() {
    const char* given = std::getenv("TEROA_BENCH_IDLE_SECONDS");
    const int seconds = given != nullptr ? std::atoi(given) : 0;
    return seconds > 0 ? seconds : 30;
}
constexpr int latency_rounds = 40;

constexpr const char* widget_page = R"(<!doctype html><title>Teroa widget</title>
<body style="margin:0;background:transparent"><div style="width:100px;height:60px;background:red"></div>
<script>
const bridge = window.__TEROA__;
bridge.invoke("app_ready", {}).then(() =>
  bridge.invoke("set_widget_interactive_rects", {input: {rects: [{x: 0, y: 0, width: 100, height: 60}]}}));
</script></body>)";

// The machine's load average over 1, 5 and 15 minutes, as /proc/loadavg has it.
std::string load_average() {
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

double monotonic_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

void pump_for(double ms) {
    const double until = monotonic_ms() + ms;
    while (monotonic_ms() < until) {
        if (!g_main_context_iteration(nullptr, FALSE))
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

template <class F>
bool pump_until(F done, double limit_ms = 60000) {
    const double until = monotonic_ms() + limit_ms;
    while (!done()) {
        if (monotonic_ms() > until) return false;
        if (!g_main_context_iteration(nullptr, FALSE))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// This process and its descendants (the web processes).
std::vector<pid_t> process_tree() {
    std::vector<pid_t> tree{getpid()};
    for (std::size_t i = 0; i < tree.size(); ++i)
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            std::ifstream stat(entry.path() / "stat");
            std::string line;
            if (!std::getline(stat, line)) continue;
            const std::size_t close = line.rfind(')');
            if (close == std::string::npos) continue;
            std::istringstream rest(line.substr(close + 2));
            char state = 0;
            int parent = 0;
            rest >> state >> parent;
            if (parent == tree[i]) tree.push_back(std::stoi(entry.path().filename().string()));
        }
    return tree;
}

// Proportional and private (unique) memory of one process. PSS shares a library's pages among
// every process on the machine that maps them, so it moves with what else runs; the private part
// is what this process alone costs.
struct Memory {
    long pss = 0;
    long uss = 0;
};

Memory memory_kib(pid_t pid) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    Memory memory;
    std::string line;
    while (std::getline(rollup, line)) {
        std::istringstream fields(line);
        std::string key;
        long value = 0;
        if (!(fields >> key >> value)) continue;  // the heading line names the range
        if (key == "Pss:") memory.pss = value;
        if (key == "Private_Clean:" || key == "Private_Dirty:") memory.uss += value;
    }
    return memory;
}

std::string process_name(pid_t pid) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

// Every process of the tree and the sums, keyed "pss<suffix>" and "private<suffix>".
void report_memory(const std::string& suffix) {
    Memory total;
    for (pid_t pid : process_tree()) {
        const Memory memory = memory_kib(pid);
        std::printf("  %-20s pss %7ld KiB  private %7ld KiB\n", process_name(pid).c_str(), memory.pss,
                    memory.uss);
        total.pss += memory.pss;
        total.uss += memory.uss;
    }
    std::printf("pss%s %ld\nprivate%s %ld\n", suffix.c_str(), total.pss, suffix.c_str(), total.uss);
}

// utime + stime in clock ticks.
long cpu_ticks(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::stol(field);
        if (i == 15) stime = std::stol(field);
    }
    return utime + stime;
}

std::string title_at(Display* display, int x, int y) {
    std::string title;
    const ::Window root = DefaultRootWindow(display);
    ::Window current = root;
    for (;;) {
        int local_x = 0, local_y = 0;
        ::Window child = 0;
        if (!XTranslateCoordinates(display, root, current, x, y, &local_x, &local_y, &child) || child == 0)
            break;
        char* name = nullptr;
        if (XFetchName(display, child, &name) && name != nullptr) {
            title = name;
            XFree(name);
            break;
        }
        current = child;
    }
    return title;
}

platform::CallOutcome call_from_main(platform::App& app, const std::string& name, json::Value args) {
    return teroa::testing::call_as_page(app, "main", std::string(app.own_origin()), name, std::move(args));
}

int run_child(bool widgets) {
    setvbuf(stdout, nullptr, _IOLBF, 0);
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("teroa-widget-bench-" + std::to_string(getpid()));
    for (const char* dir : {"runtime", "data", "config", "home"})
        std::filesystem::create_directories(root / dir);
    setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("HOME", (root / "home").c_str(), 1);
    setenv("GSETTINGS_BACKEND", "memory", 1);

    platform::gtk::GtkAppConfig config;
    config.app_id = std::string(kAppIdentifier);
    config.serve = [](std::string_view path) {
        platform::gtk::PageResponse response;
        response.content_type = "text/html";
        const std::string page = path.starts_with("/desktop-widget/")
                                     ? std::string(widget_page)
                                     : std::string("<!doctype html><title>Teroa</title>");
        response.body.assign(page.begin(), page.end());
        return response;
    };
    auto created = platform::gtk::GtkApp::create(std::move(config));
    if (!created.ok()) {
        std::fprintf(stderr, "no backend: %s\n", created.error().c_str());
        return 1;
    }
    std::unique_ptr<platform::gtk::GtkApp> app = std::move(created).value();
    app::register_facilities(*app);
    app::register_shared_state(*app);
    platform::WindowSpec main;
    main.label = std::string(kMainWindowLabel);
    main.url = std::string(kMainWindowUrl);
    main.title = std::string(kProductName);
    main.width = 1280;
    main.height = 820;
    if (!app->start(app::application_hooks({main}, app::default_setup_steps())).ok()) return 1;

    if (widgets) {
        setenv("TEROA_TAURI_WIDGET_QA_ALL", "1", 1);
        platform::CallOutcome opened =
            call_from_main(*app, "app_ready", json::Object{{"input", json::Object{{"qaAllWidgets", true}}}});
        if (!opened.ok) {
            std::fprintf(stderr, "opening failed: %s\n", opened.body.c_str());
            return 1;
        }
        if (!pump_until([] { return windows::running_widget_pointer_pollers() == 8; })) {
            std::fprintf(stderr, "pollers did not start\n");
            return 1;
        }
    }
    pump_for(5000);  // let the web processes settle
    report_memory("");

    // Idle: the pointer rests away from every window (eight pollers run with the widgets).
    Display* display = XOpenDisplay(nullptr);
    XWarpPointer(display, 0, DefaultRootWindow(display), 0, 0, 0, 0, 5, 1070);
    XFlush(display);
    pump_for(500);
    const long ticks_per_second = sysconf(_SC_CLK_TCK);
    long program_before = cpu_ticks(getpid());
    long web_before = 0;
    std::vector<pid_t> tree = process_tree();
    for (std::size_t i = 1; i < tree.size(); ++i)
        web_before += cpu_ticks(tree[i]);
    const double idle_start = monotonic_ms();
    // The loop sleeps until something arrives; a timer of its own ends the phase on time, since
    // an idle loop may have nothing else due for minutes.
    bool idle_over = false;
    g_timeout_add_seconds_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(idle_seconds()),
        [](gpointer over) {
            *static_cast<bool*>(over) = true;
            return G_SOURCE_REMOVE;
        },
        &idle_over, nullptr);
    while (!idle_over)
        g_main_context_iteration(nullptr, TRUE);
    const double idle_ms = monotonic_ms() - idle_start;
    std::printf("idle_load_average %s\n", load_average().c_str());
    long web_after = 0;
    for (std::size_t i = 1; i < tree.size(); ++i)
        web_after += cpu_ticks(tree[i]);
    const double per_minute = 60000.0 / idle_ms;
    std::printf("idle_program_cpu_ms_per_min %.1f\n",
                (cpu_ticks(getpid()) - program_before) * 1000.0 / ticks_per_second * per_minute);
    std::printf("idle_web_cpu_ms_per_min %.1f\n",
                (web_after - web_before) * 1000.0 / ticks_per_second * per_minute);
    // The same memory after the idle phase: pages that were still loading or collecting at the
    // first reading have come to rest.
    report_memory("_after_idle");

    if (!widgets) return 0;

    // Rect report to input shape: the pointer rests on the todo box; reports alternate between a
    // box under it and one away from it, and the X server is asked who takes the pointer.
    // The other bubbles go first: they share the title and may lie under the todo window.
    for (std::string_view type : windows::bubble_types)
        if (type != "todo")
            if (auto other = app->get_window(windows::widget_window_label(type))) (void)other->destroy();
    pump_for(500);
    std::shared_ptr<platform::Window> todo = app->get_window("teroa-widget-todo");
    Result<platform::PhysicalPosition> at =
        todo ? todo->outer_position() : Result<platform::PhysicalPosition>(fail(""));
    if (!at.ok()) return 1;
    const int px = at->x + 50, py = at->y + 30;
    XWarpPointer(display, 0, DefaultRootWindow(display), 0, 0, 0, 0, px, py);
    XFlush(display);
    std::fprintf(stderr, "todo at %d,%d; the pointer's window \"%s\"\n", at->x, at->y,
                 title_at(display, px, py).c_str());
    std::vector<double> latencies;
    for (int round = 0; round < latency_rounds; ++round) {
        const bool on_box = round % 2 == 1;
        windows::WidgetInteractiveRectsInput input;
        input.rects = {on_box ? windows::WidgetInteractiveRect{60, 100, 0, 0}
                              : windows::WidgetInteractiveRect{20, 20, 150, 150}};
        pump_for(600);  // past the grace of any earlier activity
        const double t0 = monotonic_ms();
        std::atomic<bool> reported{false};
        std::thread page([&] {
            (void)windows::set_widget_interactive_rects(*app, *todo, input);
            reported = true;
        });
        const bool flipped =
            pump_until([&] { return (title_at(display, px, py) == "Teroa widget") == on_box; }, 3000);
        const double t1 = monotonic_ms();
        pump_until([&] { return reported.load(); });  // the report may still wait for the loop
        page.join();
        if (flipped)
            latencies.push_back(t1 - t0);
        else {
            auto cursor = app->cursor_position();
            auto origin = todo->outer_position();
            auto size = todo->outer_size();
            auto scale = todo->scale_factor();
            std::fprintf(
                stderr,
                "round %d: the pointer's window stayed \"%s\"; decision %d cursor %d,%d window %d,%d "
                "%ux%u scale %.2f\n",
                round, title_at(display, px, py).c_str(),
                windows::decide_widget_pass_through(*app, *todo, "teroa-widget-todo"),
                cursor.ok() ? cursor->x : -1, cursor.ok() ? cursor->y : -1, origin.ok() ? origin->x : -1,
                origin.ok() ? origin->y : -1, size.ok() ? size->width : 0u, size.ok() ? size->height : 0u,
                scale.ok() ? *scale : 0.0);
        }
    }
    std::sort(latencies.begin(), latencies.end());
    if (!latencies.empty())
        std::printf("rect_to_shape_ms median %.2f p99 %.2f of %zu (load average %s)\n",
                    latencies[latencies.size() / 2],
                    latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)], latencies.size(),
                    load_average().c_str());

    // Pointer move to pass-through switch: the last report left the box under (px, py); the
    // pointer moves by XTest, as a mouse would, between the box and a point of the window off it,
    // and the loop is watched until the window is told to take or to ignore the pointer.
    std::shared_ptr<platform::gtk::GtkWebWindow> native = app->gtk_window("teroa-widget-todo");
    Result<platform::PhysicalSize> extent = todo->outer_size();
    int xtest_event = 0, xtest_error = 0, xtest_major = 0, xtest_minor = 0;
    if (native && extent.ok() &&
        XTestQueryExtension(display, &xtest_event, &xtest_error, &xtest_major, &xtest_minor)) {
        const int off_x = at->x + static_cast<int>(extent->width) - 10;
        const int off_y = at->y + static_cast<int>(extent->height) - 10;
        std::vector<double> onto, off;
        // Pauses of varying length, so that the moves fall at every phase of anything periodic.
        std::minstd_rand pauses(7);
        for (int round = 0; round < latency_rounds; ++round) {
            const bool to_box = round % 2 == 1;  // the pointer starts on the box
            pump_for(120 + static_cast<double>(pauses() % 1000) / 10.0);
            const double t0 = monotonic_ms();
            XTestFakeMotionEvent(display, -1, to_box ? px : off_x, to_box ? py : off_y, CurrentTime);
            XFlush(display);
            const bool switched =
                pump_until([&] { return native->ignores_cursor_for_test() == !to_box; }, 3000);
            const double t1 = monotonic_ms();
            if (switched)
                (to_box ? onto : off).push_back(t1 - t0);
            else
                std::fprintf(stderr, "pointer round %d: the window did not switch\n", round);
        }
        const auto report = [](const char* key, std::vector<double>& times) {
            std::sort(times.begin(), times.end());
            if (times.empty()) return;
            std::printf("%s median %.2f p99 %.2f of %zu (load average %s)\n", key, times[times.size() / 2],
                        times[std::min(times.size() - 1, times.size() * 99 / 100)], times.size(),
                        load_average().c_str());
        };
        report("pointer_onto_rect_to_switch_ms", onto);
        report("pointer_off_rect_to_switch_ms", off);
    } else {
        std::fprintf(stderr, "no XTest: the pointer moves are not measured\n");
    }
    XCloseDisplay(display);
    std::filesystem::remove_all(root);
    std::_Exit(0);  // the pollers are detached and use the application to the end
}

std::string run_self(const char* self, const char* mode) {
    int fds[2];
    if (pipe(fds) != 0) return "";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    char* argv[] = {const_cast<char*>(self), const_cast<char*>("--child"), const_cast<char*>(mode), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, self, &actions, nullptr, argv, environ) != 0) return "";
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string output;
    char buffer[512];
    ssize_t n = 0;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
        output.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    return output;
}

long figure_of(const std::string& output, const std::string& key) {
    const std::size_t at = output.find("\n" + key + " ");
    return at == std::string::npos ? 0 : std::atol(output.c_str() + at + key.size() + 2);
}

double figure_value(const std::string& output, const std::string& key) {
    const std::size_t at = output.find("\n" + key + " ");
    return at == std::string::npos ? 0 : std::atof(output.c_str() + at + key.size() + 2);
}

// What ticking alone costs on this machine: threads that do nothing but sleep one poll period
// in turn, for as long as the idle phase. The pollers cannot cost less than this.
double bare_sleeping_threads_cpu_ms_per_min(int count) {
    std::atomic<bool> stop{false};
    std::mutex mutex;
    double cpu_ms = 0;
    std::vector<std::thread> threads;
    const double start = monotonic_ms();
    for (int i = 0; i < count; ++i)
        threads.emplace_back([&] {
            while (!stop.load())
                std::this_thread::sleep_for(windows::widget_pointer_poll_period);
            timespec used{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
            std::lock_guard<std::mutex> held(mutex);
            cpu_ms += used.tv_sec * 1e3 + used.tv_nsec / 1e6;
        });
    std::this_thread::sleep_for(std::chrono::seconds(idle_seconds()));
    stop = true;
    for (std::thread& thread : threads)
        thread.join();
    return cpu_ms * 60000.0 / (monotonic_ms() - start);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--child") return run_child(std::string(argv[2]) == "widgets");
    std::unique_ptr<teroa::testing::VirtualDisplay> display;
    if (std::getenv("DISPLAY") == nullptr) {
        auto started = teroa::testing::VirtualDisplay::start(
            {.monitors = 1, .window_manager = true, .compositor = std::getenv("TEROA_BENCH_COMPOSITOR") != nullptr});
        if (!started.ok()) {
            std::fprintf(stderr, "no display: %s\n", started.error().c_str());
            return 1;
        }
        display = std::move(started).value();
    }
    const std::string alone = run_self(argv[0], "main");
    const std::string widgets = run_self(argv[0], "widgets");
    std::printf("main window alone:\n%swith 8 widget windows:\n%s", alone.c_str(), widgets.c_str());
    for (const char* key : {"pss", "private", "pss_after_idle", "private_after_idle"}) {
        const long a = figure_of(alone, key), w = figure_of(widgets, key);
        if (a > 0)
            std::printf("%s: main window alone %ld KiB, with 8 widget windows %ld KiB, ratio %.2f\n", key, a,
                        w, static_cast<double>(w) / a);
    }
    for (const char* key : {"idle_program_cpu_ms_per_min", "idle_web_cpu_ms_per_min"}) {
        const double a = figure_value(alone, key), w = figure_value(widgets, key);
        if (a > 0)
            std::printf("%s: main window alone %.1f, with 8 widget windows %.1f, ratio %.2f\n", key, a, w,
                        w / a);
    }
    const double alone_total =
        figure_value(alone, "idle_program_cpu_ms_per_min") + figure_value(alone, "idle_web_cpu_ms_per_min");
    const double widgets_total = figure_value(widgets, "idle_program_cpu_ms_per_min") +
                                 figure_value(widgets, "idle_web_cpu_ms_per_min");
    if (alone_total > 0)
        std::printf("idle_cpu_ms_per_min (program and web processes): main window alone %.1f, with 8 widget "
                    "windows %.1f, ratio %.2f\n",
                    alone_total, widgets_total, widgets_total / alone_total);
    std::printf("bare_threads_cpu_ms_per_min %.1f (8 threads that only sleep 80 ms in turn; load average %s)\n",
                bare_sleeping_threads_cpu_ms_per_min(8), load_average().c_str());
    return 0;
}
