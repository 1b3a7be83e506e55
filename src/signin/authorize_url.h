#pragma once

#include <string>
#include <string_view>

#include "core/result.h"

// The check that an address about to reach the browser is Google's sign-in endpoint and will send
// the browser back to the redirect we listen on.
namespace teroa::signin {

// Google's OAuth 2.0 authorization endpoint with the "?" that starts its query (45 bytes).
inline constexpr std::string_view google_authorize_prefix = "https://accounts.google.com/o/oauth2/v2/auth?";

Status validate_google_authorize_url(std::string_view authorize_url, std::string_view expected_redirect_uri);

// The query of an address that passed the prefix test: after the prefix, up to the first "#".
std::string_view authorize_url_query(std::string_view authorize_url);

}  // namespace teroa::signin
