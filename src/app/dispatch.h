#pragma once

#include "platform/app.h"

namespace teroa::app {

// The shell's command handler: a routed name is taken over and answered exactly once, in the
// call or, for a task command, when its task ends; any other name is left to the framework.
bool handle_command(platform::App& app, const platform::PageCall& call, const platform::Responder& responder);

}  // namespace teroa::app
