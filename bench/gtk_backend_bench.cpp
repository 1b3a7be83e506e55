// The desktop backend against a bare WebKitGTK window loading the same page: the time from process
// start to the page's load event, and the command round trip (median and p99 over 1,000 calls made
// from the page). Every measurement runs in a child process of its own on one X display (a private
// one when DISPLAY is unset).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <gtk/gtk.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "bench_machine.h"
#include "core/json.h"
#include "platform/gtk/gtk_app.h"
#include "support/virtual_display.h"

extern char** environ;

namespace {

using namespace teroa;
using namespace teroa::platform;

constexpr int round_trip_calls = 1000;

// One page for both programs: it reports its load event and then times sequential calls, through
// the shell's bridge when it has one and through a bare message handler otherwise.
constexpr const char* bench_page = R"HTML(<!doctype html><html><head><title>bench</title></head><body>
<p>benchmark page</p>
<script>
const teroa = window.__TEROA__;
const call = teroa ? (name, input) => teroa.invoke(name, { input })
                   : (name, input) => window.webkit.messageHandlers.bare.postMessage({ name, input });
window.addEventListener("load", async () => {
  await call("loaded", null);
  for (let i = 0; i < CALLS; i++) await call("ping", { i });
  await call("result", null);
});
</script></body></html>)HTML";

std::string page_text() {
    std::string page = bench_page;
    page.replace(page.find("CALLS"), 5, std::to_string(round_trip_calls));
    return page;
}

double monotonic_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// --- the children ---

// The page makes its calls one after the other, so the gap between two arrivals is one whole
// round trip as the page sees it (answer, page resumes, next call), timed with a clock finer than
// the page's own.
struct Arrivals {
    std::mutex mutex;
    std::vector<double> at_ms;

    void note() {
        std::lock_guard<std::mutex> held(mutex);
        at_ms.push_back(monotonic_ms());
    }

    void print() {
        std::lock_guard<std::mutex> held(mutex);
        std::vector<double> gaps;
        for (std::size_t i = 1; i < at_ms.size(); ++i)
            gaps.push_back(at_ms[i] - at_ms[i - 1]);
        std::sort(gaps.begin(), gaps.end());
        double median = gaps.empty() ? 0 : gaps[gaps.size() / 2];
        double p99 = gaps.empty() ? 0 : gaps[std::min(gaps.size() - 1, gaps.size() * 99 / 100)];
        std::printf("roundtrip {\"median\":%.4f,\"p99\":%.4f}\n", median, p99);
        std::fflush(stdout);
    }
};

int run_teroa(double started_ms) {
    gtk::GtkAppConfig config;
    config.app_id = "app.teroa.bench";
    std::string page = page_text();
    config.serve = [page](std::string_view) {
        gtk::PageResponse response;
        response.content_type = "text/html";
        response.body.assign(page.begin(), page.end());
        return response;
    };
    Result<std::unique_ptr<gtk::GtkApp>> created = gtk::GtkApp::create(std::move(config));
    if (!created.ok()) {
        std::fprintf(stderr, "%s\n", created.error().c_str());
        return 1;
    }
    gtk::GtkApp& app = **created;
    AppHooks hooks;
    WindowSpec main;
    main.label = "main";
    main.url = "/app/";
    main.width = 1280;
    main.height = 820;
    hooks.startup_windows.push_back(main);
    auto arrivals = std::make_shared<Arrivals>();
    hooks.command_handler = [started_ms, arrivals](App& a, const PageCall& call, const Responder& responder) {
        if (call.name == "loaded") std::printf("load %.3f\n", monotonic_ms() - started_ms);
        if (call.name == "ping" || call.name == "result") arrivals->note();
        if (call.name == "result") {
            arrivals->print();
            a.exit(0);
        }
        responder.resolve("null");
        return true;
    };
    return app.run(std::move(hooks));
}

struct Bare {
    double started_ms;
    Arrivals arrivals;
};

void bare_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                  gpointer data) {
    auto* bare = static_cast<Bare*>(data);
    JSCValue* name_value = jsc_value_object_get_property(message, "name");
    char* name = jsc_value_to_string(name_value);
    if (std::strcmp(name, "loaded") == 0) std::printf("load %.3f\n", monotonic_ms() - bare->started_ms);
    if (std::strcmp(name, "ping") == 0 || std::strcmp(name, "result") == 0) bare->arrivals.note();
    if (std::strcmp(name, "result") == 0) {
        bare->arrivals.print();
        gtk_main_quit();
    }
    g_free(name);
    g_object_unref(name_value);
    JSCValue* null_value = jsc_value_new_null(jsc_value_get_context(message));
    webkit_script_message_reply_return_value(reply, null_value);
    g_object_unref(null_value);
}

gboolean bare_message_with_reply(WebKitUserContentManager* m, JSCValue* v, WebKitScriptMessageReply* r,
                                 gpointer d) {
    bare_message(m, v, r, d);
    return TRUE;
}

void bare_serve(WebKitURISchemeRequest* request, gpointer) {
    static const std::string page = page_text();
    GInputStream* stream =
        g_memory_input_stream_new_from_data(page.data(), static_cast<gssize>(page.size()), nullptr);
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(page.size()), "text/html");
    g_object_unref(stream);
}

// The reference: one window, one view, one handler, nothing else.
int run_bare(double started_ms) {
    gtk_init(nullptr, nullptr);
    Bare bare;
    bare.started_ms = started_ms;
    WebKitWebContext* context = webkit_web_context_new();
    webkit_web_context_register_uri_scheme(context, "teroa", bare_serve, nullptr, nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context),
                                                          "teroa");
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "bare", nullptr);
    g_signal_connect(content, "script-message-with-reply-received::bare", G_CALLBACK(bare_message_with_reply),
                     &bare);
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 820);
    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings",
                                              settings, "user-content-manager", content, nullptr));
    gtk_container_add(GTK_CONTAINER(window), view);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "teroa://localhost/app/");
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}

// --- the parent ---

struct ChildRun {
    double load_ms = 0;
    double median_ms = 0;
    double p99_ms = 0;
    bool ok = false;
};

std::string self_path() {
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {};
    path[n] = '\0';
    return path;
}

ChildRun run_child(const std::string& mode) {
    ChildRun run;
    int fds[2];
    if (pipe(fds) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string self = self_path();
    char started[64];
    std::snprintf(started, sizeof started, "%.6f", monotonic_ms());
    std::vector<std::string> args = {self, "--child", mode, started};
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        return run;
    }
    std::string output;
    char buffer[512];
    ssize_t n = 0;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
        output.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    std::size_t load = output.find("load ");
    std::size_t trip = output.find("roundtrip ");
    if (load == std::string::npos || trip == std::string::npos) return run;
    run.load_ms = std::atof(output.c_str() + load + 5);
    Result<json::Value> result = json::parse(output.substr(trip + 10, output.find('\n', trip) - trip - 10));
    if (!result.ok()) return run;
    auto number = [](const json::Value* v) {
        if (v == nullptr) return 0.0;
        if (const auto* d = std::get_if<double>(&v->data())) return *d;
        if (const auto* u = std::get_if<std::uint64_t>(&v->data())) return static_cast<double>(*u);
        if (const auto* i = std::get_if<std::int64_t>(&v->data())) return static_cast<double>(*i);
        return 0.0;
    };
    run.median_ms = number(result->find("median"));
    run.p99_ms = number(result->find("p99"));
    run.ok = true;
    return run;
}

std::vector<double>& startup_times(const std::string& mode) {
    static std::map<std::string, std::vector<double>> times;
    return times[mode];
}

// Round-trip medians by mode, quiet and with every core busy.
std::vector<double>& round_trip_medians(const std::string& mode, bool loaded) {
    static std::map<std::pair<std::string, bool>, std::vector<double>> medians;
    return medians[{mode, loaded}];
}

void BM_StartToLoadEvent(benchmark::State& state, const std::string& mode, bool loaded) {
    state.counters["load_avg"] = bench::load_average();
    const bench::BusyCores busy(loaded);
    for (auto _ : state) {
        ChildRun run = run_child(mode);
        if (!run.ok) {
            state.SkipWithError("child failed");
            return;
        }
        state.SetIterationTime(run.load_ms / 1e3);
        if (!loaded) startup_times(mode).push_back(run.load_ms);
        round_trip_medians(mode, loaded).push_back(run.median_ms);
        state.counters["roundtrip_median_ms"] = run.median_ms;
        state.counters["roundtrip_p99_ms"] = run.p99_ms;
    }
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

BENCHMARK_CAPTURE(BM_StartToLoadEvent, teroa, std::string("teroa"), false)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StartToLoadEvent, bare_webkit, std::string("bare"), false)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StartToLoadEvent, teroa_loaded, std::string("teroa"), true)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StartToLoadEvent, bare_webkit_loaded, std::string("bare"), true)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--child") {
        double started = std::atof(argv[3]);
        return std::string(argv[2]) == "teroa" ? run_teroa(started) : run_bare(started);
    }
    std::unique_ptr<teroa::testing::VirtualDisplay> display;
    if (std::getenv("DISPLAY") == nullptr) {
        Result<std::unique_ptr<teroa::testing::VirtualDisplay>> started =
            teroa::testing::VirtualDisplay::start(
                {.monitors = 1, .window_manager = true, .compositor = false});
        if (!started.ok()) {
            std::fprintf(stderr, "no display: %s\n", started.error().c_str());
            return 1;
        }
        display = std::move(started).value();
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    double teroa_ms = median(startup_times("teroa"));
    double bare_ms = median(startup_times("bare"));
    if (bare_ms > 0)
        std::printf(
            "start to load event, median of runs: teroa %.1f ms, bare WebKitGTK %.1f ms, ratio %.2f\n",
            teroa_ms, bare_ms, teroa_ms / bare_ms);
    for (const bool loaded : {false, true}) {
        const double teroa_trip = median(round_trip_medians("teroa", loaded));
        const double bare_trip = median(round_trip_medians("bare", loaded));
        if (bare_trip > 0)
            std::printf("command round trip, %s, median of runs' medians: teroa %.3f ms, bare WebKitGTK %.3f ms, "
                        "ratio %.2f (goal <= 1.2)\n",
                        loaded ? "every core busy" : "quiet", teroa_trip, bare_trip, teroa_trip / bare_trip);
    }
    return 0;
}
