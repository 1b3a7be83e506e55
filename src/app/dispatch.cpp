#include "app/dispatch.h"

#include <algorithm>
#include <array>

#include "app/command_table.h"

namespace teroa::app {

namespace {

void run_wrapper(platform::App& app, const platform::PageCall& call, const platform::Responder& responder,
                 CommandWrapper wrapper) {
    CommandCall command(app, call);
    CommandReply reply = wrapper(command);
    if (reply.ok()) {
        responder.resolve(std::move(reply).value());
    } else {
        responder.reject(reply.error());
    }
}

// The authenticated-surfaces flag and the widget pages' pointer marks: a short lock each, and a
// wake of the pointer pollers. The marks come with every pointer move over a widget.
constexpr std::array<std::string_view, 4> non_blocking_commands = {
    "get_authenticated_surfaces_enabled",
    "set_authenticated_surfaces_enabled",
    "notify_widget_drag_started",
    "notify_widget_pointer_seen",
};

}  // namespace

bool answers_without_blocking(std::string_view name) {
    return std::find(non_blocking_commands.begin(), non_blocking_commands.end(), name) !=
           non_blocking_commands.end();
}

bool handle_command(platform::App& app, const platform::PageCall& call,
                    const platform::Responder& responder) {
    return dispatch_to(app, find_command(call.name), call, responder);
}

bool dispatch_to(platform::App& app, const CommandSpec* spec, const platform::PageCall& call,
                 const platform::Responder& responder) {
    if (spec == nullptr || spec->wrapper == nullptr) return false;
    if (spec->runs == Runs::task) {
        // The whole call moves into a task; its argument failures also arrive from there.
        app.workers().post(
            [&app, call, responder, wrapper = spec->wrapper] { run_wrapper(app, call, responder, wrapper); });
    } else {
        run_wrapper(app, call, responder, spec->wrapper);
    }
    return true;
}

}  // namespace teroa::app
