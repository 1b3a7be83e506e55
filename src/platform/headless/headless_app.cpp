/*
 * Runs the application without a screen: windows, monitors, cursor, tray and shortcuts are entries
 * in one shared World behind one mutex, and tests can script, break and inspect them. Work from
 * other threads and simulated input goes into the World's queue; pump takes items out one at a
 * time and runs them on the thread that called it. Operations that can be made to fail ask the
 * World for an injected failure first and return before changing anything. Code from outside, such
 * as handlers, listeners and tasks, is called with the mutex released, because it may call back
 * into methods that lock it. The app must be started before page calls and run events have hooks
 * to reach.
 */
#include "platform/headless/headless_app.h"

#include <chrono>
#include <cstdio>
#include <future>

#include "platform/headless/world.h"

namespace teroa::platform::headless {

namespace {

// Keeps only its id; whether it is shown is read from the World at each call, so set_tray_shown
// also affects icons already handed out.
class HeadlessTrayIcon final : public TrayIcon {
public:
    HeadlessTrayIcon(std::shared_ptr<World> world, std::string id)
        : world_(std::move(world)), id_(std::move(id)) {}
    const std::string& id() const override { return id_; }
    bool shown() const override {
        std::lock_guard<std::mutex> held(world_->mutex);
        return world_->tray_shown;
    }

private:
    std::shared_ptr<World> world_;
    std::string id_;
};

// Registered accelerators are kept as exact text and not parsed, so two spellings of one key
// combination are two entries. Registering twice or unregistering an unknown text succeeds and is
// still recorded.
class HeadlessShortcuts final : public GlobalShortcuts {
public:
    explicit HeadlessShortcuts(std::shared_ptr<World> world) : world_(std::move(world)) {}

    void set_handler(ShortcutHandler handler) override {
        std::lock_guard<std::mutex> held(world_->mutex);
        handler_ = std::move(handler);
    }
    Status register_shortcut(std::string_view accelerator) override {
        std::lock_guard<std::mutex> held(world_->mutex);
        // Checked before the set is touched, so a failed registration leaves neither an entry nor
        // a record.
        if (auto text = world_->injected("register_shortcut", "shortcut")) return fail(*text);
        registered_.insert(std::string(accelerator));
        world_->record("shortcut", "register_shortcut", std::string(accelerator));
        return ok_status();
    }
    Status unregister_shortcut(std::string_view accelerator) override {
        std::lock_guard<std::mutex> held(world_->mutex);
        if (auto text = world_->injected("unregister_shortcut", "shortcut")) return fail(*text);
        registered_.erase(std::string(accelerator));
        world_->record("shortcut", "unregister_shortcut", std::string(accelerator));
        return ok_status();
    }
    bool is_registered(std::string_view accelerator) override {
        std::lock_guard<std::mutex> held(world_->mutex);
        return registered_.count(std::string(accelerator)) > 0;
    }

    // Under the world's lock.
    ShortcutHandler handler_;
    std::set<std::string> registered_;

private:
    std::shared_ptr<World> world_;
};

// Answers folder picks from a scripted queue instead of asking a user.
class HeadlessDialogs final : public Dialogs {
public:
    explicit HeadlessDialogs(std::shared_ptr<World> world) : world_(std::move(world)) {}

    // Calls done before it returns, on the caller's thread. Each pick uses up one scripted answer,
    // oldest first; with none left, done gets an empty optional, just as for a scripted empty
    // answer.
    void pick_folder(std::string title,
                     std::function<void(std::optional<std::filesystem::path>)> done) override {
        std::optional<std::filesystem::path> answer;
        {
            std::lock_guard<std::mutex> held(world_->mutex);
            world_->record("dialogs", "pick_folder", title);
            if (!answers_.empty()) {
                answer = answers_.front();
                answers_.pop_front();
            }
        }
        // Outside the lock, since done may call the app again and the mutex is not recursive.
        done(std::move(answer));
    }

    std::deque<std::optional<std::filesystem::path>> answers_;  // under the world's lock

private:
    std::shared_ptr<World> world_;
};

// Opens nothing and keeps what was asked for. The url: and path: prefixes let one list hold both
// kinds and still tell them apart.
class RecordingOpener final : public Opener {
public:
    explicit RecordingOpener(std::shared_ptr<World> world) : world_(std::move(world)) {}

    Status open_url(std::string_view url) override { return open("open_url", "url:" + std::string(url)); }
    Status open_path(const std::filesystem::path& path) override {
        return open("open_path", "path:" + path.string());
    }

    std::vector<std::string> opened_;  // under the world's lock

private:
    Status open(const char* name, std::string what) {
        std::lock_guard<std::mutex> held(world_->mutex);
        if (auto text = world_->injected(name, "opener")) return fail(*text);
        // Recorded before the push, which moves the text away.
        world_->record("opener", name, what);
        opened_.push_back(std::move(what));
        return ok_status();
    }
    std::shared_ptr<World> world_;
};

class RecordingNotifications final : public Notifications {
public:
    explicit RecordingNotifications(std::shared_ptr<World> world) : world_(std::move(world)) {}
    Status notify(std::string_view title, std::string_view body) override {
        std::lock_guard<std::mutex> held(world_->mutex);
        if (auto text = world_->injected("notify", "notifications")) return fail(*text);
        // Title and body are joined into one line: "Done" and "3 files" become "Done: 3 files".
        // Notifications are kept in this list and not written to the operation log.
        notified_.push_back(std::string(title) + ": " + std::string(body));
        return ok_status();
    }
    std::vector<std::string> notified_;

private:
    std::shared_ptr<World> world_;
};

}  // namespace

// Holds the facility objects whose types are private to this source file, so the header needs only
// a forward declaration.
struct HeadlessApp::Facilities {
    explicit Facilities(const std::shared_ptr<World>& world, std::shared_ptr<Opener> injected_opener)
        : shortcuts(world),
          dialogs(world),
          recording_opener(world),
          notifications(world),
          external_opener(std::move(injected_opener)) {}
    HeadlessShortcuts shortcuts;
    HeadlessDialogs dialogs;
    RecordingOpener recording_opener;
    RecordingNotifications notifications;
    // May be null; when set, it is used in place of the recording opener.
    std::shared_ptr<Opener> external_opener;
    std::optional<TraySpec> tray;  // under the world's lock
};

// Members are built in the order the class declares them, whatever the order here, so config_ and
// world_ must be declared before facilities_, which is built from both.
HeadlessApp::HeadlessApp(HeadlessConfig config)
    : config_(std::move(config)),
      world_(std::make_shared<World>()),
      facilities_(std::make_unique<Facilities>(world_, config_.opener)),
      loop_thread_(std::this_thread::get_id()),
      workers_(std::make_unique<WorkerPool>()) {
    // With no monitors configured there is one of 1920 by 1080, whose work area is 1040 high and
    // so leaves 40 rows outside it, as a panel would.
    if (config_.monitors.empty()) {
        Monitor monitor;
        monitor.name = "HEADLESS-1";
        monitor.size = PhysicalSize{1920, 1080};
        monitor.work_area = Rect{{0, 0}, {1920, 1040}};
        config_.monitors.push_back(monitor);
    }
    // From here on the World's copies count: set_monitors and set_cursor change those and leave
    // config_ as it was.
    world_->monitors = config_.monitors;
    world_->primary_index = config_.primary_index;
    world_->cursor = config_.cursor;
}

HeadlessApp::~HeadlessApp() {
    // The workers go first, while the World and the facilities their jobs may use still exist.
    workers_.reset();
    // Windows and the world hold each other; the app's end breaks the ring.
    std::map<std::string, std::shared_ptr<HeadlessWindow>, std::less<>> windows;
    std::deque<QueuedItem> queue;
    {
        // Swapping moves windows and queued items into locals declared outside this block, so
        // their destructors run after the mutex is released and may lock it themselves.
        std::lock_guard<std::mutex> held(world_->mutex);
        windows.swap(world_->windows);
        queue.swap(world_->queue);
    }
}

// Enough for a test that pumps by itself: it sets up the hooks and delivers the ready event, but
// does not enter a loop.
Status HeadlessApp::start(AppHooks hooks) {
    hooks_ = std::move(hooks);
    // Set again here because the app may have been constructed on another thread than the one that
    // starts it.
    loop_thread_ = std::this_thread::get_id();
    Status started = start_loop(*this, hooks_);
    if (!started.ok()) return fail(setup_failed_text(started.error()));
    RunEvent ready;
    ready.kind = RunEvent::Kind::ready;
    if (hooks_.run_event_handler) hooks_.run_event_handler(*this, ready);
    return ok_status();
}

// Starts the app and blocks until an exit request goes through. A failed start prints its text and
// returns the setup failure code without entering the loop.
int HeadlessApp::run(AppHooks hooks) {
    Status started = start(std::move(hooks));
    if (!started.ok()) {
        std::fprintf(stderr, "%s\n", started.error().c_str());
        return setup_failure_exit_code;
    }
    for (;;) {
        pump();
        // Checked between draining and waiting: the exit code is set inside pump, and waiting
        // first could sleep forever on an empty queue.
        if (auto code = exit_code()) return *code;
        std::unique_lock<std::mutex> held(world_->mutex);
        // The predicate is tested under the lock before sleeping, so an item queued after pump
        // returned is not missed.
        world_->wake.wait(held, [this] { return !world_->queue.empty(); });
    }
}

// Runs queued items in order until the queue is empty or an exit code is set, and does not wait
// for more. Items queued by a running item are handled in the same call; items behind a completed
// exit stay in the queue.
void HeadlessApp::pump() {
    for (;;) {
        QueuedItem item;
        {
            std::lock_guard<std::mutex> held(world_->mutex);
            if (world_->queue.empty() || exit_code_.has_value()) return;
            // The item is taken out before it runs, so a task that pumps again, as call does, goes
            // on with the next item instead of repeating this one.
            item = std::move(world_->queue.front());
            world_->queue.pop_front();
        }
        switch (item.kind) {
            case QueuedItem::Kind::task:
                item.task();
                break;
            case QueuedItem::Kind::window_event:
                deliver_window_event(item.label, item.event);
                break;
            case QueuedItem::Kind::exit_request:
                deliver_exit_request(item.exit_code);
                break;
        }
    }
}

// Window listeners hear the event first, then the run event handler. A close request destroys the
// window only if it is still not prevented after both.
void HeadlessApp::deliver_window_event(const std::string& label, WindowEvent event) {
    std::shared_ptr<HeadlessWindow> window;
    {
        std::lock_guard<std::mutex> held(world_->mutex);
        auto found = world_->windows.find(label);
        // The shared pointer keeps the window alive through the listeners, even if one of them
        // destroys it.
        if (found != world_->windows.end()) window = found->second;
    }
    // A close request for a window that is already gone has nobody to ask.
    if (!window && event.kind == WindowEvent::Kind::close_requested) return;
    bool prevented = false;
    if (window)
        for (const WindowEventListener& listener : window->listeners())
            listener(event, prevented);
    RunEvent run_event;
    run_event.kind = RunEvent::Kind::window_event;
    run_event.window_label = label;
    run_event.window = event;
    // The handler sees what the listeners decided and has the last word, since the flag is read
    // again from run_event below.
    run_event.prevented = prevented;
    if (hooks_.run_event_handler) hooks_.run_event_handler(*this, run_event);
    if (event.kind == WindowEvent::Kind::close_requested && !run_event.prevented && window) {
        Status destroyed = window->destroy();
        if (!destroyed.ok())
            std::fprintf(stderr, "failed to close window %s: %s\n", label.c_str(), destroyed.error().c_str());
    }
}

// Asks first, then announces: a prevented request ends here and the loop goes on. Otherwise the
// exit event is delivered before the code is stored, so exit_code() is still empty while that
// handler runs.
void HeadlessApp::deliver_exit_request(int code) {
    RunEvent requested;
    requested.kind = RunEvent::Kind::exit_requested;
    requested.exit_code = code;
    if (hooks_.run_event_handler) hooks_.run_event_handler(*this, requested);
    if (requested.prevented) return;
    RunEvent exited;
    exited.kind = RunEvent::Kind::exit;
    exited.exit_code = code;
    if (hooks_.run_event_handler) hooks_.run_event_handler(*this, exited);
    std::lock_guard<std::mutex> held(world_->mutex);
    exit_code_ = code;
}

std::optional<int> HeadlessApp::exit_code() const {
    std::lock_guard<std::mutex> held(world_->mutex);
    return exit_code_;
}

// May be called from any thread; the task runs when the loop gets to it, even if the caller is the
// loop thread.
void HeadlessApp::post(std::function<void()> task) {
    std::lock_guard<std::mutex> held(world_->mutex);
    QueuedItem item;
    // The kind is left at its default, which therefore has to be the task kind for pump to run it.
    item.task = std::move(task);
    world_->enqueue(std::move(item));
}

bool HeadlessApp::on_loop_thread() const { return std::this_thread::get_id() == loop_thread_; }

// Only queues a request, so items already waiting run first and the handler may still refuse. The
// operation is logged at once, whether or not the exit then happens.
void HeadlessApp::exit(int code) {
    std::lock_guard<std::mutex> held(world_->mutex);
    world_->record("app", "exit", std::to_string(code));
    QueuedItem item;
    item.kind = QueuedItem::Kind::exit_request;
    item.exit_code = code;
    world_->enqueue(std::move(item));
}

// Builds the record from the spec, then stores record and window under one hold of the lock, so
// other threads see both or neither.
Result<std::shared_ptr<Window>> HeadlessApp::create_window(const WindowSpec& spec) {
    std::unique_lock<std::mutex> held(world_->mutex);
    if (auto text = world_->injected("create_window", spec.label)) return fail(*text);
    if (world_->records.count(spec.label) > 0)
        return fail("a window labelled " + spec.label + " already exists");
    WindowRecord record;
    record.spec = spec;
    record.url = spec.url;
    record.visible = spec.visible;
    // A window created hidden does not take focus, even if the spec asks for it.
    record.focused = spec.visible && spec.focus;
    record.always_on_top = spec.always_on_top;
    record.shadow = spec.shadow;
    PhysicalPosition origin;
    // Without a primary monitor, or with an index past the end of the list, the origin keeps its
    // default value.
    if (world_->primary_index && *world_->primary_index < world_->monitors.size())
        origin = world_->monitors[*world_->primary_index].position;
    const double scale = world_->scale_at(origin);
    record.position = origin;
    // A given position replaces the monitor's origin and is not added to it. It is converted with
    // the scale found at that origin, as the size is.
    if (spec.position)
        record.position =
            PhysicalPosition{to_physical(spec.position->x, scale), to_physical(spec.position->y, scale)};
    record.size = PhysicalSize{to_physical_extent(spec.width, scale), to_physical_extent(spec.height, scale)};
    if (spec.min_size) record.min_size = Size{*spec.min_size};
    if (spec.max_size) record.max_size = Size{*spec.max_size};
    auto window = std::make_shared<HeadlessWindow>(world_, spec.label);
    world_->records[spec.label] = std::move(record);
    world_->windows[spec.label] = window;
    world_->record(spec.label, "create_window", spec.url);
    // Released by hand, because what follows may need to lock the World again.
    held.unlock();
    tell_geometry_changed(*world_);
    return std::shared_ptr<Window>(window);
}

std::shared_ptr<Window> HeadlessApp::get_window(std::string_view label) {
    std::lock_guard<std::mutex> held(world_->mutex);
    // The map's transparent comparison lets a string_view be looked up without building a string.
    auto found = world_->windows.find(label);
    if (found == world_->windows.end()) return nullptr;
    return found->second;
}

// The labels come out sorted, in the order of the map, and not in order of creation.
std::vector<std::string> HeadlessApp::window_labels() {
    std::lock_guard<std::mutex> held(world_->mutex);
    std::vector<std::string> labels;
    for (const auto& [label, window] : world_->windows)
        labels.push_back(label);
    return labels;
}

Result<std::vector<Monitor>> HeadlessApp::monitors() {
    std::lock_guard<std::mutex> held(world_->mutex);
    if (auto text = world_->injected("monitors", "app")) return fail(*text);
    return world_->monitors;
}

Result<std::optional<Monitor>> HeadlessApp::primary_monitor() {
    std::lock_guard<std::mutex> held(world_->mutex);
    if (auto text = world_->injected("primary_monitor", "app")) return fail(*text);
    return world_->primary_monitor();
}

Result<PhysicalPosition> HeadlessApp::cursor_position() {
    std::lock_guard<std::mutex> held(world_->mutex);
    if (auto text = world_->injected("cursor_position", "app")) return fail(*text);
    return world_->cursor;
}

// The listener is kept either way; the result tells the caller whether cursor moves will be
// announced too. If not, set_cursor changes the position silently.
bool HeadlessApp::watch_pointer_geometry(std::function<void()> listener) {
    std::lock_guard<std::mutex> held(world_->mutex);
    world_->geometry_listeners.push_back(std::move(listener));
    return config_.reports_pointer_moves;
}

// The event goes into a list for emitted() to return. Its own name serves as the failure target,
// so one event can be made to fail while others pass.
Status HeadlessApp::emit(std::string_view event, const json::Value& payload, EventTarget target) {
    std::lock_guard<std::mutex> held(world_->mutex);
    if (auto text = world_->injected("emit", std::string(event))) return fail(*text);
    world_->emitted.push_back(EmittedEvent{std::string(event), payload, target.label});
    world_->record("app", "emit", std::string(event));
    return ok_status();
}

Result<std::filesystem::path> HeadlessApp::data_dir() {
    std::lock_guard<std::mutex> held(world_->mutex);
    if (auto text = world_->injected("data_dir", "app")) return fail(*text);
    // An unset directory is an error, so callers do not end up with an empty path that would
    // resolve against the working directory.
    if (config_.data_dir.empty()) return fail("no data directory in this headless configuration");
    return config_.data_dir;
}

Result<std::filesystem::path> HeadlessApp::config_dir() {
    std::lock_guard<std::mutex> held(world_->mutex);
    if (auto text = world_->injected("config_dir", "app")) return fail(*text);
    if (config_.config_dir.empty()) return fail("no configuration directory in this headless configuration");
    return config_.config_dir;
}

const std::string& HeadlessApp::own_origin() const { return config_.origin; }

std::optional<Icon> HeadlessApp::default_window_icon() const { return config_.default_window_icon; }

// The new spec replaces any earlier one, so simulated clicks reach the handlers of the latest
// tray.
Result<std::shared_ptr<TrayIcon>> HeadlessApp::create_tray(TraySpec spec) {
    std::lock_guard<std::mutex> held(world_->mutex);
    if (auto text = world_->injected("create_tray", "tray")) return fail(*text);
    world_->record("tray", "create_tray", spec.id);
    // Copied before the spec is moved away, because the icon needs it afterwards.
    std::string id = spec.id;
    facilities_->tray = std::move(spec);
    return std::shared_ptr<TrayIcon>(std::make_shared<HeadlessTrayIcon>(world_, std::move(id)));
}

GlobalShortcuts& HeadlessApp::shortcuts() { return facilities_->shortcuts; }
Dialogs& HeadlessApp::dialogs() { return facilities_->dialogs; }
Opener& HeadlessApp::opener() {
    // With an opener from the configuration, the recording one is bypassed and opened() stays
    // empty.
    if (facilities_->external_opener) return *facilities_->external_opener;
    return facilities_->recording_opener;
}
Notifications& HeadlessApp::notifications() { return facilities_->notifications; }
StateRegistry& HeadlessApp::states() { return states_; }
WorkerPool& HeadlessApp::workers() { return *workers_; }
const CommandHandler& HeadlessApp::command_handler() const { return hooks_.command_handler; }
const CallAdmission& HeadlessApp::call_admission() const { return hooks_.call_admission; }
const NonBlockingCommand& HeadlessApp::non_blocking_command() const { return hooks_.non_blocking_command; }

// Failures are keyed by operation name and target together: the name "notify" goes with the target
// "notifications", and "create_window" with the window's label. Setting the same pair again
// replaces its text.
void HeadlessApp::fail_operation(std::string name, std::string text, std::string target) {
    std::lock_guard<std::mutex> held(world_->mutex);
    world_->failures[{std::move(name), std::move(target)}] = std::move(text);
}

void HeadlessApp::clear_failures() {
    std::lock_guard<std::mutex> held(world_->mutex);
    world_->failures.clear();
}

std::vector<Operation> HeadlessApp::operations() const {
    std::lock_guard<std::mutex> held(world_->mutex);
    return world_->log;
}

std::vector<Operation> HeadlessApp::operations_on(std::string_view target) const {
    std::lock_guard<std::mutex> held(world_->mutex);
    std::vector<Operation> out;
    for (const Operation& op : world_->log)
        if (op.target == target) out.push_back(op);
    return out;
}

void HeadlessApp::clear_operations() {
    std::lock_guard<std::mutex> held(world_->mutex);
    world_->log.clear();
}

std::vector<EmittedEvent> HeadlessApp::emitted() const {
    std::lock_guard<std::mutex> held(world_->mutex);
    return world_->emitted;
}

std::optional<WindowRecord> HeadlessApp::window_record(std::string_view label) const {
    std::lock_guard<std::mutex> held(world_->mutex);
    auto found = world_->records.find(label);
    if (found == world_->records.end()) return std::nullopt;
    return found->second;
}

// Both values change under one lock, so no reader sees a new list with an old primary index.
// Listeners are told after it is released.
void HeadlessApp::set_monitors(std::vector<Monitor> monitors, std::optional<std::size_t> primary_index) {
    {
        std::lock_guard<std::mutex> held(world_->mutex);
        world_->monitors = std::move(monitors);
        world_->primary_index = primary_index;
    }
    tell_geometry_changed(*world_);
}

void HeadlessApp::set_cursor(PhysicalPosition cursor) {
    {
        std::lock_guard<std::mutex> held(world_->mutex);
        world_->cursor = cursor;
    }
    if (config_.reports_pointer_moves) tell_geometry_changed(*world_);
}

// The label is looked up when the event is delivered, not here, so the window may appear or go in
// between.
void HeadlessApp::queue_window_event(const std::string& label, WindowEvent event) {
    std::lock_guard<std::mutex> held(world_->mutex);
    QueuedItem item;
    item.kind = QueuedItem::Kind::window_event;
    item.label = label;
    item.event = event;
    world_->enqueue(std::move(item));
}

// The handler is looked up when the task runs, so a tray created after the click but before the
// pump receives it. With no tray or no handler the click is dropped.
void HeadlessApp::click_tray(TrayIconEvent event) {
    post([this, event] {
        std::function<void(const TrayIconEvent&)> handler;
        {
            std::lock_guard<std::mutex> held(world_->mutex);
            if (facilities_->tray) handler = facilities_->tray->on_icon_event;
        }
        if (handler) handler(event);
    });
}

void HeadlessApp::choose_tray_item(std::string item_id) {
    post([this, item_id = std::move(item_id)] {
        std::function<void(const std::string&)> handler;
        {
            std::lock_guard<std::mutex> held(world_->mutex);
            if (facilities_->tray) handler = facilities_->tray->on_menu_event;
        }
        // Called on the copy after the lock is released, so the menu handler may create a tray or
        // exit the app.
        if (handler) handler(item_id);
    });
}

void HeadlessApp::set_tray_shown(bool shown) {
    std::lock_guard<std::mutex> held(world_->mutex);
    world_->tray_shown = shown;
}

std::optional<TraySpec> HeadlessApp::tray_spec() const {
    std::lock_guard<std::mutex> held(world_->mutex);
    return facilities_->tray;
}

// Registration is checked at the press, the handler when the task runs. Unregistering in between
// does not take back a press already queued.
void HeadlessApp::press_shortcut(std::string accelerator, ShortcutState state) {
    {
        // Only a registered accelerator is grabbed, so only it reaches the handler.
        std::lock_guard<std::mutex> held(world_->mutex);
        if (facilities_->shortcuts.registered_.count(accelerator) == 0) return;
    }
    post([this, accelerator = std::move(accelerator), state] {
        ShortcutHandler handler;
        {
            std::lock_guard<std::mutex> held(world_->mutex);
            handler = facilities_->shortcuts.handler_;
        }
        if (handler) handler(accelerator, state);
    });
}

std::set<std::string> HeadlessApp::registered_shortcuts() const {
    std::lock_guard<std::mutex> held(world_->mutex);
    return facilities_->shortcuts.registered_;
}

// Answers are used in the order they were scripted, one for each pick; an empty one means that no
// folder was chosen.
void HeadlessApp::script_folder_pick(std::optional<std::filesystem::path> answer) {
    std::lock_guard<std::mutex> held(world_->mutex);
    facilities_->dialogs.answers_.push_back(std::move(answer));
}

std::vector<std::string> HeadlessApp::opened() const {
    std::lock_guard<std::mutex> held(world_->mutex);
    return facilities_->recording_opener.opened_;
}

std::vector<std::string> HeadlessApp::notified() const {
    std::lock_guard<std::mutex> held(world_->mutex);
    return facilities_->notifications.notified_;
}

// Delivers a page call as if a page had made it and blocks until the answer arrives, pumping
// meanwhile. Tasks waiting in the queue therefore run on the calling thread, inside this call.
CallOutcome HeadlessApp::call(std::string name, json::Value args, std::string label,
                              std::optional<std::string> origin) {
    // A promise can only be moved; sharing it lets the lambda be copied and keeps the promise
    // alive for as long as the responder is.
    auto answer = std::make_shared<std::promise<CallOutcome>>();
    std::future<CallOutcome> outcome = answer->get_future();
    PageCall page_call;
    page_call.name = std::move(name);
    page_call.args.value = std::move(args);
    page_call.window_label = std::move(label);
    // Without an explicit origin the call counts as coming from the app's own pages; passing one
    // lets a test act as a foreign page.
    page_call.origin = origin ? *origin : config_.origin;
    deliver_page_call(*this, std::move(page_call),
                      Responder([answer](CallOutcome result) { answer->set_value(std::move(result)); }));
    // A command may hand work to the loop; keep it turning while the answer is out.
    while (outcome.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
        pump();
    return outcome.get();
}

}  // namespace teroa::platform::headless
