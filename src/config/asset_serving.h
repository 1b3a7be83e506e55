#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/asset_table.h"

namespace teroa {

struct AssetResponse {
    int status = 200;
    std::string content_type;
    // Besides the content type, which the backend sets itself.
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<std::uint8_t> body;
};

// Answers one request of a window's web view from the table: the request target's path (a query
// or fragment is ignored) is resolved to a key, falling back to the landing page, so every path
// gets a page. Only a table without "/index.html" answers 500. A page (text/html) carries the
// given Content-Security-Policy, when there is one.
AssetResponse serve_embedded_asset(const EmbeddedAssetTable& table, std::string_view request_target,
                                   std::string_view content_security_policy = {});

// The candidate's key: "/" and its parts joined by "/", where "/" and "\" both separate parts and
// empty parts vanish. "." and ".." stay literal parts: keys only ever name table entries.
std::string asset_key_for(std::string_view candidate);

// Percent-decodes once; a "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text);

// The type for a served path: the file's signature unless the path names an SVG, else the last
// "."-separated piece of the path, else "text/html" (pages are requested as "app", "login", ...).
std::string_view asset_content_type(std::string_view path, const std::vector<std::uint8_t>& contents);

}  // namespace teroa
