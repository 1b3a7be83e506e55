#pragma once

#include "app/command_call.h"

// One wrapper per routed command: it takes the state objects in the table's order, decodes the
// page's argument, calls the body and encodes its reply.
namespace teroa::app::wrappers {

CommandReply get_authenticated_surfaces_enabled(CommandCall& call);
CommandReply set_authenticated_surfaces_enabled(CommandCall& call);
CommandReply quit_app(CommandCall& call);
CommandReply open_external_url(CommandCall& call);

}  // namespace teroa::app::wrappers
