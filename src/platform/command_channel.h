#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/command_args.h"

namespace teroa::platform {

class App;

// One call of a page. The window label and the origin come from the backend (the web view that
// spoke), never from what the page sent.
struct PageCall {
    std::string name;
    CommandArgs args;
    std::string window_label;
    std::string origin;
};

struct CallOutcome {
    bool ok = false;
    std::string body;  // ok: the reply as JSON text; otherwise the error text
};

// The means to answer one call. Copies share one answer: the first resolve or reject wins and
// later ones are dropped, so every call is answered exactly once. A call that nobody answered is
// rejected when the last copy goes away, so a page never waits forever.
class Responder {
public:
    explicit Responder(std::function<void(CallOutcome)> deliver);

    void resolve(std::string reply_json) const;
    void reject(std::string error_text) const;
    bool answered() const;

    static constexpr const char* unanswered_text = "command ended without an answer";

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

// The shell's handler of every page call. It returns whether it recognised the name; a
// recognised call is then the handler's to answer (at once or from a task).
using CommandHandler = std::function<bool(App& app, const PageCall& call, const Responder& responder)>;

// Whether a page call may go on, decided from what the backend knows of the caller; a refusal's
// text is the call's answer.
using CallAdmission = std::function<Status(const PageCall& call)>;

// Whether the handler answers the named command without ever blocking: no disk, network, dialog or
// wait for the loop, and only locks that nobody holds across such a wait. Those calls may be
// answered on the loop thread, sparing the hand-offs to a worker and back.
using NonBlockingCommand = std::function<bool(std::string_view name)>;

// What the backend does with each page call: ask the admission (without one, only pages of the
// shell's own origin are let through), route "plugin:" names to the backend's built-in operations
// (none here), give the rest to the handler, and answer "Command {} not found" for a name nobody
// knows. All of it on a worker of the pool, or at once for a non-blocking command delivered on
// the loop thread.
void deliver_page_call(App& app, PageCall call, Responder responder);

std::string command_not_found_text(const std::string& name);
std::string command_not_allowed_text(const std::string& name);

}  // namespace teroa::platform
