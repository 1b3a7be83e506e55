/*
 * Carries messages between one window's page and the shell. The content manager passes a script
 * message to the window it was connected with, which parses a string as a page's call and takes
 * anything else as a message of the isolated side. A call gets its label and origin from the
 * window, runs on the worker pool or through the shell's command channel, and is answered back on
 * the loop thread. Events travel the other way: they queue in pending_events_ until the page has
 * reported that it is ready, then go in order to the isolated world's dispatcher.
 */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <string>

#include "core/json.h"
#include "platform/command_channel.h"
#include "platform/gtk/builtin_operations.h"
#include "platform/gtk/gtk_app.h"
#include "platform/gtk/gtk_window.h"
#include "platform/gtk/gtk_window_support.h"
#include "platform/gtk/page_bridge.h"

// The page bridge of one window: its scripts, the page's calls in and the shell's events out.
namespace teroa::platform::gtk {
namespace {

void on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                gpointer data) {
    self_of(data)->handle_page_message(message, reply);
}

// TRUE tells WebKit that the message is taken and that its reply may come later, after this
// handler has returned.
gboolean on_message_with_reply(WebKitUserContentManager* manager, JSCValue* message,
                               WebKitScriptMessageReply* reply, gpointer data) {
    on_message(manager, message, reply, data);
    return TRUE;
}

// An event is sent without waiting for its effect: the result is collected to release it, and a
// script error is dropped without notice.
void on_dispatch_done(GObject* view, GAsyncResult* result, gpointer) {
    GError* error = nullptr;
    JSCValue* value =
        webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
    if (value != nullptr) g_object_unref(value);
    if (error != nullptr) g_error_free(error);
}

// A missing property and one that is not a string both give an empty text, so a message without a
// proper "kind" ends in the branch for unknown messages.
std::string string_property(JSCValue* object, const char* name) {
    JSCValue* value = jsc_value_object_get_property(object, name);
    std::string text;
    if (value != nullptr && jsc_value_is_string(value)) {
        char* chars = jsc_value_to_string(value);
        text = chars;
        g_free(chars);
    }
    if (value != nullptr) g_object_unref(value);
    return text;
}

}  // namespace

void GtkWebWindow::handle_bridge_message(JSCValue* message, WebKitScriptMessageReply* reply) {
    JSCContext* context = jsc_value_get_context(message);
    std::string kind = string_property(message, "kind");
    if (kind == "ready") {
        // From here on deliver_event() sends at once; what was kept while the document loaded goes
        // out first.
        page_ready_ = true;
        flush_events();
        if (held_hidden_) {
            held_hidden_ = false;
            // Where it was: the window manager places a window mapped again anew.
            if (intended_position_)
                gtk_window_move(GTK_WINDOW(window_), intended_position_->first, intended_position_->second);
            if (show_when_back_) show_now();
        }
    } else if (kind == "language") {
        // Only the shell's own pages say which language the shell's texts follow.
        if (current_origin() == app_.own_origin()) app_.adopt_page_language(string_property(message, "language"));
    } else {
        // The error settles the sender's promise, and returning here keeps the reply from being
        // answered a second time below.
        webkit_script_message_reply_return_error_message(reply, "unknown bridge message");
        return;
    }
    // Null rather than an array: the isolated side's `then` getter sits on arrays, so this answer
    // settles the promise without passing a reply to the page.
    JSCValue* null_value = jsc_value_new_null(context);
    webkit_script_message_reply_return_value(reply, null_value);
    g_object_unref(null_value);
}

void GtkWebWindow::make_bridge_content() {
    // One content manager per view: the message handler knows which window spoke.
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // Set before install_bridge_scripts(), which works on the member.
    content_ = content;
    // Registered for the bridge's world, so the page's own world has no such handler to post to.
    webkit_user_content_manager_register_script_message_handler_with_reply(content, bridge_handler,
                                                                           bridge_world);
    std::string signal = std::string("script-message-with-reply-received::") + bridge_handler;
    g_signal_connect(content, signal.c_str(), G_CALLBACK(on_message_with_reply), this);
    install_bridge_scripts(false);
}

void GtkWebWindow::install_bridge_scripts(bool recovered) {
    // Scripts add up in the manager, so the old pair goes first; otherwise a new document would
    // run both the old and the new. Whatever else was added to this manager goes too.
    webkit_user_content_manager_remove_all_scripts(content_);
    const std::string page_script = page_world_bridge_script(recovered);
    std::string isolated_script(isolated_world_bridge_script());
    WebKitUserScript* page_side =
        webkit_user_script_new(page_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    WebKitUserScript* isolated_side = webkit_user_script_new_for_world(
        isolated_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, bridge_world, nullptr, nullptr);
    webkit_user_content_manager_add_script(content_, isolated_side);
    webkit_user_content_manager_add_script(content_, page_side);
    // The manager holds its own references once the scripts are added.
    webkit_user_script_unref(page_side);
    webkit_user_script_unref(isolated_side);
}

void GtkWebWindow::arm_recovered_scripts() {
    // In the states armed and in_use the installed scripts already tell of a recovery, so a second
    // recovery in a row changes just the state.
    if (recovered_scripts_ == RecoveredScripts::none) install_bridge_scripts(true);
    recovered_scripts_ = RecoveredScripts::armed;
}

void GtkWebWindow::deliver_event(const std::string& event, const std::string& payload_json) {
    if (destroyed_ || view_ == nullptr) return;
    // Queued even when the page is ready, so that events have a single way out and keep their
    // order.
    pending_events_.emplace_back(event, payload_json);
    if (page_ready_) flush_events();
}

void GtkWebWindow::flush_events() {
    std::vector<std::pair<std::string, std::string>> events;
    // Taken out before sending, so the loop runs over a list that nothing else can add to.
    events.swap(pending_events_);
    for (const auto& [event, payload] : events) {
        GVariantDict arguments;
        g_variant_dict_init(&arguments, nullptr);
        g_variant_dict_insert(&arguments, "event", "s", event.c_str());
        g_variant_dict_insert(&arguments, "payload", "s", payload.c_str());
        webkit_web_view_call_async_javascript_function(view_, dispatch_call, -1,
                                                       g_variant_dict_end(&arguments), bridge_world, nullptr,
                                                       nullptr, on_dispatch_done, nullptr);
    }
}

void GtkWebWindow::handle_page_message(JSCValue* message, WebKitScriptMessageReply* reply) {
    JSCContext* context = jsc_value_get_context(message);
    if (!jsc_value_is_string(message)) {
        handle_bridge_message(message, reply);
        return;
    }
    char* chars = jsc_value_to_string(message);
    // Copies what it needs out of the text, which is freed right after.
    std::optional<BridgeCall> sent = read_bridge_call(chars);
    g_free(chars);
    if (!sent) {
        // Without a readable id there is no call to answer, but the message's own promise must
        // still be settled.
        JSCValue* null_value = jsc_value_new_null(context);
        webkit_script_message_reply_return_value(reply, null_value);
        g_object_unref(null_value);
        return;
    }
    PageCall call;
    call.name = std::move(sent->name);
    call.window_label = label_;
    // The caller is the window whose content manager received the message and the origin of the
    // document that its view shows; nothing the page sent decides either.
    call.origin = current_origin();

    // The answer may come long after this handler has returned, so both objects are held until
    // then. Copies of `answer` share these two references and running it releases them, so it must
    // run exactly once for a message.
    g_object_ref(context);
    webkit_script_message_reply_ref(reply);
    auto answer = [context, reply, id = std::move(sent->id)](const CallOutcome& outcome) {
        const std::string detail = bridge_reply(id, outcome.ok, outcome.body);
        JSCValue* value = jsc_value_new_array(context, G_TYPE_STRING, detail.c_str(), G_TYPE_NONE);
        webkit_script_message_reply_return_value(reply, value);
        g_object_unref(value);
        webkit_script_message_reply_unref(reply);
        g_object_unref(context);
    };
    // The arguments are JSON text inside the call's JSON text, hence a second parse. The id is
    // known by now, so a failure here reaches the page as a rejected call.
    Result<json::Value> args = json::parse(sent->args);
    if (!args.ok()) {
        answer(CallOutcome{false, "invalid command arguments: " + args.error()});
        return;
    }
    call.args.value = std::move(args).value();
    GtkApp* app = &app_;
    // An answer given on the loop (a non-blocking command) goes back at once; one from a worker
    // waits for the loop.
    Responder responder([app, answer](CallOutcome outcome) {
        // The script context and the reply are used on the loop thread alone; a worker just hands
        // over the outcome.
        if (app->on_loop_thread())
            answer(outcome);
        else
            app->post([answer, outcome = std::move(outcome)] { answer(outcome); });
    });
    // The framework's own operations are answered here after the permission check, on the worker
    // pool; the rest go to the shell's command channel, which checks them the same way.
    if (call.name.rfind("plugin:", 0) == 0) {
        // The task holds the window object, so it outlives a window destroyed while the task waits
        // or runs.
        std::shared_ptr<GtkWebWindow> self = shared_from_this();
        app_.workers().post([self, call = std::move(call), responder = std::move(responder)] {
            Status permitted = self->app_.admit(call);
            if (!permitted.ok()) {
                responder.reject(permitted.error());
                return;
            }
            // On a worker, a window query can wait for the loop's answer without holding up the
            // loop.
            Result<std::string> reply_json =
                run_builtin_operation(self->app_, *self, call.name, call.args.value);
            if (reply_json.ok())
                responder.resolve(*reply_json);
            else
                responder.reject(reply_json.error());
        });
        return;
    }
    deliver_page_call(app_, std::move(call), std::move(responder));
}

}  // namespace teroa::platform::gtk
