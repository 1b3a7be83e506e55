// Dragging the real bar page in the real shell against the fake service, on a private X display:
// xdotool presses on the nav, moves the pointer in many small steps and lets go, while this
// process runs the shell's loop. Frames are counted two ways: the bar window's position changes
// as the X server reports them, and the page's animation frames (requestAnimationFrame
// timestamps); the page sends at most one drag step per animation frame. Reports frames per second and the
// share of frames that took more than 16 ms. TEROA_BENCH_DRAG_STEPS and TEROA_BENCH_DRAG_STEP_MS change the
// script (default 240 steps every 8 ms).
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "real_shell.h"
#include "support/pump_until.h"

extern char** environ;

namespace {

using namespace teroa;
using namespace teroa::testing;

int setting(const char* name, int fallback) {
    const char* given = std::getenv(name);
    const int value = given != nullptr ? std::atoi(given) : 0;
    return value > 0 ? value : fallback;
}

double monotonic_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// One xdotool run of the whole gesture, so that the pointer's pace does not depend on this
// process's loop.
int run_xdotool(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>("xdotool"));
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Intervals {
    std::size_t frames = 0;
    double seconds = 0;
    double over_16 = 0;
    double over_20 = 0;
    double median = 0;
    double p95 = 0;
    double worst = 0;
};

// From the times of the frames: the gaps between them.
Intervals intervals_of(std::vector<double> times) {
    Intervals result;
    if (times.size() < 2) return result;
    std::sort(times.begin(), times.end());
    std::vector<double> gaps;
    for (std::size_t i = 1; i < times.size(); ++i)
        gaps.push_back(times[i] - times[i - 1]);
    result.frames = gaps.size();
    result.seconds = (times.back() - times.front()) / 1e3;
    result.over_16 =
        static_cast<double>(std::count_if(gaps.begin(), gaps.end(), [](double g) { return g > 16.0; })) /
        gaps.size();
    result.over_20 =
        static_cast<double>(std::count_if(gaps.begin(), gaps.end(), [](double g) { return g > 20.0; })) /
        gaps.size();
    std::sort(gaps.begin(), gaps.end());
    result.median = gaps[gaps.size() / 2];
    result.p95 = gaps[std::min(gaps.size() - 1, gaps.size() * 95 / 100)];
    result.worst = gaps.back();
    return result;
}

void print(const char* what, const Intervals& figures) {
    std::printf(
        "%s: %zu frames in %.2f s, %.1f fps; frames over 16 ms %.1f%%, over 20 ms %.1f%%; gap median %.1f "
        "ms, "
        "p95 %.1f ms, worst %.1f ms\n",
        what, figures.frames, figures.seconds, figures.seconds > 0 ? figures.frames / figures.seconds : 0.0,
        figures.over_16 * 100, figures.over_20 * 100, figures.median, figures.p95, figures.worst);
}

std::vector<double> numbers_of(const std::string& text) {
    std::vector<double> values;
    std::istringstream in(text);
    std::string item;
    while (std::getline(in, item, ','))
        if (!item.empty()) values.push_back(std::atof(item.c_str()));
    return values;
}

// The page's animation frames while the flag is up, and whether the pointer has reached the page.
constexpr const char* page_probe = R"JS((() => {
  const probe = { frames: [], on: false, seen: false };
  window.__barDragProbe = probe;
  document.addEventListener("pointermove", () => { probe.seen = true; }, true);
  const frame = (time) => {
    if (probe.on) probe.frames.push(time);
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  return true;
})())JS";

int run() {
    const int steps = setting("TEROA_BENCH_DRAG_STEPS", 240);
    const int step_ms = setting("TEROA_BENCH_DRAG_STEP_MS", 8);
    Result<std::unique_ptr<RealShell>> started = RealShell::start({.locale = "ko"});
    if (!started.ok()) {
        std::fprintf(stderr, "the shell did not start: %s\n", started.error().c_str());
        return 1;
    }
    RealShell& shell = **started;
    const std::string bar = RealShell::widget_label("bar");
    if (Status opened = shell.open_widget("bar"); !opened.ok()) {
        std::fprintf(stderr, "no bar: %s\n", opened.error().c_str());
        return 1;
    }
    shell.run(bar, "window.__TEROA__.invoke('seed_widget_bar_items', { input: { selectedRoomId: null } });");
    if (shell.wait_value(bar, "document.querySelectorAll('.teroa-bar-chip').length === 5").empty()) {
        std::fprintf(stderr, "the bar shows no chips\n");
        return 1;
    }
    shell.wait_value(bar, page_probe);
    const std::string centre = shell.wait_value(
        bar,
        "(() => { const r = document.querySelector('.teroa-bar-divider').getBoundingClientRect(); "
        "return Math.round(r.left + r.width / 2) + ',' + Math.round(r.top + r.height / 2); })()");
    const std::vector<int> origin = shell.content_origin(bar);
    int x = 0, y = 0;
    if (origin.empty() || std::sscanf(centre.c_str(), "%d,%d", &x, &y) != 2) {
        std::fprintf(stderr, "no grip on the nav\n");
        return 1;
    }
    x += origin[0];
    y += origin[1];

    // Down and right, then back up: each step 3 px across and 2 px down (or up).
    // The pointer first rests on the grip until the page has seen it, so that the window takes the
    // press rather than letting it through.
    if (run_xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y)}) != 0 ||
        shell.wait_value(bar, "window.__barDragProbe.seen").empty()) {
        std::fprintf(stderr, "the pointer did not reach the bar\n");
        return 1;
    }
    std::vector<std::string> gesture{"mousedown", "1"};
    char pause[32];
    std::snprintf(pause, sizeof pause, "%.3f", step_ms / 1000.0);
    for (int step = 0; step < steps; ++step) {
        const int dy = step < steps / 2 ? 2 : -2;
        for (const std::string& part :
             {std::string("mousemove_relative"), std::string("--"), std::to_string(3), std::to_string(dy),
              std::string("sleep"), std::string(pause)})
            gesture.push_back(part);
    }
    gesture.push_back("mouseup");
    gesture.push_back("1");

    // The page at rest: 30 animation frames, which also has it drawing before the drag begins.
    const std::string rest = shell.wait_value(
        bar,
        "new Promise((done) => { const t0 = performance.now(); let n = 0; const f = () => (++n >= 30 ? "
        "done(String(performance.now() - t0)) : requestAnimationFrame(f)); requestAnimationFrame(f); })");
    shell.run(bar, "window.__barDragProbe.on = true;");
    std::vector<double> moves;
    std::vector<int> last = shell.window_frame(bar);
    const std::vector<int> first = last;
    std::atomic<bool> done{false};
    int xdotool_status = 0;
    const double began = monotonic_ms();
    std::thread pointer([&] {
        xdotool_status = run_xdotool(gesture);
        done = true;
    });
    pump_until([&] {
        const std::vector<int> now = shell.window_frame(bar);
        if (now.size() == 4 && now != last) {
            moves.push_back(monotonic_ms());
            last = now;
        }
        return done.load();
    });
    pointer.join();
    shell.run(bar, "window.__barDragProbe.on = false;");
    const double ended = monotonic_ms();
    // The last steps' replies.
    pump_until([&] {
        const std::vector<int> now = shell.window_frame(bar);
        if (now.size() == 4 && now != last) {
            moves.push_back(monotonic_ms());
            last = now;
        }
        return monotonic_ms() - ended > 300;
    });
    const std::vector<double> frames =
        numbers_of(shell.wait_value(bar, "window.__barDragProbe.frames.join(',') || '0'"));

    std::printf(
        "gesture: %d steps of (3, 2) px every %d ms by xdotool (exit %d), %.2f s; window from %d,%d to "
        "%d,%d\n",
        steps, step_ms, xdotool_status, (ended - began) / 1e3, first.size() == 4 ? first[0] : -1,
        first.size() == 4 ? first[1] : -1, last.size() == 4 ? last[0] : -1, last.size() == 4 ? last[1] : -1);
    std::printf("page at rest: 30 animation frames in %s ms\n", rest.c_str());
    print("bar window position changes", intervals_of(moves));
    print("page animation frames during the drag", intervals_of(frames));
    return 0;
}

}  // namespace

// The shell, the fake service and the display are stopped on the way out.
int main() { return run(); }
