#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "core/record.h"
#include "core/result.h"

// The browser's redirect to the loopback listener: reading its request line and the small pages
// that answer it.
namespace teroa::signin {

inline constexpr std::string_view oauth_callback_path = "/auth/callback";

struct GoogleOauthLoopbackResult {
    std::string code;
    std::optional<std::string> state;

    static constexpr std::string_view record_name = "GoogleOauthLoopbackResult";
    static constexpr auto fields() {
        return std::tuple{record::field("code", &GoogleOauthLoopbackResult::code),
                          record::field("state", &GoogleOauthLoopbackResult::state)};
    }
};

// Without an expected state the redirect's state is not examined.
Result<GoogleOauthLoopbackResult> parse_oauth_callback_request(
    std::string_view request_line, const std::optional<std::string>& expected_state);

// The first line of what the browser sent: up to the first line feed, without a carriage return
// before it.
std::string first_request_line(std::string_view received);

// The message shown to the user for a rejected redirect.
std::string oauth_failure_message(std::string_view failure_text);

std::string render_oauth_result_page(std::string_view title, std::string_view message,
                                     const std::optional<std::string_view>& hint, bool success);
std::string oauth_failure_response(std::string_view message);
std::string oauth_success_response();

}  // namespace teroa::signin
