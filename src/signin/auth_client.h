#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "core/json.h"
#include "core/record.h"
#include "core/result.h"
#include "signin/http_client.h"

// The shell's two calls to the service's sign-in API: the Google authorize address and the
// exchange of the browser's code for the service's token data.
namespace teroa::signin {

struct TauriGoogleApiInput {
    std::string api_base_url;
    std::string redirect_uri;
    std::optional<std::string> state;

    static constexpr std::string_view record_name = "TauriGoogleApiInput";
    static constexpr auto fields() {
        return std::tuple{record::field("apiBaseUrl", &TauriGoogleApiInput::api_base_url),
                          record::field("redirectUri", &TauriGoogleApiInput::redirect_uri),
                          record::field("state", &TauriGoogleApiInput::state)};
    }
};

struct TauriGoogleCallbackInput {
    std::string api_base_url;
    std::string code;
    std::string redirect_uri;

    static constexpr std::string_view record_name = "TauriGoogleCallbackInput";
    static constexpr auto fields() {
        return std::tuple{record::field("apiBaseUrl", &TauriGoogleCallbackInput::api_base_url),
                          record::field("code", &TauriGoogleCallbackInput::code),
                          record::field("redirectUri", &TauriGoogleCallbackInput::redirect_uri)};
    }
};

struct TauriGoogleAuthorizeResponse {
    std::string authorize_url;

    static constexpr std::string_view record_name = "TauriGoogleAuthorizeResponse";
    static constexpr auto fields() {
        return std::tuple{record::field("authorizeUrl", &TauriGoogleAuthorizeResponse::authorize_url)};
    }
};

// Trimmed, without trailing slashes, https or a plain-http address whose host is this machine.
Result<std::string> normalize_api_base_url(std::string_view api_base_url);

Result<TauriGoogleAuthorizeResponse> get_tauri_google_authorization_url(const TauriGoogleApiInput& input,
                                                                        const HttpLimits& limits = {});

// The service's payload, any JSON value but null.
Result<json::Value> callback_tauri_google_oauth(const TauriGoogleCallbackInput& input,
                                                const HttpLimits& limits = {});

}  // namespace teroa::signin
