/*
 * Binds the sign-in flow to the local store by supplying its persist step.
 */
#include "signin/session_store.h"

#include "store/auth_session.h"

namespace teroa::signin {

std::function<Status(const std::string& session_json)> local_store_session_writer(store::LocalDbState& db) {
    // Captures db by reference, so the store must outlive the returned function.
    return [&db](const std::string& session_json) -> Status {
        const Result<store::AuthSessionRecord> stored = store::persist_auth_session(db, session_json);
        if (!stored.ok()) return stored.failure();
        return ok_status();
    };
}

Result<json::Value> complete_tauri_google_oauth(const TauriGoogleCompleteOauthInput& input,
                                                store::LocalDbState& db, const LoopbackShell& shell) {
    // Timings and HTTP limits keep their defaults, such as 120 seconds for the whole browser wait.
    CompletionServices services;
    services.shell = shell;
    services.persist_session = local_store_session_writer(db);
    return complete_tauri_google_oauth(input, services);
}

}  // namespace teroa::signin
