#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/headless/headless_app.h"

// The state every part of the headless backend shares, behind one mutex. Internal to the backend.
namespace teroa::platform::headless {

class HeadlessWindow;

struct QueuedItem {
    enum class Kind { task, window_event, exit_request };
    Kind kind = Kind::task;
    std::function<void()> task;
    std::string label;
    WindowEvent event;
    int exit_code = 0;
};

struct World {
    mutable std::mutex mutex;
    std::condition_variable wake;
    std::deque<QueuedItem> queue;

    std::vector<Monitor> monitors;
    std::optional<std::size_t> primary_index;
    PhysicalPosition cursor;
    bool tray_shown = true;

    std::map<std::string, std::shared_ptr<HeadlessWindow>, std::less<>> windows;
    std::map<std::string, WindowRecord, std::less<>> records;
    std::vector<Operation> log;
    std::vector<EmittedEvent> emitted;
    // (name, target) -> text; target "*" matches every target.
    std::map<std::pair<std::string, std::string>, std::string> failures;
    // Told of every change that a window's pointer geometry reads.
    std::vector<std::function<void()>> geometry_listeners;

    // Call with the mutex held.
    std::optional<std::string> injected(const std::string& name, const std::string& target) const {
        auto found = failures.find({name, target});
        if (found == failures.end()) found = failures.find({name, "*"});
        if (found == failures.end()) return std::nullopt;
        return found->second;
    }
    void record(std::string target, std::string name, std::string detail = {}) {
        log.push_back(Operation{std::move(target), std::move(name), std::move(detail)});
    }
    void enqueue(QueuedItem item) {
        queue.push_back(std::move(item));
        wake.notify_all();
    }
    // The scale of the monitor holding `at`, else of the primary monitor, else 1.
    double scale_at(PhysicalPosition at) const;
    // The monitor holding the point, if any.
    std::optional<Monitor> monitor_holding(PhysicalPosition at) const;
    std::optional<Monitor> primary_monitor() const;
};

// Calls the geometry listeners; the caller must not hold the world's lock.
void tell_geometry_changed(World& world);

// A window record seen through the Window interface.
class HeadlessWindow final : public Window {
public:
    HeadlessWindow(std::shared_ptr<World> world, std::string label);

    const std::string& label() const override { return label_; }
    Status show() override;
    Status hide() override;
    Status set_focus() override;
    Status minimize() override;
    Status unminimize() override;
    Result<bool> is_visible() override;
    Result<bool> is_minimized() override;
    Status destroy() override;
    Status close() override;
    Result<PhysicalPosition> outer_position() override;
    Result<PhysicalSize> outer_size() override;
    Result<PhysicalSize> inner_size() override;
    Status set_position(Position position) override;
    Status set_size(Size size) override;
    Status set_min_size(std::optional<Size> size) override;
    Status set_max_size(std::optional<Size> size) override;
    Result<double> scale_factor() override;
    Result<std::optional<Monitor>> current_monitor() override;
    Result<PointerGeometry> pointer_geometry() override;
    Status set_always_on_top(bool on) override;
    Status set_ignore_cursor_events(bool ignore) override;
    Status set_input_region(std::optional<InputRegion> region) override;
    Status set_shadow(bool on) override;
    Status set_background_color(std::optional<Rgba> color) override;
    Status set_overlay_icon(std::optional<Icon> icon) override;
    Status eval(std::string_view script) override;
    Status navigate(std::string_view path) override;
    void on_window_event(WindowEventListener listener) override;

    // Listeners, copied so that they run without the world's lock.
    std::vector<WindowEventListener> listeners() const;

private:
    // Runs `change` on the record under the lock, after the failure check; logs it.
    Status change(const char* name, std::string detail, const std::function<void(WindowRecord&)>& change);
    // Tells the geometry listeners of a change that succeeded.
    Status moved(Status changed);
    template <class T>
    Result<T> query(const char* name, const std::function<T(const WindowRecord&)>& read);

    std::shared_ptr<World> world_;
    std::string label_;
    std::vector<WindowEventListener> listeners_;  // guarded by world_->mutex
};

// Logical to physical pixels, rounded half away from zero and saturated.
std::int32_t to_physical(double logical, double scale);
std::uint32_t to_physical_extent(double logical, double scale);

inline constexpr const char* window_gone_text = "the window has been destroyed";

}  // namespace teroa::platform::headless
