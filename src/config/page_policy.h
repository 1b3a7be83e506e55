#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace teroa {

// Where the pages reach the remote service: its HTTPS origin and its realtime address. Build
// settings shared with the page build (TEROA_SERVICE_ORIGIN, TEROA_REALTIME_URL), so the shell
// allows the connections that the pages were built to make.
struct ServiceAddresses {
    std::string origin;
    std::string realtime_url;
};

inline constexpr std::string_view kDefaultServiceOrigin = "https://api.teroa.app";

// The build's addresses; an unset realtime address is "/ws" on the service's host with the
// WebSocket scheme matching the service's.
ServiceAddresses built_service_addresses();
ServiceAddresses service_addresses(std::string_view origin, std::string_view realtime_url);

// The Content-Security-Policy of every served page: scripts, styles and media only from the shell's
// origin (the table's script hashes beside it), connections only to the shell's origin and the
// service's two addresses, no plugins, no framing by other pages.
std::string page_content_security_policy(const std::vector<std::string_view>& script_hashes,
                                         const ServiceAddresses& service);

}  // namespace teroa
