/*
 * Adapts the shell's own commands to the functions that do the work: each wrapper resolves the
 * state or input it needs, and the first one that fails ends it before the function is called.
 */
#include "app/command_wrappers.h"
#include "app/run_events.h"
#include "windows/authenticated_surfaces.h"
#include "windows/widget_state.h"

namespace teroa::app::wrappers {

CommandReply get_authenticated_surfaces_enabled(CommandCall& call) {
    // The same flag, under the same name, is what the commands that open or toggle widget windows
    // resolve.
    TEROA_TRY(auto flag, call.state<windows::AuthenticatedSurfacesFlag>("authState"));
    return reply_with(windows::get_authenticated_surfaces_enabled(*flag));
}

CommandReply set_authenticated_surfaces_enabled(CommandCall& call) {
    TEROA_TRY(auto flag, call.state<windows::AuthenticatedSurfacesFlag>("authState"));
    TEROA_TRY(windows::AuthenticatedSurfacesInput input, call.input<windows::AuthenticatedSurfacesInput>());
    return reply_with(windows::set_authenticated_surfaces_enabled(*flag, input));
}

CommandReply quit_app(CommandCall& call) {
    TEROA_TRY(auto store, call.state<windows::SharedWidgetWindowStore>("state"));
    // The app:: prefix is needed: inside this namespace a plain quit_app finds the wrapper itself.
    return reply_null(app::quit_app(call.app(), *store));
}

CommandReply open_external_url(CommandCall& call) {
    TEROA_TRY(std::string url, call.input<std::string>("url"));
    // The text is passed on untrimmed, since trimming and the scheme check belong to the function
    // called.
    return reply_null(app::open_external_url(call.app(), url));
}

}  // namespace teroa::app::wrappers
