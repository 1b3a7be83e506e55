#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/command_args.h"
#include "core/json.h"
#include "core/record.h"
#include "core/result.h"
#include "platform/app.h"

// What a command wrapper works with: the application, the calling window, the shared state
// objects by key and the page's argument. Taking a state object takes no lock.
namespace teroa::app {

class CommandCall {
public:
    CommandCall(platform::App& app, const platform::PageCall& call) : app_(app), call_(call) {}

    platform::App& app() { return app_; }
    const std::string& name() const { return call_.name; }
    const platform::PageCall& page_call() const { return call_; }

    // The window whose page made the call.
    Result<std::shared_ptr<platform::Window>> window() {
        std::shared_ptr<platform::Window> found = app_.get_window(call_.window_label);
        if (!found)
            return fail("command " + call_.name + " was not called from a page in a window of its own");
        return found;
    }

    // The one registered object of type T, asked for under `key`.
    template <class T>
    Result<std::shared_ptr<T>> state(std::string_view key) {
        std::shared_ptr<T> found = app_.states().get<T>();
        if (!found)
            return fail("state `" + std::string(key) + "` of command `" + call_.name +
                        "` is not available: no object of its type is registered with the application");
        return found;
    }

    template <class T>
    Result<T> input(std::string_view key = "input") {
        return decode_command_input<T>(call_.args, call_.name, key);
    }

    template <class T>
    Result<std::optional<T>> optional_input(std::string_view key = "input") {
        return decode_optional_command_input<T>(call_.args, call_.name, key);
    }

private:
    platform::App& app_;
    const platform::PageCall& call_;
};

// The reply of a command as JSON text, or its error text.
using CommandReply = Result<std::string>;

template <class T>
CommandReply reply_with(Result<T> body) {
    if (!body.ok()) return body.failure();
    return record::encode(*body);
}

inline CommandReply reply_null(const Status& body) {
    if (!body.ok()) return body.failure();
    return std::string("null");
}

}  // namespace teroa::app
