// Reads arbitrary bytes as what a local peer sends to the sign-in listener, and as an authorize
// address: nothing may crash, and an accepted redirect must carry a code that is not blank.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "core/unicode.h"
#include "signin/authorize_url.h"
#include "signin/form_query.h"
#include "signin/oauth_callback.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string line = teroa::signin::first_request_line(bytes);
    for (const std::optional<std::string>& expected :
         {std::optional<std::string>(), std::optional<std::string>("s")}) {
        const auto parsed = teroa::signin::parse_oauth_callback_request(line, expected);
        if (parsed.ok()) {
            if (teroa::unicode::is_blank(parsed->code)) std::abort();
            if (expected && parsed->state != expected) std::abort();
        } else {
            (void)teroa::signin::oauth_failure_response(teroa::signin::oauth_failure_message(parsed.error()));
        }
    }
    if (!teroa::unicode::is_valid_utf8(teroa::signin::decode_form_component(bytes))) std::abort();
    (void)teroa::signin::validate_google_authorize_url(bytes, "http://127.0.0.1:3791/auth/callback");
    return 0;
}
