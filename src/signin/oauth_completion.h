#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "core/json.h"
#include "core/record.h"
#include "core/result.h"
#include "signin/http_client.h"
#include "signin/oauth_loopback.h"

// The whole Google sign-in: the browser step, the code exchange and the stored session.
namespace teroa::signin {

struct TauriGoogleCompleteOauthInput {
    std::string api_base_url;
    std::string authorize_url;
    std::optional<std::string> expected_state;
    std::string redirect_uri;

    static constexpr std::string_view record_name = "TauriGoogleCompleteOauthInput";
    static constexpr auto fields() {
        return std::tuple{record::field("apiBaseUrl", &TauriGoogleCompleteOauthInput::api_base_url),
                          record::field("authorizeUrl", &TauriGoogleCompleteOauthInput::authorize_url),
                          record::field("expectedState", &TauriGoogleCompleteOauthInput::expected_state),
                          record::field("redirectUri", &TauriGoogleCompleteOauthInput::redirect_uri)};
    }
};

struct CompletionServices {
    LoopbackShell shell;
    // Hands the session text to the local store; its failure text ends the sign-in unchanged.
    std::function<Status(const std::string& session_json)> persist_session;
    LoopbackTimings loopback;
    HttpLimits http;
};

// The service's token object with clientType "TAURI" and the save time set, as compact JSON text.
std::string stored_auth_session_text(const json::Object& payload, std::int64_t saved_at_ms);

// The service's token object as it was received.
Result<json::Value> complete_tauri_google_oauth(const TauriGoogleCompleteOauthInput& input,
                                                const CompletionServices& services);

}  // namespace teroa::signin
