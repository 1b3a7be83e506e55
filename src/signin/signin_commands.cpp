/*
 * Adapts the application to the callbacks that the sign-in flow expects, then forwards to the
 * overloads that do the work.
 */
#include "signin/signin_commands.h"

#include "signin/main_window_focus.h"
#include "signin/session_store.h"

namespace teroa::signin {

LoopbackShell application_shell(platform::App& app) {
    // Both lambdas hold app by reference, so the shell must not outlive it.
    return LoopbackShell{[&app](const std::string& url) { return app.opener().open_url(url); },
                         [&app] { focus_main_window(app); }};
}

Result<GoogleOauthLoopbackResult> start_tauri_google_oauth_loopback(
    const TauriGoogleOauthLoopbackInput& input, platform::App& app) {
    // The LoopbackShell argument selects the overload with default timings, not this function
    // again.
    return start_tauri_google_oauth_loopback(input, application_shell(app));
}

Result<json::Value> complete_tauri_google_oauth(const TauriGoogleCompleteOauthInput& input,
                                                store::LocalDbState& db, platform::App& app) {
    return complete_tauri_google_oauth(input, db, application_shell(app));
}

}  // namespace teroa::signin
