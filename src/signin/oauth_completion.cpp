/*
 * Chains the browser step, the code exchange and the save, where a failure in one ends the sign-in
 * before the next begins.
 */
#include "signin/oauth_completion.h"

#include "core/time.h"
#include "signin/auth_client.h"

namespace teroa::signin {

std::string stored_auth_session_text(const json::Object& payload, std::int64_t saved_at_ms) {
    // The extra keys go into a copy, so the caller's payload stays without them; a key of the same
    // name sent by the service is overwritten.
    json::Object copy = payload;
    copy.insert_or_assign("clientType", json::Value("TAURI"));
    copy.insert_or_assign("savedAt", json::Value(unix_millis_to_rfc3339(saved_at_ms)));
    copy.insert_or_assign("savedAtMs", json::Value(saved_at_ms));
    return json::write(json::Value(std::move(copy)));
}

Result<json::Value> complete_tauri_google_oauth(const TauriGoogleCompleteOauthInput& input,
                                                const CompletionServices& services) {
    TEROA_TRY(
        const GoogleOauthLoopbackResult redirect,
        start_tauri_google_oauth_loopback(
            TauriGoogleOauthLoopbackInput{input.authorize_url, input.expected_state, input.redirect_uri},
            services.shell, services.loopback));
    TEROA_TRY(
        json::Value payload,
        callback_tauri_google_oauth(
            TauriGoogleCallbackInput{input.api_base_url, redirect.code, input.redirect_uri}, services.http));
    // Points into payload, which must stay in place until the session text is built.
    const json::Object* token = payload.as_object();
    if (token == nullptr) return fail("Tauri auth token response must be a JSON object");
    TEROA_CHECK(services.persist_session(stored_auth_session_text(*token, now_unix_millis())));
    // The loopback step has already called this before the exchange; this call follows the
    // successful save.
    if (services.shell.focus_main_window) services.shell.focus_main_window();
    return payload;
}

}  // namespace teroa::signin
