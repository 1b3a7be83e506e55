/*
 * Carries out window operations on records in the shared world instead of on a real display. Most
 * methods pass a small lambda to change() or query(), which lock the world's mutex, find the
 * record by label and let an injected failure take the place of the work. Changes are logged;
 * queries are not. destroy() and close() also queue a window event rather than calling listeners
 * themselves. Geometry listeners run only after the mutex is released, since it is not recursive
 * and a listener may well ask a window for its geometry.
 */
#include <cmath>
#include <limits>

#include "platform/headless/world.h"

namespace teroa::platform::headless {

// Clamps while the value is still a double, because casting a double outside the integer's range
// is undefined. 10.5 at scale 1.5 is 15.75 and gives 16; -2.5 at scale 1 gives -3.
std::int32_t to_physical(double logical, double scale) {
    const double value = std::round(logical * scale);
    // NaN fails both limit comparisons below and would otherwise reach the cast.
    if (std::isnan(value)) return 0;
    if (value <= std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    if (value >= std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value);
}

// Extents are unsigned, so anything below zero becomes 0 instead of wrapping to a huge size.
std::uint32_t to_physical_extent(double logical, double scale) {
    const double value = std::round(logical * scale);
    // Written as a negation so that NaN, which is not greater than 0, is caught here along with
    // zero and negative values.
    if (!(value > 0)) return 0;
    if (value >= std::numeric_limits<std::uint32_t>::max()) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(value);
}

namespace {

// The right and bottom edges are exclusive: a monitor at x 0 with width 1920 holds 0 to 1919, and
// 1920 falls to a neighbour placed there. Without this, a point on a shared edge would be in both.
bool contains(const Monitor& monitor, PhysicalPosition at) {
    // 64-bit arithmetic keeps position plus size from overflowing for a monitor near the end of
    // the 32-bit range.
    const std::int64_t x = at.x, y = at.y;
    return x >= monitor.position.x && y >= monitor.position.y &&
           x < std::int64_t{monitor.position.x} + monitor.size.width &&
           y < std::int64_t{monitor.position.y} + monitor.size.height;
}

// Gives the log text of the position as it was asked for, unit included, before any scaling. A
// test can so tell a logical request from a physical one that ends at the same pixel.
std::string describe(const Position& position) {
    if (const auto* p = std::get_if<PhysicalPosition>(&position))
        return "physical " + std::to_string(p->x) + "," + std::to_string(p->y);
    const auto& l = std::get<LogicalPosition>(position);
    return "logical " + std::to_string(l.x) + "," + std::to_string(l.y);
}

std::string describe(const Size& size) {
    if (const auto* p = std::get_if<PhysicalSize>(&size))
        return "physical " + std::to_string(p->width) + "x" + std::to_string(p->height);
    const auto& l = std::get<LogicalSize>(size);
    return "logical " + std::to_string(l.width) + "x" + std::to_string(l.height);
}

}  // namespace

// Where monitors overlap, the first in the list wins. Reads the world without locking, so the
// caller must hold the mutex.
double World::scale_at(PhysicalPosition at) const {
    for (const Monitor& monitor : monitors)
        if (contains(monitor, at)) return monitor.scale_factor;
    // The index is set apart from the list, so it is checked against the size before use.
    if (primary_index && *primary_index < monitors.size()) return monitors[*primary_index].scale_factor;
    return 1.0;
}

// Unlike scale_at() this has no fallback: a point outside all monitors still gets a scale but no
// monitor.
std::optional<Monitor> World::monitor_holding(PhysicalPosition at) const {
    for (const Monitor& monitor : monitors)
        if (contains(monitor, at)) return monitor;
    return std::nullopt;
}

// An index past the end of the list counts as having no primary monitor.
std::optional<Monitor> World::primary_monitor() const {
    if (!primary_index || *primary_index >= monitors.size()) return std::nullopt;
    return monitors[*primary_index];
}

// The list is copied under the lock and called after it, so a listener may use the world or add
// another listener. One added during the calls is first told of the next change.
void tell_geometry_changed(World& world) {
    std::vector<std::function<void()>> listeners;
    {
        std::lock_guard<std::mutex> held(world.mutex);
        listeners = world.geometry_listeners;
    }
    for (const std::function<void()>& listener : listeners)
        listener();
}

HeadlessWindow::HeadlessWindow(std::shared_ptr<World> world, std::string label)
    : world_(std::move(world)), label_(std::move(label)) {}

// The order matters: a missing window is reported before an injected failure, and either one
// returns before the record or the log is touched. The log therefore holds only changes that took
// effect. `apply` runs with the mutex held and must not call anything that locks it again.
Status HeadlessWindow::change(const char* name, std::string detail,
                              const std::function<void(WindowRecord&)>& apply) {
    std::lock_guard<std::mutex> held(world_->mutex);
    auto record = world_->records.find(label_);
    // Callers can keep a shared pointer to the window after its record is erased, so each call
    // looks the record up anew.
    if (record == world_->records.end()) return fail(window_gone_text);
    if (auto text = world_->injected(name, label_)) return fail(*text);
    apply(record->second);
    world_->record(label_, name, std::move(detail));
    return ok_status();
}

// The argument is evaluated first, so change() has already released the mutex when the listeners
// run. A failed change tells them nothing.
Status HeadlessWindow::moved(Status changed) {
    if (changed.ok()) tell_geometry_changed(*world_);
    return changed;
}

// Makes the same checks as change() but hands `read` a const record and logs nothing. Callers name
// T explicitly, because it cannot be deduced from a lambda. The mutex is held while `read` runs.
template <class T>
Result<T> HeadlessWindow::query(const char* name, const std::function<T(const WindowRecord&)>& read) {
    std::lock_guard<std::mutex> held(world_->mutex);
    auto record = world_->records.find(label_);
    if (record == world_->records.end()) return fail(window_gone_text);
    if (auto text = world_->injected(name, label_)) return fail(*text);
    return read(record->second);
}

Status HeadlessWindow::show() {
    return change("show", {}, [](WindowRecord& r) { r.visible = true; });
}

Status HeadlessWindow::hide() {
    return change("hide", {}, [](WindowRecord& r) {
        r.visible = false;
        // A hidden window gives up focus, and show() does not give it back.
        r.focused = false;
    });
}

// Clears focus on every record before setting it here, so this window ends as the only focused
// one. Going through the other records is allowed because change() holds the mutex. Visibility and
// the minimized flag are left alone.
Status HeadlessWindow::set_focus() {
    return change("set_focus", {}, [this](WindowRecord& r) {
        for (auto& [label, other] : world_->records)
            other.focused = false;
        r.focused = true;
    });
}

// Changes only this flag: a minimized window still reports itself visible.
Status HeadlessWindow::minimize() {
    return change("minimize", {}, [](WindowRecord& r) { r.minimized = true; });
}

Status HeadlessWindow::unminimize() {
    return change("unminimize", {}, [](WindowRecord& r) { r.minimized = false; });
}

Result<bool> HeadlessWindow::is_visible() {
    return query<bool>("is_visible", [](const WindowRecord& r) { return r.visible; });
}

Result<bool> HeadlessWindow::is_minimized() {
    return query<bool>("is_minimized", [](const WindowRecord& r) { return r.minimized; });
}

// Removes the record and the window entry in one locked step and queues the destroyed event with
// them, so nobody sees a half-removed window. Later calls through a pointer still held fail with
// the window-gone text.
Status HeadlessWindow::destroy() {
    // The map may hold the last reference to this object. Keeping it here leaves world_ usable
    // after the erase and puts off the release until the mutex is free.
    std::shared_ptr<HeadlessWindow> keep;
    {
        std::lock_guard<std::mutex> held(world_->mutex);
        auto record = world_->records.find(label_);
        if (record == world_->records.end()) return fail(window_gone_text);
        if (auto text = world_->injected("destroy", label_)) return fail(*text);
        world_->records.erase(record);
        auto window = world_->windows.find(label_);
        if (window != world_->windows.end()) {
            keep = window->second;  // released outside the lock
            world_->windows.erase(window);
        }
        world_->record(label_, "destroy");
        QueuedItem destroyed;
        destroyed.kind = QueuedItem::Kind::window_event;
        destroyed.label = label_;
        destroyed.event.kind = WindowEvent::Kind::destroyed;
        world_->enqueue(std::move(destroyed));
    }
    // Called after the locked block ends, since it takes the same mutex.
    tell_geometry_changed(*world_);
    return ok_status();
}

// Only asks for the close: the record stays and the window remains usable until destroy() is
// called. The request goes on the queue under the same lock as the log entry, so the two keep the
// same order.
Status HeadlessWindow::close() {
    std::lock_guard<std::mutex> held(world_->mutex);
    if (world_->records.find(label_) == world_->records.end()) return fail(window_gone_text);
    if (auto text = world_->injected("close", label_)) return fail(*text);
    world_->record(label_, "close");
    QueuedItem request;
    request.kind = QueuedItem::Kind::window_event;
    request.label = label_;
    request.event.kind = WindowEvent::Kind::close_requested;
    world_->enqueue(std::move(request));
    return ok_status();
}

Result<PhysicalPosition> HeadlessWindow::outer_position() {
    return query<PhysicalPosition>("outer_position", [](const WindowRecord& r) { return r.position; });
}

Result<PhysicalSize> HeadlessWindow::outer_size() {
    return query<PhysicalSize>("outer_size", [](const WindowRecord& r) { return r.size; });
}

// Records have no frame, so the inner size equals the outer size.
Result<PhysicalSize> HeadlessWindow::inner_size() {
    return query<PhysicalSize>("inner_size", [](const WindowRecord& r) { return r.size; });
}

// A logical position is converted with the scale at the window's present place, not at its
// destination. From a monitor with scale 2, logical 100,50 becomes physical 200,100, even if that
// point lies on a monitor with another scale.
Status HeadlessWindow::set_position(Position position) {
    return moved(change("set_position", describe(position), [this, position](WindowRecord& r) {
        if (const auto* physical = std::get_if<PhysicalPosition>(&position)) {
            r.position = *physical;
        } else {
            const auto& logical = std::get<LogicalPosition>(position);
            const double scale = world_->scale_at(r.position);
            r.position = PhysicalPosition{to_physical(logical.x, scale), to_physical(logical.y, scale)};
        }
    }));
}

Status HeadlessWindow::set_size(Size size) {
    return moved(change("set_size", describe(size), [this, size](WindowRecord& r) {
        if (const auto* physical = std::get_if<PhysicalSize>(&size)) {
            r.size = *physical;
        } else {
            const auto& logical = std::get<LogicalSize>(size);
            const double scale = world_->scale_at(r.position);
            r.size = PhysicalSize{to_physical_extent(logical.width, scale),
                                  to_physical_extent(logical.height, scale)};
        }
    }));
}

// Stores the limit in the unit given and leaves the current size as it is; none removes the limit.
Status HeadlessWindow::set_min_size(std::optional<Size> size) {
    return change("set_min_size", size ? describe(*size) : "none",
                  [size](WindowRecord& r) { r.min_size = size; });
}

Status HeadlessWindow::set_max_size(std::optional<Size> size) {
    return change("set_max_size", size ? describe(*size) : "none",
                  [size](WindowRecord& r) { r.max_size = size; });
}

Result<double> HeadlessWindow::scale_factor() {
    return query<double>("scale_factor",
                         [this](const WindowRecord& r) { return world_->scale_at(r.position); });
}

// The top-left corner alone decides. A window whose corner is off every monitor gets none, even if
// the rest of it overlaps one.
Result<std::optional<Monitor>> HeadlessWindow::current_monitor() {
    return query<std::optional<Monitor>>(
        "current_monitor", [this](const WindowRecord& r) { return world_->monitor_holding(r.position); });
}

// Reads all parts under one lock, so they describe the same moment, which separate queries could
// not promise. A missing window or a failure injected for "pointer_geometry" fails the whole call;
// a failure of a single query spoils only its own part.
Result<PointerGeometry> HeadlessWindow::pointer_geometry() {
    std::lock_guard<std::mutex> held(world_->mutex);
    auto record = world_->records.find(label_);
    if (record == world_->records.end()) return fail(window_gone_text);
    if (auto text = world_->injected("pointer_geometry", label_)) return fail(*text);
    // A failure made for one of the single queries shows in its part, as if it had been asked.
    const auto part = [this](const char* name, const std::string& target, auto value) {
        using Part = Result<decltype(value)>;
        if (auto text = world_->injected(name, target)) return Part(fail(*text));
        return Part(std::move(value));
    };
    const WindowRecord& r = record->second;
    PointerGeometry geometry;
    // Values of the whole desktop are checked under the target "app" and window values under the
    // label. Failing "outer_position" for this label thus leaves the cursor and monitors readable.
    geometry.cursor = part("cursor_position", "app", world_->cursor);
    geometry.outer_position = part("outer_position", label_, r.position);
    geometry.outer_size = part("outer_size", label_, r.size);
    geometry.scale_factor = part("scale_factor", label_, world_->scale_at(r.position));
    geometry.current_monitor = part("current_monitor", label_, world_->monitor_holding(r.position));
    geometry.monitors = part("monitors", "app", world_->monitors);
    geometry.primary_monitor = part("primary_monitor", "app", world_->primary_monitor());
    return geometry;
}

Status HeadlessWindow::set_always_on_top(bool on) {
    return change("set_always_on_top", on ? "true" : "false",
                  [on](WindowRecord& r) { r.always_on_top = on; });
}

Status HeadlessWindow::set_ignore_cursor_events(bool ignore) {
    return change("set_ignore_cursor_events", ignore ? "true" : "false",
                  [ignore](WindowRecord& r) { r.ignore_cursor_events = ignore; });
}

namespace {
// An absent region reads "none", while a present one without rectangles reads "0 rects", so the
// log keeps the two apart.
std::string describe(const std::optional<InputRegion>& region) {
    if (!region) return "none";
    if (region->whole) return "whole";
    std::string text = std::to_string(region->rects.size()) + " rects";
    for (const LogicalRect& r : region->rects)
        text += " " + std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
                std::to_string(r.height);
    return text;
}
}  // namespace

Status HeadlessWindow::set_input_region(std::optional<InputRegion> region) {
    return change("set_input_region", describe(region),
                  [region](WindowRecord& r) { r.input_region = region; });
}

Status HeadlessWindow::set_shadow(bool on) {
    return change("set_shadow", on ? "true" : "false", [on](WindowRecord& r) { r.shadow = on; });
}

// The log notes only whether a color was given; its value is read from the record.
Status HeadlessWindow::set_background_color(std::optional<Rgba> color) {
    return change("set_background_color", color ? "set" : "none",
                  [color](WindowRecord& r) { r.background_color = color; });
}

Status HeadlessWindow::set_overlay_icon(std::optional<Icon> icon) {
    // Capturing by reference is sound because change() runs the lambda before it returns.
    return change("set_overlay_icon", icon ? "set" : "none",
                  [&icon](WindowRecord& r) { r.overlay_icon = icon; });
}

// The script is not run, only added to the record's list in call order.
Status HeadlessWindow::eval(std::string_view script) {
    std::string text(script);
    return change("eval", text, [&text](WindowRecord& r) { r.scripts.push_back(text); });
}

// Keeps the path exactly as given, without adding the origin.
Status HeadlessWindow::navigate(std::string_view path) {
    std::string text(path);
    return change("navigate", text, [&text](WindowRecord& r) { r.url = text; });
}

// Listeners are kept in the order they were added, and adding does not check that the record still
// exists.
void HeadlessWindow::on_window_event(WindowEventListener listener) {
    std::lock_guard<std::mutex> held(world_->mutex);
    listeners_.push_back(std::move(listener));
}

std::vector<WindowEventListener> HeadlessWindow::listeners() const {
    std::lock_guard<std::mutex> held(world_->mutex);
    return listeners_;
}

}  // namespace teroa::platform::headless
