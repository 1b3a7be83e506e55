/*
 * Answers a web view's request for an embedded page or file. serve_embedded_asset cuts the request
 * target down to a decoded path, tries a fixed list of candidate names against the table through
 * asset_key_for, and sends the first one that yields contents. asset_content_type then labels the
 * bytes, trusting their signature before the path's extension. The functions share no state, so
 * the answer depends only on the table and the arguments.
 */
#include "config/asset_serving.h"

#include <array>
#include <optional>

#include "config/content_sniffing.h"
#include "config/local_origin.h"

namespace teroa {

namespace {

// Returns -1 for anything but a hex digit, which percent_decode uses to tell a real escape from a
// stray "%".
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

struct ExtensionType {
    std::string_view extension;
    std::string_view type;
};

constexpr std::array kExtensionTypes{
    ExtensionType{"css", "text/css"},
    ExtensionType{"less", "text/css"},
    ExtensionType{"sass", "text/css"},
    ExtensionType{"styl", "text/css"},
    ExtensionType{"csv", "text/csv"},
    ExtensionType{"html", "text/html"},
    ExtensionType{"ico", "image/vnd.microsoft.icon"},
    ExtensionType{"js", "text/javascript"},
    ExtensionType{"mjs", "text/javascript"},
    ExtensionType{"json", "application/json"},
    ExtensionType{"mp4", "video/mp4"},
    ExtensionType{"bin", "application/octet-stream"},
    ExtensionType{"rtf", "application/rtf"},
    ExtensionType{"svg", "image/svg+xml"},
    ExtensionType{"txt", "text/plain"},
};

}  // namespace

std::string percent_decode(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text, so "%4" at the end is copied as it stands. "%41"
        // becomes 4 * 16 + 1 = 65, the letter A; "%2541" becomes "%41" and is not decoded again,
        // because the index moves past the escape.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hex_value(text[i + 1]);
            const int low = hex_value(text[i + 2]);
            if (high >= 0 && low >= 0) {
                decoded.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        decoded.push_back(text[i]);
    }
    return decoded;
}

std::string asset_key_for(std::string_view candidate) {
    std::string key;
    std::size_t start = 0;
    // The bound includes the size because start lands there after a trailing separator; that last
    // round finds an empty part and leaves the loop. "app//x\y/" becomes "/app/x/y".
    while (start <= candidate.size()) {
        const std::size_t end = candidate.find_first_of("/\\", start);
        const std::size_t stop = end == std::string_view::npos ? candidate.size() : end;
        if (stop > start) {
            key.push_back('/');
            key.append(candidate.substr(start, stop - start));
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return key.empty() ? std::string("/") : key;
}

std::string_view asset_content_type(std::string_view path, const std::vector<std::uint8_t>& contents) {
    if (!ends_with(path, ".svg")) {
        // A verdict of plain text says too little, since style sheets and scripts are plain text
        // too, so the extension decides then. SVG paths skip the sniffing and get their type from
        // the table above.
        if (const auto sniffed = sniff_content_type(contents); sniffed && *sniffed != "text/plain") {
            return *sniffed;
        }
    }
    // A path without a '.' has no extension: "/css" is a route like "/app", not a style sheet.
    const std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos) return "text/html";
    // The last dot counts wherever it stands: "v1.2/page" gives "2/page", which matches nothing
    // and ends as text/html. The comparison is case-sensitive.
    const std::string_view extension = path.substr(dot + 1);
    for (const ExtensionType& known : kExtensionTypes) {
        if (known.extension == extension) return known.type;
    }
    return "text/html";
}

AssetResponse serve_embedded_asset(const EmbeddedAssetTable& table, std::string_view request_target,
                                   std::string_view content_security_policy) {
    // The query is cut off before decoding, so an escaped "%3F" stays part of the path instead of
    // starting a query.
    std::string_view raw_path = request_target.substr(0, request_target.find_first_of("?#"));
    if (ends_with(raw_path, "/")) raw_path.remove_suffix(1);
    std::string path = percent_decode(raw_path);
    if (path.empty()) {
        path = "index.html";
    } else if (path.front() == '/') {
        path.erase(0, 1);
    }

    // Order matters: an exact file wins over a page of that name. "/app/" has become "app" by now
    // and is tried as "app", "app.html" and "app/index.html" before the landing page.
    const std::array<std::string, 4> candidates{path, path + ".html", path + "/index.html", "index.html"};
    for (const std::string& candidate : candidates) {
        std::optional<std::vector<std::uint8_t>> contents = table.lookup(asset_key_for(candidate));
        // Nothing comes back for an absent key or for a blob that does not expand; either way the
        // next candidate gets its turn.
        if (!contents) continue;
        AssetResponse response;
        // The type follows the requested path, not the candidate that matched. It is worked out
        // before the contents are moved into the body below.
        response.content_type = std::string(asset_content_type(path, *contents));
        response.headers.emplace_back("Access-Control-Allow-Origin", std::string(kLocalOrigin));
        if (!content_security_policy.empty() && response.content_type == "text/html")
            response.headers.emplace_back("Content-Security-Policy", std::string(content_security_policy));
        response.body = std::move(*contents);
        return response;
    }

    AssetResponse response;
    response.status = 500;
    response.content_type = "text/plain";
    response.headers.emplace_back("Access-Control-Allow-Origin", std::string(kLocalOrigin));
    const std::string_view error = "embedded asset not found: /index.html";
    response.body.assign(error.begin(), error.end());
    return response;
}

}  // namespace teroa
