#pragma once

#include <string_view>

#include "platform/app.h"

namespace teroa::app {

// The shell's command handler: a routed name is taken over and answered exactly once, in the
// call or, for a task command, when its task ends; any other name is left to the framework.
bool handle_command(platform::App& app, const platform::PageCall& call, const platform::Responder& responder);

// Whether the loop thread may answer the command itself: its body touches only memory, under locks
// that nobody holds across a wait for the loop, the disk or anything else slow. Every other
// command may block (the database lock, files, the network, dialogs, window queries) and runs on
// the worker pool, so that no window waits for it.
bool answers_without_blocking(std::string_view name);

struct CommandSpec;
// Hands a call to the wrapper of `spec`: inside the call, or as a new task that answers when it
// ends. Returns false, answering nothing, when `spec` is null or has no wrapper.
bool dispatch_to(platform::App& app, const CommandSpec* spec, const platform::PageCall& call,
                 const platform::Responder& responder);

}  // namespace teroa::app
