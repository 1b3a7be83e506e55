#pragma once

#include <optional>
#include <string>
#include <tuple>

#include "core/json.h"
#include "core/record.h"
#include "core/record_text.h"
#include "core/result.h"
#include "core/unicode.h"
#include "signin/http_client.h"

// The one envelope around every answer of the service's sign-in API.
namespace teroa::signin {

struct ApiEnvelopeError {
    std::optional<std::string> code;
    std::string message;
    std::optional<std::string> trace_id;

    static constexpr std::string_view record_name = "ApiEnvelopeError";
    static constexpr auto fields() {
        return std::tuple{record::field("code", &ApiEnvelopeError::code),
                          record::field("message", &ApiEnvelopeError::message),
                          record::field("traceId", &ApiEnvelopeError::trace_id)};
    }
};

template <class Payload>
struct ApiEnvelope {
    bool success = false;
    std::optional<Payload> data;
    std::optional<ApiEnvelopeError> error;

    static constexpr std::string_view record_name = "ApiEnvelope";
    static constexpr auto fields() {
        return std::tuple{record::field("success", &ApiEnvelope::success),
                          record::field("data", &ApiEnvelope::data),
                          record::field("error", &ApiEnvelope::error)};
    }
};

// The text of an answer that is not successful.
Failure api_envelope_failure(long status, const std::optional<ApiEnvelopeError>& error);

// The payload of an answer, or the one text that tells why there is none. The body is parsed
// before the status is looked at, so an HTML error page fails as invalid JSON; a field of the
// envelope or of a record payload given twice makes the body invalid too.
template <class Payload>
Result<Payload> read_api_envelope(const HttpResponse& response) {
    const std::string text = unicode::decode_utf8_lossy(response.body);
    // Read from the text itself: a tree would keep the later of two `success` keys.
    Result<ApiEnvelope<Payload>> envelope = record::decode_text<ApiEnvelope<Payload>>(text);
    if (!envelope.ok()) return fail("Tauri auth API returned invalid JSON: " + envelope.error());
    const bool successful = response.status >= 200 && response.status <= 299 && envelope->success;
    if (!successful) return api_envelope_failure(response.status, envelope->error);
    if (!envelope->data) return fail("Tauri auth API returned no data");
    return std::move(*envelope->data);
}

}  // namespace teroa::signin
