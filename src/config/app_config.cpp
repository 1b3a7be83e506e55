/*
 * Turns compiled-in constants into the AppContext that the application is built from.
 * build_app_context first runs the version text and the development server address through the two
 * parsers, and only then assembles the configuration and package information, so a constant that
 * does not parse leaves no half-filled context. The parsers accept a text whole or not at all. The
 * context points to the default icon and the permission tables without owning them, so both must
 * outlive it.
 */
#include "config/app_config.h"

#include <charconv>

namespace teroa {

namespace {

constexpr std::string_view kDevServerText = "http://localhost:3000/";

// A decimal number without sign or leading zeros, as semantic versions write them.
std::optional<std::uint64_t> parse_version_number(std::string_view text) {
    // Refuses an empty part, as in "1..2", and "01", but lets a plain "0" through.
    if (text.empty() || (text.size() > 1 && text.front() == '0')) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops quietly at the first character that is no digit, so "5-beta" would read as
    // 5 without the check on the end. A number too large for 64 bits comes back as an error.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

WindowDefinition main_window_definition() {
    // Fields not assigned below keep the defaults of WindowDefinition.
    WindowDefinition main;
    main.label = std::string(kMainWindowLabel);
    main.url = std::string(kMainWindowUrl);
    main.title = std::string(kProductName);
    main.width = 1280;
    main.height = 820;
    // Explicitly off, which differs from leaving the optional unset.
    main.devtools = false;
    return main;
}

}  // namespace

Result<SemanticVersion> parse_semantic_version(std::string_view text) {
    const auto bad = [&] { return fail("invalid version text: " + std::string(text)); };
    const std::size_t first = text.find('.');
    if (first == std::string_view::npos) return bad();
    const std::size_t second = text.find('.', first + 1);
    if (second == std::string_view::npos) return bad();
    const auto major = parse_version_number(text.substr(0, first));
    const auto minor = parse_version_number(text.substr(first + 1, second - first - 1));
    const auto patch = parse_version_number(text.substr(second + 1));
    if (!major || !minor || !patch) return bad();
    return SemanticVersion{*major, *minor, *patch};
}

Result<HttpAddress> parse_http_address(std::string_view text) {
    const auto bad = [&] { return fail("invalid address: " + std::string(text)); };
    HttpAddress address;
    const std::size_t scheme_end = text.find("://");
    if (scheme_end == std::string_view::npos) return bad();
    address.scheme = std::string(text.substr(0, scheme_end));
    if (address.scheme != "http" && address.scheme != "https") return bad();
    std::string_view rest = text.substr(scheme_end + 3);
    const std::size_t path_start = rest.find('/');
    const std::string_view authority = rest.substr(0, path_start);
    address.path = path_start == std::string_view::npos ? "/" : std::string(rest.substr(path_start));
    // The last colon separates the port, so a bracketed host such as "[::1]:80" keeps its own
    // colons.
    const std::size_t colon = authority.rfind(':');
    if (colon == std::string_view::npos || colon == 0) return bad();
    address.host = std::string(authority.substr(0, colon));
    const std::string_view port = authority.substr(colon + 1);
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), address.port);
    // The port is parsed into 16 bits, so 65536 is already an error from from_chars; 0 parses and
    // has to be refused separately.
    if (port.empty() || error != std::errc() || end != port.data() + port.size() || address.port == 0) {
        return bad();
    }
    return address;
}

Result<AppContext> build_app_context(EmbeddedAssetTable assets) {
    TEROA_TRY(const SemanticVersion version, parse_semantic_version(kVersionText));
    TEROA_TRY(HttpAddress dev_server, parse_http_address(kDevServerText));

    AppConfiguration config;
    config.product_name = std::string(kProductName);
    config.version = version;
    config.identifier = std::string(kAppIdentifier);
    config.windows.push_back(main_window_definition());
    config.build = BuildSettings{"../web/dist", std::move(dev_server)};
    config.bundle_icons = {"icons/icon.png", "icons/icon.ico"};

    PackageInfo package{"Teroa", version, "Teroa desktop app", "teroa", "Teroa"};
    return AppContext{std::move(config), std::move(package), &default_window_icon(), assets,
                      &window_permission_tables()};
}

}  // namespace teroa
