/*
 * Runs one measurement on both sides of a process boundary. run_child spawns an executable, reads
 * its standard output to the end and fills a ChildRun; run_child_program is what the spawned side
 * runs. There a page served from memory makes its calls, the handler notes each measured arrival
 * in an Arrivals, and the final "result" call prints the figures and ends the main loop. The two
 * sides share only the five command-line arguments and the "load" and "roundtrip" lines. As the
 * executable may be another build, changing either format breaks that comparison.
 */
#include "gtk_backend_children.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtk/gtk.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/assembly.h"
#include "app/setup.h"
#include "core/json.h"
#include "platform/gtk/gtk_app.h"
#include "platform/gtk/page_bridge.h"

// Handed to posix_spawn so that a child inherits this process's environment, DISPLAY included.
extern char** environ;

namespace teroa::bench {
namespace {

using namespace teroa::platform;

// Calls before the measured ones, so that the scripts on both sides have settled.
constexpr int warmup_calls = 300;

// One page for every child: it reports its load event, then makes its calls one after the other,
// through the shell's bridge when the page has one and through a bare message handler otherwise.
constexpr const char* bench_page = R"HTML(<!doctype html><html><head><title>bench</title></head><body>
<p>benchmark page</p>
<script>
const teroa = window.__TEROA__;
const call = teroa ? (name, input) => teroa.invoke(name, { input })
                   : (name, input) => window.webkit.messageHandlers.bare.postMessage({ name, input });
window.addEventListener("load", async () => {
  await call("loaded", null);
  for (let i = 0; i < CALLS; i++) await call("COMMAND", { i });
  await call("result", null);
});
</script></body></html>)HTML";

// Fills in the first occurrence of each placeholder; 5 and 7 are the placeholders' lengths, and a
// missing one would make replace throw. The warm-up is added here, so 2,000 calls give a loop of
// 2,300. The command lands unescaped inside a JavaScript string and so must hold no quote or
// backslash.
std::string page_text(const std::string& command, int calls) {
    std::string page = bench_page;
    page.replace(page.find("CALLS"), 5, std::to_string(calls + warmup_calls));
    page.replace(page.find("COMMAND"), 7, command);
    return page;
}

// The monotonic clock is shared by the processes of one machine, so a child can subtract the start
// time its parent read from its own reading.
double monotonic_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// User plus system time in microseconds, summed over the threads of this process, so work done on
// a worker thread counts too.
double own_cpu_us() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e6 + usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
}

// The web processes this process started: children named by WebKit's web process.
std::vector<int> web_processes() {
    std::vector<int> pids;
    const std::string parent = std::to_string(getpid());
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return pids;
    while (dirent* entry = readdir(proc)) {
        const int pid = std::atoi(entry->d_name);
        // Entries that are not process ids, such as "self", convert to 0.
        if (pid <= 0) continue;
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        // A process can end between the listing and this read; it is then skipped.
        if (!std::getline(stat, line)) continue;
        // The name stands in parentheses and may itself hold spaces or parentheses, so only the
        // last ")" reliably ends it.
        const std::size_t close = line.rfind(')');
        // The kernel keeps 15 characters of a process name, which cuts the final "s" off
        // WebKitWebProcess. Matching the full name would find nothing.
        if (close == std::string::npos || line.find("(WebKitWebProces") == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 2));
        std::string state, ppid;
        rest >> state >> ppid;
        if (ppid == parent) pids.push_back(pid);
    }
    closedir(proc);
    return pids;
}

// Processor time of another process in microseconds, or 0 once its stat file can no longer be
// read. The kernel counts in clock ticks: at 100 ticks a second one tick is 10,000 us, so over
// 2,000 calls the result moves in steps of 5 us per call.
double process_cpu_us(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return 0;
    // Skipping the ")" and the space after it puts the stream at field 3, the state.
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    std::string field;
    double utime = 0, stime = 0;
    // Fields 3 to 13 come before utime (14) and stime (15).
    for (int i = 3; i <= 13; ++i)
        rest >> field;
    rest >> utime >> stime;
    return (utime + stime) * 1e6 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The page makes its calls one after the other, so the gap between two arrivals is one whole
// round trip as the page sees it (answer, page resumes, next call), timed with a clock finer than
// the page's own. Processor time is read at the first measured arrival and at the last.
class Arrivals {
public:
    // `calls` leaves out the warm-up; it is the divisor for processor time per call.
    explicit Arrivals(int calls) : calls_(calls) {}

    // Takes the time of one arrival. Called for each warm-up and measured call and once more for
    // "result", whose arrival closes the gap of the last measured call.
    void note() {
        std::lock_guard<std::mutex> held(mutex_);
        at_ms_.push_back(monotonic_ms());
        // With 300 warm-up calls this is arrival 301, the first measured one. The process list
        // must be filled before web_cpu can sum over it, and the own reading comes after the /proc
        // scan so that the scan's cost is not charged to the calls.
        if (at_ms_.size() == warmup_calls + 1) {
            web_ = web_processes();
            ui_cpu_start_ = own_cpu_us();
            web_cpu_start_ = web_cpu();
        }
    }

    // Reads the processor times first, so that collecting and sorting the gaps is not counted.
    // "result" must have been noted before this runs.
    void print() {
        std::lock_guard<std::mutex> held(mutex_);
        const double ui_cpu = own_cpu_us() - ui_cpu_start_;
        const double web = web_cpu() - web_cpu_start_;
        std::vector<double> gaps;
        // The first gap runs from arrival 301 to 302. With 2,000 calls there are 2,301 arrivals,
        // so indices 301 to 2,300 give exactly 2,000 gaps.
        for (std::size_t i = warmup_calls + 1; i < at_ms_.size(); ++i)
            gaps.push_back(at_ms_[i] - at_ms_[i - 1]);
        std::sort(gaps.begin(), gaps.end());
        // Picks from the sorted gaps: of 2,000, the median is index 1,000 and p95 index 1,900; of
        // 10, they are indices 5 and 9. The index is capped at the last gap, and no gaps give 0.
        const auto at = [&gaps](std::size_t per_cent) {
            return gaps.empty() ? 0.0 : gaps[std::min(gaps.size() - 1, gaps.size() * per_cent / 100)];
        };
        // run_child looks for the word "roundtrip " and parses the rest of the line as JSON,
        // reading the values by these keys.
        std::printf("roundtrip {\"median\":%.4f,\"p95\":%.4f,\"ui_cpu\":%.2f,\"web_cpu\":%.2f,\"calls\":%zu}\n",
                    at(50), at(95), ui_cpu / calls_, web / calls_, gaps.size());
        // Standard output is a pipe here and so fully buffered; the flush also sends the earlier
        // "load" line before the program starts to end.
        std::fflush(stdout);
    }

private:
    // Takes no lock: the callers already hold mutex_, which cannot be locked twice by one thread.
    // Start and end readings sum over the same processes, those found at the first measured
    // arrival.
    double web_cpu() const {
        double total = 0;
        for (int pid : web_)
            total += process_cpu_us(pid);
        return total;
    }

    std::mutex mutex_;
    int calls_;
    std::vector<double> at_ms_;
    std::vector<int> web_;
    double ui_cpu_start_ = 0;
    double web_cpu_start_ = 0;
};

// The two calls that belong to the bench itself; run_shell also uses this to let them past the
// shell's admission check.
bool is_marker(const std::string& name) { return name == "loaded" || name == "result"; }

// Notes the arrivals of the measured calls and answers the page's two markers: the load event, and
// the end, which prints the report and ends the program. False for every other call.
bool answer_marker(App& app, const PageCall& call, const Responder& responder, double started_ms,
                   Arrivals& arrivals, const std::string& measured) {
    if (call.name == "loaded") std::printf("load %.3f\n", monotonic_ms() - started_ms);
    // "result" is noted before the report is printed, otherwise the last measured call would have
    // no closing arrival.
    if (call.name == measured || call.name == "result") arrivals.note();
    // A measured call has been noted by now but not answered; false leaves the answer to the
    // caller, so its handling is part of the timed gap.
    if (!is_marker(call.name)) return false;
    if (call.name == "result") {
        arrivals.print();
        app.exit(0);
    }
    responder.resolve("null");
    return true;
}

// The requested path is ignored, so each request gets the same page. The returned function owns
// the text and does not depend on the caller's string.
gtk::PageServer serve_text(std::string page) {
    return [page = std::move(page)](std::string_view) {
        gtk::PageResponse response;
        response.content_type = "text/html";
        response.body.assign(page.begin(), page.end());
        return response;
    };
}

// The size matches the window of run_bare, so that both sides lay out and draw the same page area.
WindowSpec main_window() {
    WindowSpec main;
    main.label = "main";
    main.url = "/app/";
    main.width = 1280;
    main.height = 820;
    return main;
}

// The backend with a handler of its own that answers every call at once.
int run_platform(double started_ms, int calls) {
    gtk::GtkAppConfig config;
    config.app_id = "app.teroa.bench";
    config.serve = serve_text(page_text("ping", calls));
    Result<std::unique_ptr<gtk::GtkApp>> created = gtk::GtkApp::create(std::move(config));
    if (!created.ok()) {
        std::fprintf(stderr, "%s\n", created.error().c_str());
        return 1;
    }
    gtk::GtkApp& app = **created;
    AppHooks hooks;
    hooks.startup_windows.push_back(main_window());
    auto arrivals = std::make_shared<Arrivals>(calls);
    // The hooks are moved into the app, so the handler shares ownership of the arrivals. The name
    // "ping" must equal the one given to page_text, or no measured call would be noted.
    hooks.command_handler = [started_ms, arrivals](App& a, const PageCall& call, const Responder& responder) {
        if (!answer_marker(a, call, responder, started_ms, *arrivals, "ping")) responder.resolve("null");
        return true;
    };
    return app.run(std::move(hooks));
}

// Private folders for one run of the real shell, removed at the end.
class PrivateFolders {
public:
    // Must run before the app is created, so that start-up already sees the private folders. If no
    // folder can be made, root_ stays empty, the environment is left as it was and the destructor
    // removes nothing.
    PrivateFolders() {
        // A writable array, since mkdtemp puts the final name in place of the X's.
        char name[] = "/tmp/teroa-bench-XXXXXX";
        if (mkdtemp(name) == nullptr) return;
        root_ = name;
        for (const auto& [variable, folder] : {std::pair{"XDG_RUNTIME_DIR", "runtime"}, std::pair{"XDG_DATA_HOME", "data"},
                                               std::pair{"XDG_CONFIG_HOME", "config"}, std::pair{"XDG_CACHE_HOME", "cache"},
                                               std::pair{"HOME", "home"}}) {
            std::filesystem::create_directories(root_ / folder);
            setenv(variable, (root_ / folder).c_str(), 1);
        }
        // Without the session bus address and with settings kept in memory, a run neither reads
        // nor changes the user's stored GSettings.
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        setenv("GSETTINGS_BACKEND", "memory", 1);
    }
    ~PrivateFolders() {
        // The error_code overload reports a failed removal instead of throwing, which a destructor
        // must not do.
        std::error_code ignored;
        if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
    }
    PrivateFolders(const PrivateFolders&) = delete;
    PrivateFolders& operator=(const PrivateFolders&) = delete;

private:
    std::filesystem::path root_;
};

// The program's own assembly, hooks and setup, with `command` as the measured call; the bench's
// two markers are let through and answered here.
int run_shell(double started_ms, int calls, const std::string& command) {
    // Declared first, so the environment is set before the app exists and the folders are removed
    // only after the app is destroyed.
    PrivateFolders folders;
    gtk::GtkAppConfig config;
    config.app_id = "app.teroa.bench";
    config.serve = serve_text(page_text(command, calls));
    Result<std::unique_ptr<gtk::GtkApp>> created = gtk::GtkApp::create(std::move(config));
    if (!created.ok()) {
        std::fprintf(stderr, "%s\n", created.error().c_str());
        return 1;
    }
    gtk::GtkApp& app = **created;
    app::register_facilities(app);
    app::register_shared_state(app);
    AppHooks hooks = app::application_hooks({main_window()}, app::default_setup_steps());
    auto arrivals = std::make_shared<Arrivals>(calls);
    // The capture copies the original hook before the assignment replaces it. Markers skip it, as
    // they are no commands of the shell; other calls, the measured one included, still pay for the
    // real check.
    hooks.call_admission = [admit = hooks.call_admission](const PageCall& call) {
        return is_marker(call.name) ? ok_status() : admit(call);
    };
    hooks.command_handler = [handle = hooks.command_handler, started_ms, arrivals, command](
                                App& a, const PageCall& call, const Responder& responder) {
        // A marker stops at answer_marker. For the measured command it notes the arrival and
        // returns false, so the shell's own handler runs and answers.
        return answer_marker(a, call, responder, started_ms, *arrivals, command) || handle(a, call, responder);
    };
    return app.run(std::move(hooks));
}

// State for the signal handler, which gets it as a raw pointer; it lives on run_bare's stack, and
// the main loop runs inside that function.
struct Bare {
    double started_ms;
    std::unique_ptr<Arrivals> arrivals;
    bool bridge;
};

// Both the property value and its text are new and owned here, hence the two releases. A missing
// property reads as "undefined", which matches none of the names handled.
std::string string_property(JSCValue* object, const char* name) {
    JSCValue* value = jsc_value_object_get_property(object, name);
    char* chars = jsc_value_to_string(value);
    std::string text = chars;
    g_free(chars);
    g_object_unref(value);
    return text;
}

void bare_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
    auto* bare = static_cast<Bare*>(data);
    JSCContext* context = jsc_value_get_context(message);
    // Behind the bridge a call comes as the page's call text; the isolated side's start-up messages
    // are objects, answered and not counted.
    std::optional<gtk::BridgeCall> sent;
    if (bare->bridge) {
        if (jsc_value_is_string(message)) {
            char* chars = jsc_value_to_string(message);
            sent = gtk::read_bridge_call(chars);
            g_free(chars);
        }
        // Reached for a message that is no string and for text that read_bridge_call does not
        // accept. Both still get a reply, so the sender's promise settles.
        if (!sent) {
            JSCValue* null_value = jsc_value_new_null(context);
            webkit_script_message_reply_return_value(reply, null_value);
            g_object_unref(null_value);
            return;
        }
    }
    const std::string name = sent ? sent->name : string_property(message, "name");
    if (name == "loaded") std::printf("load %.3f\n", monotonic_ms() - bare->started_ms);
    // Same counting as in answer_marker: "loaded" is left out, "result" closes the last gap.
    if (name == "ping" || name == "result") bare->arrivals->note();
    if (name == "result") {
        bare->arrivals->print();
        // Only asks the loop to end once control returns to it, so the reply below is still given.
        gtk_main_quit();
    }
    // The bridge's isolated side hands its page the reply that the answer holds.
    JSCValue* answer = nullptr;
    if (sent) {
        const std::string detail = gtk::bridge_reply(sent->id, true, "null");
        // The array is built from type and value pairs, and G_TYPE_NONE marks its end. The reply
        // carries the call's id, by which it can be matched to its call.
        answer = jsc_value_new_array(context, G_TYPE_STRING, detail.c_str(), G_TYPE_NONE);
    } else {
        answer = jsc_value_new_null(context);
    }
    webkit_script_message_reply_return_value(reply, answer);
    g_object_unref(answer);
}

// TRUE ends the signal's emission, as bare_message has replied on each of its paths.
gboolean bare_message_with_reply(WebKitUserContentManager* m, JSCValue* v, WebKitScriptMessageReply* r, gpointer d) {
    bare_message(m, v, r, d);
    return TRUE;
}

void bare_serve(WebKitURISchemeRequest* request, gpointer data) {
    const auto* page = static_cast<const std::string*>(data);
    // The stream reads the page's bytes in place, without a copy, so the string must outlive the
    // request; it is a local of run_bare, which is still in gtk_main.
    GInputStream* stream = g_memory_input_stream_new_from_data(page->data(), static_cast<gssize>(page->size()), nullptr);
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(page->size()), "text/html");
    g_object_unref(stream);
}

// The reference: one window, one view, one handler, nothing else; with `bridge`, the handler sits
// in the bridge's isolated world and the shell's two bridge scripts go into the page.
int run_bare(double started_ms, int calls, bool bridge) {
    gtk_init(nullptr, nullptr);
    Bare bare{started_ms, std::make_unique<Arrivals>(calls), bridge};
    const std::string page = page_text("ping", calls);
    WebKitWebContext* context = webkit_web_context_new();
    // The const_cast only fits the pointer through gpointer; bare_serve reads the text and never
    // writes it.
    webkit_web_context_register_uri_scheme(context, "teroa", bare_serve, const_cast<std::string*>(&page), nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context), "teroa");
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    const char* handler = bridge ? gtk::bridge_handler : "bare";
    webkit_user_content_manager_register_script_message_handler_with_reply(content, handler,
                                                                           bridge ? gtk::bridge_world : nullptr);
    // The signal's detail must equal the handler name registered above, otherwise messages would
    // never reach the callback.
    g_signal_connect(content, (std::string("script-message-with-reply-received::") + handler).c_str(),
                     G_CALLBACK(bare_message_with_reply), &bare);
    if (bridge) {
        const std::string page_side(gtk::page_world_bridge_script(false));
        const std::string isolated_side(gtk::isolated_world_bridge_script());
        // Both scripts go in at document start because the page's inline script looks for
        // window.__TEROA__ just once, while the page is being parsed.
        WebKitUserScript* isolated = webkit_user_script_new_for_world(
            isolated_side.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
            gtk::bridge_world, nullptr, nullptr);
        WebKitUserScript* in_page =
            webkit_user_script_new(page_side.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(content, isolated);
        webkit_user_content_manager_add_script(content, in_page);
        // The content manager holds its own references, so the local ones are dropped.
        webkit_user_script_unref(isolated);
        webkit_user_script_unref(in_page);
    }
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 820);
    // The context and the content manager can be set only at construction, which is why the view
    // is built with g_object_new.
    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings,
                                              "user-content-manager", content, nullptr));
    gtk_container_add(GTK_CONTAINER(window), view);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "teroa://localhost/app/");
    gtk_widget_show_all(window);
    // Blocks until bare_message handles "result"; `bare` and `page` have to stay alive until then.
    gtk_main();
    return 0;
}

// readlink does not terminate its text, so one byte is kept free for the zero. Failure gives an
// empty path, which then makes the spawn in run_child fail.
std::string self_path() {
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {};
    path[n] = '\0';
    return path;
}

// The parser may hold a number as a double or as a signed or unsigned integer, so each form is
// tried. A missing key or a value of another type gives 0.
double number_at(const json::Value& object, const char* key) {
    const json::Value* v = object.find(key);
    if (v == nullptr) return 0.0;
    if (const auto* d = std::get_if<double>(&v->data())) return *d;
    if (const auto* u = std::get_if<std::uint64_t>(&v->data())) return static_cast<double>(*u);
    if (const auto* i = std::get_if<std::int64_t>(&v->data())) return static_cast<double>(*i);
    return 0.0;
}

}  // namespace

// The command passed to run_shell is both what the page calls and what is counted. run_child does
// not look at the exit code; it sees an unknown kind by the missing output lines.
int run_child_program(const std::string& mode, double started_ms, int calls) {
    if (mode == "bare") return run_bare(started_ms, calls, false);
    if (mode == "bare_bridge") return run_bare(started_ms, calls, true);
    if (mode == "platform") return run_platform(started_ms, calls);
    if (mode == "shell_call") return run_shell(started_ms, calls, "get_authenticated_surfaces_enabled");
    if (mode == "shell_pool") return run_shell(started_ms, calls, "read_active_project_room");
    std::fprintf(stderr, "unknown child kind %s\n", mode.c_str());
    return 2;
}

// Blocks until the child has finished. `ok` is set only after both output lines were found and the
// report parsed, so each early return leaves it unset.
ChildRun run_child(const std::string& mode, int calls, const std::string& executable) {
    ChildRun run;
    int fds[2];
    if (pipe(fds) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    // Hides the child's messages, warnings of the libraries included; run a child by hand to see
    // them.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string self = executable.empty() ? self_path() : executable;
    char started[64];
    // Read just before the spawn, so the load time includes creating the process and loading its
    // libraries.
    std::snprintf(started, sizeof started, "%.6f", monotonic_ms());
    std::vector<std::string> args = {self, "--child", mode, started, std::to_string(calls)};
    std::vector<char*> argv;
    // argv points into the strings of `args`, which must not change until the spawn is done.
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The read below ends only when no write end is open. Keeping this copy would make it wait
    // forever.
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        return run;
    }
    std::string output;
    char buffer[512];
    ssize_t n = 0;
    // Reading to the end comes before waitpid, since a child facing a full pipe could not exit.
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
        output.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    // For "load 512.000" and a newline, `load` is 0 and `trip` is 13: the time is read from offset
    // 5, and the JSON runs from offset 23 up to the next newline.
    std::size_t load = output.find("load ");
    std::size_t trip = output.find("roundtrip ");
    if (load == std::string::npos || trip == std::string::npos) return run;
    run.load_ms = std::atof(output.c_str() + load + 5);
    Result<json::Value> result = json::parse(output.substr(trip + 10, output.find('\n', trip) - trip - 10));
    if (!result.ok()) return run;
    run.median_ms = number_at(*result, "median");
    run.p95_ms = number_at(*result, "p95");
    run.ui_cpu_us_per_call = number_at(*result, "ui_cpu");
    run.web_cpu_us_per_call = number_at(*result, "web_cpu");
    run.ok = true;
    return run;
}

}  // namespace teroa::bench
