#pragma once

#include "core/json.h"
#include "core/result.h"
#include "platform/app.h"
#include "signin/oauth_completion.h"
#include "signin/oauth_loopback.h"
#include "store/local_db.h"

// The sign-in command bodies as the command table calls them: with the application and the store.
namespace teroa::signin {

// The system browser through the application's opener, and its main window.
LoopbackShell application_shell(platform::App& app);

Result<GoogleOauthLoopbackResult> start_tauri_google_oauth_loopback(
    const TauriGoogleOauthLoopbackInput& input, platform::App& app);

Result<json::Value> complete_tauri_google_oauth(const TauriGoogleCompleteOauthInput& input,
                                                store::LocalDbState& db, platform::App& app);

}  // namespace teroa::signin
