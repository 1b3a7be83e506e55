/*
 * Turns one named page operation into a call on the app or on the calling window and writes the
 * result as JSON text. The names are compared one after another, and a name that matches none ends
 * in the not-found failure. Small converters shape positions, sizes and monitors for the reply,
 * while argument readers pull strings out of the page's JSON. Operations with nothing to report
 * answer the text null.
 */
#include "platform/gtk/builtin_operations.h"

#include "platform/command_channel.h"
#include "platform/gtk/gtk_app.h"
#include "platform/gtk/gtk_window.h"

namespace teroa::platform::gtk {
namespace {

json::Value position_json(const PhysicalPosition& p) { return json::Object{{"x", p.x}, {"y", p.y}}; }

json::Value size_json(const PhysicalSize& s) {
    // The signed 64-bit type holds every 32-bit unsigned value, so a height of 3000000000 stays
    // positive.
    return json::Object{{"height", static_cast<std::int64_t>(s.height)},
                        {"width", static_cast<std::int64_t>(s.width)}};
}

json::Value monitor_json(const Monitor& m) {
    json::Object work_area{{"position", position_json(m.work_area.position)},
                           {"size", size_json(m.work_area.size)}};
    // An unnamed monitor still gets the "name" key, holding a default value, so the object's shape
    // stays the same.
    return json::Object{{"name", m.name ? json::Value(*m.name) : json::Value()},
                        {"position", position_json(m.position)},
                        {"scaleFactor", m.scale_factor},
                        {"size", size_json(m.size)},
                        {"workArea", std::move(work_area)}};
}

// A missing member and one of another type both read as empty text, so a caller that needs the
// member tests for empty.
std::string text_member(const json::Value& args, std::string_view key) {
    const json::Value* value = args.find(key);
    return value != nullptr && value->is_string() ? *value->as_string() : std::string();
}

// An event target is a label, or an object naming one ({"kind": ..., "label": ...}).
std::optional<std::string> target_label(const json::Value& args) {
    const json::Value* target = args.find("target");
    if (target == nullptr) return std::nullopt;
    // A plain string is taken as it stands, even when empty; in the object form an empty label
    // counts as no target.
    if (target->is_string()) return *target->as_string();
    std::string label = text_member(*target, "label");
    if (label.empty()) return std::nullopt;
    return label;
}

// A failure passes through with its own error, and to_json sees only a value that is present.
template <class T>
Result<std::string> written(const Result<T>& value, json::Value (*to_json)(const T&)) {
    if (!value.ok()) return value.failure();
    return json::write(to_json(*value));
}

}  // namespace

Result<std::string> run_builtin_operation(GtkApp& app, GtkWebWindow& window, const std::string& name,
                                          const json::Value& args) {
    // Nothing is registered here, because GtkApp::emit picks its windows by label alone.
    if (name == "plugin:event|listen" || name == "plugin:event|unlisten") return std::string("null");
    if (name == "plugin:event|emit" || name == "plugin:event|emit_to") {
        std::string event = text_member(args, "event");
        if (event.empty()) return fail("event name is required");
        const json::Value* payload = args.find("payload");
        // A plain emit goes to every window and ignores any "target" sent with it; only emit_to
        // reads one.
        EventTarget target = EventTarget::all();
        if (name == "plugin:event|emit_to") {
            std::optional<std::string> label = target_label(args);
            if (!label) return fail("event target is required");
            target = EventTarget::window(*label);
        }
        // The app queues delivery on the loop, so this reply means the event was accepted, not
        // that pages have received it.
        TEROA_CHECK(app.emit(event, payload != nullptr ? *payload : json::Value(), std::move(target)));
        return std::string("null");
    }
    if (name == "plugin:window|start_dragging") {
        TEROA_CHECK(window.start_dragging());
        return std::string("null");
    }
    if (name == "plugin:window|outer_position")
        return written<PhysicalPosition>(window.outer_position(), position_json);
    if (name == "plugin:window|inner_size") return written<PhysicalSize>(window.inner_size(), size_json);
    if (name == "plugin:window|outer_size") return written<PhysicalSize>(window.outer_size(), size_json);
    if (name == "plugin:window|scale_factor") {
        TEROA_TRY(double scale, window.scale_factor());
        return json::write(json::Value(scale));
    }
    if (name == "plugin:window|is_visible") {
        TEROA_TRY(bool visible, window.is_visible());
        return json::write(json::Value(visible));
    }
    if (name == "plugin:window|current_monitor" || name == "plugin:window|primary_monitor") {
        // Two layers are unpacked below: a failed query returns its error, while a successful
        // query that found no monitor still answers, with a default value.
        Result<std::optional<Monitor>> monitor =
            name == "plugin:window|current_monitor" ? window.current_monitor() : app.primary_monitor();
        if (!monitor.ok()) return monitor.failure();
        return json::write(*monitor ? monitor_json(**monitor) : json::Value());
    }
    if (name == "plugin:window|available_monitors") {
        TEROA_TRY(std::vector<Monitor> monitors, app.monitors());
        // With no monitors the list stays empty and the reply is an empty array, not a failure.
        json::Array list;
        for (const Monitor& m : monitors)
            list.push_back(monitor_json(m));
        return json::write(json::Value(std::move(list)));
    }
    if (name == "plugin:window|cursor_position") {
        TEROA_TRY(PhysicalPosition cursor, app.cursor_position());
        return json::write(position_json(cursor));
    }
    if (name == "plugin:notification|is_permission_granted") return std::string("true");
    // The reply must be JSON text, so this word carries its own quotes, unlike the bare true
    // above.
    if (name == "plugin:notification|request_permission" || name == "plugin:notification|permission_state")
        return std::string("\"granted\"");
    if (name == "plugin:notification|notify") {
        const json::Value* options = args.find("options");
        // The title and body may sit inside "options" or directly among the arguments; when
        // "options" is present, only it is read.
        const json::Value& fields = options != nullptr ? *options : args;
        TEROA_CHECK(app.notifications().notify(text_member(fields, "title"), text_member(fields, "body")));
        return std::string("null");
    }
    return fail(command_not_found_text(name));
}

}  // namespace teroa::platform::gtk
