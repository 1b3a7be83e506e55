/*
 * Makes the two service calls of the Google sign-in: a GET that fetches the address for the
 * browser, and a POST that trades the code the browser brought back. Both first run the configured
 * base through normalize_api_base_url, so the first request goes out over https or to this
 * machine, and both read the answer with read_api_envelope. They differ in redirects: the GET may
 * follow them anywhere and has its answer checked by validate_google_authorize_url, while the POST
 * must stay on its origin.
 */
#include "signin/auth_client.h"

#include <curl/curl.h>

#include <memory>

#include "core/unicode.h"
#include "signin/api_envelope.h"
#include "signin/authorize_url.h"
#include "signin/form_query.h"

namespace teroa::signin {

namespace {

constexpr std::string_view base_url_scheme_text =
    "Tauri API base URL must be HTTPS or a local development URL";

// A prefix test alone lets "http://127.0.0.1:1@evil.example" through, which would send the code in
// the clear to another host: the address is parsed and its host must be this machine.
bool is_local_development_address(const std::string& address) {
    if (address.size() < 17 ||
        !(address.starts_with("http://localhost:") || address.starts_with("http://127.0.0.1:")))
        return false;
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), &curl_url_cleanup);
    if (!url || curl_url_set(url.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK) return false;
    char* host = nullptr;
    char* port = nullptr;
    const bool has_host = curl_url_get(url.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK;
    const bool has_port = curl_url_get(url.get(), CURLUPART_PORT, &port, 0) == CURLUE_OK;
    const bool local = has_host && has_port &&
                       (std::string_view(host) == "localhost" || std::string_view(host) == "127.0.0.1");
    curl_free(host);
    curl_free(port);
    return local;
}

}  // namespace

Result<std::string> normalize_api_base_url(std::string_view api_base_url) {
    std::string_view text = unicode::trim(api_base_url);
    while (text.ends_with('/'))
        text.remove_suffix(1);
    if (text.empty()) return fail("Tauri API base URL is required");
    std::string address(text);
    if (address.starts_with("https://") || is_local_development_address(address)) return address;
    return fail(std::string(base_url_scheme_text));
}

Result<TauriGoogleAuthorizeResponse> get_tauri_google_authorization_url(const TauriGoogleApiInput& input,
                                                                        const HttpLimits& limits) {
    TEROA_TRY(const std::string base, normalize_api_base_url(input.api_base_url));
    std::string url = base + "/api/auth/google/authorize?clientType=TAURI&redirectUri=" +
                      form_urlencode(input.redirect_uri);
    // An empty state is still sent, as "&state="; only an absent one is left out.
    if (input.state) url += "&state=" + form_urlencode(*input.state);
    TEROA_TRY(const HttpResponse response,
              send_http_request(HttpRequest{"GET", url, "", ""}, limits, RedirectPolicy::follow_any));
    TEROA_TRY(TauriGoogleAuthorizeResponse payload,
              read_api_envelope<TauriGoogleAuthorizeResponse>(response));
    // The redirect compared here is the one sent in the request above.
    TEROA_CHECK(validate_google_authorize_url(payload.authorize_url, input.redirect_uri));
    return payload;
}

Result<json::Value> callback_tauri_google_oauth(const TauriGoogleCallbackInput& input,
                                                const HttpLimits& limits) {
    TEROA_TRY(const std::string base, normalize_api_base_url(input.api_base_url));
    const json::Value body(
        json::Object{{"clientType", "TAURI"}, {"code", input.code}, {"redirectUri", input.redirect_uri}});
    // The body carries the code: a redirect may not carry it to another server or into the clear.
    TEROA_TRY(const HttpResponse response,
              send_http_request(HttpRequest{"POST", base + "/api/auth/google/callback", "application/json",
                                            json::write(body)},
                                limits, RedirectPolicy::same_origin_only));
    return read_api_envelope<json::Value>(response);
}

}  // namespace teroa::signin
