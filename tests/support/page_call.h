#pragma once

#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "core/json.h"
#include "platform/app.h"
#include "platform/command_channel.h"
#include "support/pump_until.h"

namespace teroa::testing {

// A page's call as the backend's channel delivers it, from another thread as a page's call comes,
// with this thread's GLib loop running until the answer is there (commands answer on that loop).
inline platform::CallOutcome call_as_page(platform::App& app, const std::string& window_label,
                                          const std::string& origin, const std::string& name,
                                          json::Value args) {
    platform::CallOutcome outcome;
    bool answered = false;
    std::mutex mutex;
    platform::Responder responder([&](platform::CallOutcome result) {
        std::lock_guard<std::mutex> held(mutex);
        outcome = std::move(result);
        answered = true;
    });
    platform::PageCall page_call{name, CommandArgs{std::move(args)}, window_label, origin};
    std::thread caller([&, page_call, responder] { platform::deliver_page_call(app, page_call, responder); });
    pump_until([&] {
        std::lock_guard<std::mutex> held(mutex);
        return answered;
    });
    caller.join();
    return outcome;
}

}  // namespace teroa::testing
