/*
 * Sends one HTTP request through libcurl and follows redirects itself, with one transfer per hop.
 * send_http_request sets up each hop and run_transfer drives it against a clock, while on_header
 * and on_body fill the Transfer they share. The end of the final headers starts the body deadline
 * and decides whether the hop is a redirect to take; if so, the loop resolves the new address,
 * applies the policy and goes round again. An answer with an error status, such as 404, is still
 * returned as a response and not as a failure.
 */
#include "signin/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

namespace teroa::signin {

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr int max_redirects = 10;

// Sets curl up once per process; call_once makes concurrent first requests wait until that run is
// done.
void ensure_curl_initialised() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

// Copies a part out of curl's own allocation and frees that with curl_free; none when the address
// lacks the part or curl can't give it.
std::optional<std::string> url_part(CURLU* url, CURLUPart part, unsigned int flags = 0) {
    char* text = nullptr;
    if (curl_url_get(url, part, &text, flags) != CURLUE_OK) return std::nullopt;
    std::string out = text;
    curl_free(text);
    return out;
}

std::string lower_ascii(std::string text) {
    // The unsigned char parameter matters: std::tolower is undefined for the negative values that
    // bytes from 0x80 up have where char is signed.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool same_origin(CURLU* a, CURLU* b) {
    const auto scheme_a = url_part(a, CURLUPART_SCHEME);
    const auto scheme_b = url_part(b, CURLUPART_SCHEME);
    const auto host_a = url_part(a, CURLUPART_HOST);
    const auto host_b = url_part(b, CURLUPART_HOST);
    const auto port_a = url_part(a, CURLUPART_PORT, CURLU_DEFAULT_PORT);
    const auto port_b = url_part(b, CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!scheme_a || !scheme_b || !host_a || !host_b || !port_a || !port_b) return false;
    return lower_ascii(*scheme_a) == lower_ascii(*scheme_b) && lower_ascii(*host_a) == lower_ascii(*host_b) &&
           *port_a == *port_b;
}

Failure request_failure(std::string_view kind, std::string_view url) {
    return fail(std::string(kind) + " for url (" + std::string(url) + ")");
}

// What one transfer saw, filled in by curl's callbacks on this thread.
struct Transfer {
    std::string body;
    // The Location value of the current header block, trimmed; emptied at each status line.
    std::string location;
    long status = 0;
    // Selects which deadline applies and which of the two failures a broken transfer is reported
    // as.
    bool headers_done = false;
    // A redirect that will be followed: its body is not worth reading.
    bool stop_at_headers = false;
    SteadyClock::time_point body_deadline{};
    std::chrono::milliseconds body_limit{};
    CURL* easy = nullptr;
};

bool is_redirect_status(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// curl passes one whole header line per call, not null-terminated, so the line is measured by its
// length. Returning anything but that length would abort the transfer.
size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        // A new status line starts a new header block: a Location from an interim answer must not
        // carry over to the final one.
        transfer->location.clear();
    } else if (line == "\r\n" || line == "\n") {
        long status = 0;
        curl_easy_getinfo(transfer->easy, CURLINFO_RESPONSE_CODE, &status);
        // An interim 1xx answer is followed by the real one.
        if (status >= 200) {
            transfer->status = status;
            transfer->headers_done = true;
            transfer->body_deadline = SteadyClock::now() + transfer->body_limit;
            // A 302 without a Location, or with an empty one, can't be followed and is read to its
            // end as an ordinary answer.
            transfer->stop_at_headers = is_redirect_status(status) && !transfer->location.empty();
        }
    } else if (line.size() > 9 && lower_ascii(std::string(line.substr(0, 9))) == "location:") {
        // 9 is the length of "location:"; header names ignore case, so "LOCATION: /b" yields "/b".
        std::string_view value = line.substr(9);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.remove_prefix(1);
        while (!value.empty() &&
               (value.back() == '\r' || value.back() == '\n' || value.back() == ' ' || value.back() == '\t'))
            value.remove_suffix(1);
        transfer->location = std::string(value);
    }
    return size * count;
}

// Returning 0 for a non-empty piece makes curl stop with CURLE_WRITE_ERROR, which run_transfer
// accepts when stop_at_headers is set.
size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    if (transfer->stop_at_headers) return 0;  // ends the transfer; the redirect is taken instead
    transfer->body.append(data, size * count);
    return size * count;
}

enum class TransferEnd { complete, failed_before_headers, failed_in_body };

// Runs one transfer until it ends or a deadline passes.
TransferEnd run_transfer(CURL* easy, Transfer& transfer, SteadyClock::time_point headers_deadline) {
    // The multi interface drives a single handle here so that the loop gets control back between
    // steps and can move from the headers deadline to the body deadline mid-transfer.
    MultiHandle multi(curl_multi_init());
    if (!multi) return TransferEnd::failed_before_headers;
    if (curl_multi_add_handle(multi.get(), easy) != CURLM_OK) return TransferEnd::failed_before_headers;
    std::optional<CURLcode> result;
    while (!result) {
        int running = 0;
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) break;
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
            // The result is copied out because the message doesn't outlive the handle's removal
            // below.
            if (message->msg == CURLMSG_DONE) result = message->data.result;
        }
        if (result) break;
        const SteadyClock::time_point deadline =
            transfer.headers_done ? transfer.body_deadline : headers_deadline;
        const SteadyClock::time_point now = SteadyClock::now();
        if (now >= deadline) break;
        // The cast drops fractions: with 0.4 ms left it gives 0, and the added 1 makes the poll
        // wait instead of spinning.
        const auto remaining =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
        // No wait exceeds 100 ms, which also keeps the value within int; curl ends it earlier when
        // a socket is ready.
        curl_multi_poll(multi.get(), nullptr, 0, static_cast<int>(std::min<long long>(remaining, 100)),
                        nullptr);
    }
    // The easy handle must leave the multi handle before that is destroyed on return; removal also
    // halts a transfer cut off by a deadline.
    curl_multi_remove_handle(multi.get(), easy);
    // A write error is the expected end of a redirect whose body was refused; for other answers it
    // is a failure.
    if (result && (*result == CURLE_OK || (*result == CURLE_WRITE_ERROR && transfer.stop_at_headers)))
        return TransferEnd::complete;
    // A passed deadline leaves result empty and lands here too.
    return transfer.headers_done ? TransferEnd::failed_in_body : TransferEnd::failed_before_headers;
}

}  // namespace

Result<HttpResponse> send_http_request(const HttpRequest& request, const HttpLimits& limits,
                                       RedirectPolicy policy) {
    ensure_curl_initialised();
    UrlHandle url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, request.url.c_str(), 0) != CURLUE_OK)
        return fail("builder error");
    const auto scheme = url_part(url.get(), CURLUPART_SCHEME);
    if (!scheme || (*scheme != "http" && *scheme != "https")) return fail("builder error");

    std::string method = request.method;
    // The content type decides: a body given without one is not sent.
    bool send_body = !request.content_type.empty();
    std::string current_url = request.url;
    // Fixed once, before the first hop, so all hops share it: with 15 s, a redirect that took 10 s
    // leaves 5 s for the next answer's headers. Each hop's body gets its own limit.
    const SteadyClock::time_point headers_deadline = SteadyClock::now() + limits.headers;

    for (int redirects = 0;; ++redirects) {
        EasyHandle easy(curl_easy_init());
        if (!easy) return request_failure("builder error", current_url);
        Transfer transfer;
        transfer.easy = easy.get();
        transfer.body_limit = limits.body;

        HeaderList headers;
        if (send_body) {
            const std::string content_type = "Content-Type: " + request.content_type;
            curl_slist* list = curl_slist_append(nullptr, content_type.c_str());
            // curl would otherwise add "Expect: 100-continue" to larger bodies.
            if (list != nullptr) list = curl_slist_append(list, "Expect:");
            // The list has to live until the transfer has ended, since curl keeps only the
            // pointer.
            headers.reset(list);
        }
        CURL* e = easy.get();
        // curl works from this handle and makes no copy of it at this point, so url must not
        // change while the hop runs.
        curl_easy_setopt(e, CURLOPT_CURLU, url.get());
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        // curl must not follow redirects by itself: the policy and the method change are applied
        // below.
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
        // A proxy's CONNECT answer must not pass for the service's headers.
        curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, on_header);
        curl_easy_setopt(e, CURLOPT_HEADERDATA, &transfer);
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, on_body);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, &transfer);
        if (method == "POST") {
            curl_easy_setopt(e, CURLOPT_POST, 1L);
            // The explicit size lets the body hold NUL bytes and not end at the first one.
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(send_body ? request.body.size() : 0));
            // curl doesn't copy this text; request.body outlives the transfer. The empty string is
            // needed as well, since a POST without POSTFIELDS would take its body from the read
            // callback, by default stdin.
            curl_easy_setopt(e, CURLOPT_POSTFIELDS, send_body ? request.body.c_str() : "");
        } else {
            curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
        }
        if (headers) curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());

        switch (run_transfer(e, transfer, headers_deadline)) {
            case TransferEnd::failed_before_headers:
                return request_failure("error sending request", current_url);
            case TransferEnd::failed_in_body:
                return request_failure("error decoding response body", current_url);
            case TransferEnd::complete:
                break;
        }
        if (!transfer.stop_at_headers) return HttpResponse{transfer.status, std::move(transfer.body)};

        // Follow the redirect, within the policy.
        if (redirects + 1 > max_redirects) return request_failure("error following redirect", current_url);
        UrlHandle next(curl_url_dup(url.get()));
        if (!next || curl_url_set(next.get(), CURLUPART_URL, transfer.location.c_str(), 0) != CURLUE_OK)
            return request_failure("error following redirect", current_url);
        const auto next_scheme = url_part(next.get(), CURLUPART_SCHEME);
        if (!next_scheme || (*next_scheme != "http" && *next_scheme != "https"))
            return request_failure("error following redirect", current_url);
        // Checked on every hop against the address just left, so the chain as a whole stays on the
        // first origin.
        if (policy == RedirectPolicy::same_origin_only && !same_origin(url.get(), next.get()))
            return request_failure("error following redirect", current_url);
        const auto next_url = url_part(next.get(), CURLUPART_URL);
        if (!next_url) return request_failure("error following redirect", current_url);
        // A 303, and a 301 or 302 after a POST, become a GET without a body; 307 and 308 repeat
        // the request as it was.
        if (transfer.status == 303 ||
            ((transfer.status == 301 || transfer.status == 302) && method == "POST")) {
            // Both stay changed for later hops: after a 303, a following 307 repeats the GET, not
            // the first POST.
            method = "GET";
            send_body = false;
        }
        // The finished transfer still points at the old address handle: let it go first.
        easy.reset();
        url = std::move(next);
        current_url = *next_url;
    }
}

std::string http_status_text(long status) {
    const char* phrase = nullptr;
    switch (status) {
        case 100:
            phrase = "Continue";
            break;
        case 101:
            phrase = "Switching Protocols";
            break;
        case 102:
            phrase = "Processing";
            break;
        case 103:
            phrase = "Early Hints";
            break;
        case 200:
            phrase = "OK";
            break;
        case 201:
            phrase = "Created";
            break;
        case 202:
            phrase = "Accepted";
            break;
        case 203:
            phrase = "Non-Authoritative Information";
            break;
        case 204:
            phrase = "No Content";
            break;
        case 205:
            phrase = "Reset Content";
            break;
        case 206:
            phrase = "Partial Content";
            break;
        case 207:
            phrase = "Multi-Status";
            break;
        case 208:
            phrase = "Already Reported";
            break;
        case 226:
            phrase = "IM Used";
            break;
        case 300:
            phrase = "Multiple Choices";
            break;
        case 301:
            phrase = "Moved Permanently";
            break;
        case 302:
            phrase = "Found";
            break;
        case 303:
            phrase = "See Other";
            break;
        case 304:
            phrase = "Not Modified";
            break;
        case 305:
            phrase = "Use Proxy";
            break;
        case 307:
            phrase = "Temporary Redirect";
            break;
        case 308:
            phrase = "Permanent Redirect";
            break;
        case 400:
            phrase = "Bad Request";
            break;
        case 401:
            phrase = "Unauthorized";
            break;
        case 402:
            phrase = "Payment Required";
            break;
        case 403:
            phrase = "Forbidden";
            break;
        case 404:
            phrase = "Not Found";
            break;
        case 405:
            phrase = "Method Not Allowed";
            break;
        case 406:
            phrase = "Not Acceptable";
            break;
        case 407:
            phrase = "Proxy Authentication Required";
            break;
        case 408:
            phrase = "Request Timeout";
            break;
        case 409:
            phrase = "Conflict";
            break;
        case 410:
            phrase = "Gone";
            break;
        case 411:
            phrase = "Length Required";
            break;
        case 412:
            phrase = "Precondition Failed";
            break;
        case 413:
            phrase = "Content Too Large";
            break;
        case 414:
            phrase = "URI Too Long";
            break;
        case 415:
            phrase = "Unsupported Media Type";
            break;
        case 416:
            phrase = "Range Not Satisfiable";
            break;
        case 417:
            phrase = "Expectation Failed";
            break;
        case 421:
            phrase = "Misdirected Request";
            break;
        case 422:
            phrase = "Unprocessable Content";
            break;
        case 423:
            phrase = "Locked";
            break;
        case 424:
            phrase = "Failed Dependency";
            break;
        case 425:
            phrase = "Too Early";
            break;
        case 426:
            phrase = "Upgrade Required";
            break;
        case 428:
            phrase = "Precondition Required";
            break;
        case 429:
            phrase = "Too Many Requests";
            break;
        case 431:
            phrase = "Request Header Fields Too Large";
            break;
        case 451:
            phrase = "Unavailable For Legal Reasons";
            break;
        case 500:
            phrase = "Internal Server Error";
            break;
        case 501:
            phrase = "Not Implemented";
            break;
        case 502:
            phrase = "Bad Gateway";
            break;
        case 503:
            phrase = "Service Unavailable";
            break;
        case 504:
            phrase = "Gateway Timeout";
            break;
        case 505:
            phrase = "HTTP Version Not Supported";
            break;
        case 506:
            phrase = "Variant Also Negotiates";
            break;
        case 507:
            phrase = "Insufficient Storage";
            break;
        case 508:
            phrase = "Loop Detected";
            break;
        case 510:
            phrase = "Not Extended";
            break;
        case 511:
            phrase = "Network Authentication Required";
            break;
        // Codes with no case above, such as 306 or 418, keep the null phrase and get the
        // placeholder text.
        default:
            break;
    }
    return std::to_string(status) + " " + (phrase != nullptr ? phrase : "<unknown status code>");
}

}  // namespace teroa::signin
