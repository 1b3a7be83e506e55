#pragma once

#include <chrono>
#include <string>

#include "core/result.h"

// One HTTP exchange over libcurl, with the sign-in client's time limits, redirect rules and
// failure texts ("<kind> for url (<address>)").
namespace teroa::signin {

struct HttpRequest {
    std::string method;  // "GET" or "POST"
    std::string url;
    std::string content_type;  // empty: no Content-Type header and no body
    std::string body;
};

struct HttpLimits {
    // Until the final answer's status and headers, redirects included.
    std::chrono::milliseconds headers{15000};
    // From the end of the headers to the end of the body.
    std::chrono::milliseconds body{15000};
};

enum class RedirectPolicy {
    // Up to 10 redirects anywhere over http or https.
    follow_any,
    // Up to 10 redirects, each to the same scheme, host and port: a request that carries a secret
    // in its body must not be re-sent to another server or in the clear.
    same_origin_only,
};

struct HttpResponse {
    long status = 0;
    std::string body;  // the raw bytes
};

Result<HttpResponse> send_http_request(const HttpRequest& request, const HttpLimits& limits,
                                       RedirectPolicy policy);

// "404 Not Found"; "<unknown status code>" in place of the phrase for codes without one.
std::string http_status_text(long status);

}  // namespace teroa::signin
