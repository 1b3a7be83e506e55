#pragma once

#include <functional>
#include <string>

#include "core/json.h"
#include "core/result.h"
#include "signin/oauth_completion.h"
#include "store/local_db.h"

// The sign-in completion's hand-over of the session to the local store.
namespace teroa::signin {

// Writes the session through the store's own check and protection; the store's lock is taken
// inside that one write only.
std::function<Status(const std::string& session_json)> local_store_session_writer(store::LocalDbState& db);

Result<json::Value> complete_tauri_google_oauth(const TauriGoogleCompleteOauthInput& input,
                                                store::LocalDbState& db, const LoopbackShell& shell);

}  // namespace teroa::signin
