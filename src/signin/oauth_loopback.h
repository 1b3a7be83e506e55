#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "core/record.h"
#include "core/result.h"
#include "signin/oauth_callback.h"

// The loopback listener that receives the browser's redirect after a Google sign-in.
namespace teroa::signin {

inline constexpr std::string_view oauth_loopback_redirect_uri = "http://127.0.0.1:3791/auth/callback";
inline constexpr std::uint16_t oauth_loopback_port = 3791;

struct TauriGoogleOauthLoopbackInput {
    std::string authorize_url;
    std::optional<std::string> expected_state;
    std::string redirect_uri;

    static constexpr std::string_view record_name = "TauriGoogleOauthLoopbackInput";
    static constexpr auto fields() {
        return std::tuple{record::field("authorizeUrl", &TauriGoogleOauthLoopbackInput::authorize_url),
                          record::field("expectedState", &TauriGoogleOauthLoopbackInput::expected_state),
                          record::field("redirectUri", &TauriGoogleOauthLoopbackInput::redirect_uri)};
    }
};

struct LoopbackTimings {
    std::chrono::milliseconds overall{120000};
    // How long an accepted connection has to send its request head: one that stays silent so long
    // is dropped, one that sent part of it is judged by that part.
    std::chrono::milliseconds read{2000};
};

// What the listener needs of the shell: the system browser and the main window.
struct LoopbackShell {
    std::function<Status(const std::string& url)> open_in_browser;
    std::function<void()> focus_main_window;
};

Result<GoogleOauthLoopbackResult> start_tauri_google_oauth_loopback(
    const TauriGoogleOauthLoopbackInput& input, const LoopbackShell& shell,
    const LoopbackTimings& timings = {});

}  // namespace teroa::signin
