/*
 * Understands the browser's request to the loopback address and builds the page it gets back. The
 * received bytes go through first_request_line and parse_oauth_callback_request, which gives the
 * code and state or a failure text; oauth_failure_message turns such a text into a sentence for
 * the page, and the two response functions wrap the page in a full HTTP answer. The functions
 * share no state, but the fragments in oauth_failure_message must keep matching the failure texts
 * of the parser.
 */
#include "signin/oauth_callback.h"

#include <array>
#include <utility>

#include "core/unicode.h"
#include "signin/form_query.h"

namespace teroa::signin {

namespace {

constexpr std::string_view invalid_request_text = "Tauri OAuth loopback received an invalid request";

// Embedded in the page, which thereby has no stylesheet, font or image file to fetch from the
// listener.
constexpr std::string_view page_style =
    "*{box-sizing:border-box}"
    "body{margin:0;min-height:100vh;display:flex;align-items:center;justify-content:center;padding:24px;"
    "font-family:Pretendard,-apple-system,BlinkMacSystemFont,'Segoe UI',system-ui,sans-serif;"
    "background:radial-gradient(circle at 30% 20%,#f3f8ff 0%,#e6efff 45%,#dce6fb 100%);color:#1f2a44}"
    ".card{width:100%;max-width:420px;padding:36px 32px;border-radius:24px;text-align:center;"
    "background:rgba(255,255,255,0.86);box-shadow:0 18px 48px rgba(58,120,184,0.18);"
    "backdrop-filter:blur(14px);-webkit-backdrop-filter:blur(14px)}"
    ".brand{font-size:15px;font-weight:800;letter-spacing:0.02em;margin-bottom:22px;"
    "background:linear-gradient(90deg,#3a78b8,#7b5cd6);-webkit-background-clip:text;background-clip:text;"
    "color:transparent}"
    ".mark{width:58px;height:58px;margin:0 auto 18px;border-radius:18px;display:flex;align-items:center;"
    "justify-content:center}"
    ".mark svg{width:28px;height:28px}"
    ".mark.ok{background:linear-gradient(135deg,#e3f0ff,#ece6ff)}"
    ".mark.fail{background:linear-gradient(135deg,#ffe4ec,#ffeadb)}"
    "h1{margin:0 0 10px;font-size:21px;font-weight:700}"
    "p{margin:0;font-size:15px;line-height:1.6;color:#5b6478}"
    ".hint{margin-top:14px;font-size:13px;color:#8a92a6}";

constexpr std::string_view check_icon =
    "<svg viewBox='0 0 24 24' fill='none' stroke='#3A78B8' stroke-width='2.6' stroke-linecap='round' "
    "stroke-linejoin='round' aria-hidden='true'><path d='M5 12.5l4.5 4.5L19 7.5'/></svg>";

constexpr std::string_view exclamation_icon =
    "<svg viewBox='0 0 24 24' fill='none' stroke='#C4587A' stroke-width='2.6' stroke-linecap='round' "
    "aria-hidden='true'><path d='M12 6v8'/><circle cx='12' cy='18' r='0.6' fill='#C4587A'/></svg>";

// No Content-Length is sent: the browser takes the end of the connection for the end of the page,
// so the sender has to close it after writing.
std::string http_response(std::string_view status_line, const std::string& page) {
    std::string out(status_line);
    out += "\r\nContent-Type: text/html; charset=utf-8\r\nConnection: close\r\n\r\n";
    out += page;
    return out;
}

}  // namespace

std::string first_request_line(std::string_view received) {
    const std::string text = unicode::decode_utf8_lossy(received);
    std::string_view line = text;
    const std::size_t newline = line.find('\n');
    // Without a newline the whole text is returned as the line, whether or not the request was
    // complete.
    if (newline == std::string_view::npos) return text;
    line = line.substr(0, newline);
    if (line.ends_with('\r')) line.remove_suffix(1);
    return std::string(line);
}

Result<GoogleOauthLoopbackResult> parse_oauth_callback_request(
    std::string_view request_line, const std::optional<std::string>& expected_state) {
    if (!request_line.starts_with("GET ")) return fail(std::string(invalid_request_text));
    // 4 is the length of "GET ". The loop then finds the first run without white space: "/a?code=x
    // HTTP/1.1" gives start 0 and end 9, and the version after it isn't looked at.
    const std::string_view rest = request_line.substr(4);
    std::size_t pos = 0;
    std::size_t target_start = std::string_view::npos;
    // Holds when the target runs to the end of the line with no version behind it.
    std::size_t target_end = rest.size();
    while (pos < rest.size()) {
        // next_char moves pos past the character, so its first byte is noted beforehand.
        const std::size_t at = pos;
        const bool white = unicode::is_white_space(unicode::next_char(rest, pos));
        if (target_start == std::string_view::npos) {
            if (!white) target_start = at;
        } else if (white) {
            target_end = at;
            break;
        }
    }
    if (target_start == std::string_view::npos) return fail(std::string(invalid_request_text));
    const std::string_view target = rest.substr(target_start, target_end - target_start);
    const std::size_t question = target.find('?');
    const std::string_view path = target.substr(0, question);
    const std::string_view query =
        question == std::string_view::npos ? std::string_view() : target.substr(question + 1);
    // Compared as received, without decoding and without the query.
    if (path != oauth_callback_path) return fail("Tauri OAuth loopback received an invalid callback path");

    std::optional<std::string> code = find_query_param(query, "code");
    std::optional<std::string> state = find_query_param(query, "state");
    const std::optional<std::string> error = find_query_param(query, "error");
    // Looked at before the code, since a refused sign-in that brings no code would otherwise be
    // reported as a missing code.
    if (error) return fail("Google OAuth returned an error: " + *error);
    if (!code || unicode::is_blank(*code)) return fail("Tauri OAuth loopback callback did not include code");
    // Without an expected state the check is skipped; with one, a missing state fails like a wrong
    // one.
    if (expected_state && (!state || *state != *expected_state))
        return fail("Tauri OAuth loopback state mismatch");
    return GoogleOauthLoopbackResult{std::move(*code), std::move(state)};
}

std::string oauth_failure_message(std::string_view failure_text) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> messages{{
        {"invalid callback path", "Invalid Teroa login callback path."},
        {"did not include code", "Google login code was missing."},
        {"state mismatch", "Login state did not match the Teroa app request."},
        {"Google OAuth returned an error", "Google login was not completed."},
    }};
    // The first fragment found wins; a text with none of them, such as invalid_request_text, gets
    // the general sentence below.
    for (const auto& [fragment, message] : messages) {
        if (failure_text.find(fragment) != std::string_view::npos) return std::string(message);
    }
    return "Teroa login callback could not be processed.";
}

// title, message and hint are inserted without escaping, so they must already be fit for HTML.
// oauth_failure_message meets that by returning fixed sentences, not the failure text.
std::string render_oauth_result_page(std::string_view title, std::string_view message,
                                     const std::optional<std::string_view>& hint, bool success) {
    std::string page;
    page += "<!doctype html><html lang='ko'><head><meta charset='utf-8'>";
    page += "<meta name='viewport' content='width=device-width,initial-scale=1'><title>Teroa</title><style>";
    page += page_style;
    page += "</style></head><body><main class='card'><div class='brand'>Teroa</div><div class='mark ";
    page += success ? "ok" : "fail";
    page += "'>";
    page += success ? check_icon : exclamation_icon;
    page += "</div><h1>";
    page += title;
    page += "</h1><p>";
    page += message;
    page += "</p>";
    if (hint) {
        page += "<p class='hint'>";
        page += *hint;
        page += "</p>";
    }
    page += "</main></body></html>";
    return page;
}

std::string oauth_failure_response(std::string_view message) {
    return http_response("HTTP/1.1 400 Bad Request",
                         render_oauth_result_page("로그인 실패", message, std::nullopt, false));
}

// The Korean literals must be compiled as UTF-8, the charset that the header and the page
// announce.
std::string oauth_success_response() {
    return http_response("HTTP/1.1 200 OK",
                         render_oauth_result_page("로그인 완료", "로그인이 확인됐어요.",
                                                  "이 창을 닫고 Teroa 앱으로 돌아가세요.", true));
}

}  // namespace teroa::signin
