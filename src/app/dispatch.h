#pragma once

#include "platform/app.h"

namespace teroa::app {

// The shell's command handler: a routed name is taken over and answered exactly once, in the
// call or, for a task command, when its task ends; any other name is left to the framework.
bool handle_command(platform::App& app, const platform::PageCall& call, const platform::Responder& responder);

struct CommandSpec;
// Hands a call to the wrapper of `spec`: inside the call, or as a new task that answers when it
// ends. Returns false, answering nothing, when `spec` is null or has no wrapper.
bool dispatch_to(platform::App& app, const CommandSpec* spec, const platform::PageCall& call,
                 const platform::Responder& responder);

}  // namespace teroa::app
