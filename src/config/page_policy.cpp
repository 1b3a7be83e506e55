/*
 * Derives the service's two addresses and writes the Content-Security-Policy that lets pages
 * connect to them. service_addresses completes the settings it is given, and
 * page_content_security_policy then cuts each address down to its origin before listing it. The
 * functions keep no state between calls.
 */
#include "config/page_policy.h"

#include <set>

#include "config/local_origin.h"

#ifndef TEROA_SERVICE_ORIGIN
#define TEROA_SERVICE_ORIGIN ""
#endif
#ifndef TEROA_REALTIME_URL
#define TEROA_REALTIME_URL ""
#endif

namespace teroa {
namespace {

// Removes all slashes at the end, so that adding "/ws" later cannot produce a double slash.
std::string without_trailing_slashes(std::string_view text) {
    while (text.ends_with('/'))
        text.remove_suffix(1);
    return std::string(text);
}

// "scheme://host[:port]" of an absolute address; the text itself when it has no "://".
std::string origin_part(std::string_view url) {
    const std::size_t scheme_end = url.find("://");
    if (scheme_end == std::string_view::npos) return std::string(url);
    const std::size_t path = url.find_first_of("/?#", scheme_end + 3);
    return std::string(url.substr(0, path));
}

}  // namespace

ServiceAddresses service_addresses(std::string_view origin, std::string_view realtime_url) {
    ServiceAddresses addresses;
    addresses.origin = without_trailing_slashes(origin.empty() ? kDefaultServiceOrigin : origin);
    if (!realtime_url.empty()) {
        // A given realtime address is kept exactly as it is, trailing slashes included.
        addresses.realtime_url = std::string(realtime_url);
    } else if (addresses.origin.starts_with("https://")) {
        addresses.realtime_url = "wss://" + addresses.origin.substr(8) + "/ws";
    } else if (addresses.origin.starts_with("http://")) {
        addresses.realtime_url = "ws://" + addresses.origin.substr(7) + "/ws";
    } else {
        addresses.realtime_url = addresses.origin + "/ws";
    }
    return addresses;
}

ServiceAddresses built_service_addresses() {
    return service_addresses(TEROA_SERVICE_ORIGIN, TEROA_REALTIME_URL);
}

std::string page_content_security_policy(const std::vector<std::string_view>& script_hashes,
                                         const ServiceAddresses& service) {
    // 'self' and the origin spelled out: the shell's scheme is not http, and engines differ in
    // whether 'self' covers a custom scheme.
    const std::string self = "'self' " + std::string(kLocalOrigin);
    std::string scripts = "script-src " + self;
    // Pages whose scripts are alike share one hash.
    std::set<std::string_view> listed;
    // Hashes are copied in unchanged, so they must already carry the single quotes that the policy
    // syntax requires. The set only filters repeats; the order of the input is kept.
    for (std::string_view hash : script_hashes) {
        if (listed.insert(hash).second) scripts += " " + std::string(hash);
    }

    std::string connections = "connect-src " + self + " " + origin_part(service.origin);
    const std::string realtime = origin_part(service.realtime_url);
    // The scheme is part of the compared text, so "https" and "wss" on one host are listed as two
    // sources.
    if (realtime != origin_part(service.origin)) connections += " " + realtime;

    // default-src is the fallback for fetch directives that are not listed. It does not cover
    // base-uri, form-action or frame-ancestors, so these have to be spelled out.
    const std::string directives[] = {
        "default-src " + self,
        scripts,
        connections,
        // Inline style attributes are how components set sizes and positions.
        "style-src " + self + " 'unsafe-inline'",
        "img-src " + self + " data: blob: " + origin_part(service.origin),
        "media-src " + self + " data: blob:",
        "font-src " + self + " data:",
        "object-src 'none'",
        "base-uri 'none'",
        "form-action 'self'",
        "frame-ancestors 'none'",
    };
    std::string policy;
    for (const std::string& directive : directives)
        policy += (policy.empty() ? "" : "; ") + directive;
    return policy;
}

}  // namespace teroa
