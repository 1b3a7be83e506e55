/*
 * Words the failure of an unsuccessful answer: the HTTP status alone without an envelope error,
 * else its message, code and trace id.
 */
#include "signin/api_envelope.h"

namespace teroa::signin {

Failure api_envelope_failure(long status, const std::optional<ApiEnvelopeError>& error) {
    if (!error) return fail("Tauri auth API request failed with HTTP " + http_status_text(status));
    return fail(error->message + " [" + error->code.value_or("UNKNOWN") + ", traceId=" +
                error->trace_id.value_or("no-trace") + ", HTTP " + http_status_text(status) + "]");
}

}  // namespace teroa::signin
