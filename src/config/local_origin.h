#pragma once

#include <string_view>

namespace teroa {

// Every window loads its pages from this origin of our own custom scheme (no local HTTP server).
// The GTK backend registers the scheme and maps application-relative page paths onto it; the
// permission check and the asset server compare against the origin text exactly.
inline constexpr std::string_view kLocalScheme = "teroa";
inline constexpr std::string_view kLocalHost = "localhost";
inline constexpr std::string_view kLocalOrigin = "teroa://localhost";

}  // namespace teroa
