/*
 * Takes a page's call to the command handler and brings back one answer. Delivery picks the
 * thread, then the call is checked for admission and handed on; whatever the path, the answer goes
 * through the responder's shared state, which passes on only the first.
 */
#include "platform/command_channel.h"

#include <atomic>
#include <utility>

#include "platform/app.h"

namespace teroa::platform {

struct Responder::Shared {
    std::function<void(CallOutcome)> deliver;
    std::atomic<bool> answered{false};

    void answer(CallOutcome outcome) {
        // The exchange is atomic, so when two threads answer at once only one sees false and
        // delivers; later answers are dropped.
        if (answered.exchange(true)) return;
        if (deliver) deliver(std::move(outcome));
    }

    // When the last owner goes without answering, the call is rejected here, so the page is not
    // left waiting.
    ~Shared() { answer(CallOutcome{false, unanswered_text}); }
};

Responder::Responder(std::function<void(CallOutcome)> deliver) : shared_(std::make_shared<Shared>()) {
    shared_->deliver = std::move(deliver);
}

void Responder::resolve(std::string reply_json) const {
    shared_->answer(CallOutcome{true, std::move(reply_json)});
}

void Responder::reject(std::string error_text) const {
    shared_->answer(CallOutcome{false, std::move(error_text)});
}

bool Responder::answered() const { return shared_->answered.load(); }

std::string command_not_found_text(const std::string& name) { return "Command " + name + " not found"; }

std::string command_not_allowed_text(const std::string& name) {
    return "Command " + name + " not allowed by ACL";
}

namespace {

void answer_page_call(App& app, const PageCall& call, const Responder& responder) {
    // An admission check replaces the origin comparison, so it has to judge the origin itself if
    // that matters.
    if (const CallAdmission& admission = app.call_admission()) {
        Status admitted = admission(call);
        if (!admitted.ok()) {
            responder.reject(admitted.error());
            return;
        }
    } else if (call.origin != app.own_origin()) {
        responder.reject(command_not_allowed_text(call.name));
        return;
    }
    bool recognised = false;
    // Built-in operations of the framework never reach the shell's table.
    if (call.name.rfind("plugin:", 0) != 0) {
        const CommandHandler& handler = app.command_handler();
        if (handler) recognised = handler(app, call, responder);
    }
    // True from the handler leaves the answer to it. Names starting with "plugin:" skip the
    // handler and end here.
    if (!recognised) responder.reject(command_not_found_text(call.name));
}

}  // namespace

void deliver_page_call(App& app, PageCall call, Responder responder) {
    const NonBlockingCommand& non_blocking = app.non_blocking_command();
    if (non_blocking && app.on_loop_thread() && non_blocking(call.name)) {
        answer_page_call(app, call, responder);
        return;
    }
    // The task owns the call and the responder but only refers to `app`, which must outlive the
    // queued work.
    app.workers().post([&app, call = std::move(call), responder = std::move(responder)] {
        answer_page_call(app, call, responder);
    });
}

}  // namespace teroa::platform
