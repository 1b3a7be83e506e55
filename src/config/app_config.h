#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/asset_table.h"
#include "config/window_icon.h"
#include "config/window_permissions.h"
#include "core/result.h"

namespace teroa {

struct SemanticVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
};

// "MAJOR.MINOR.PATCH", each a decimal number without leading zeros.
Result<SemanticVersion> parse_semantic_version(std::string_view text);

struct HttpAddress {
    std::string scheme;
    std::string host;
    std::uint16_t port = 0;
    std::string path;
};

// "http://host:port/path" or "https://..." with an explicit port.
Result<HttpAddress> parse_http_address(std::string_view text);

enum class TitleBarStyle { kVisible, kTransparent, kOverlay };
enum class ScrollBarStyle { kDefault, kFluentOverlay };

// A window that the configuration creates. Keys that do not apply on this platform are kept so
// that the definition stays whole; the platform layer reads the ones it can honour.
struct WindowDefinition {
    std::string label;
    std::string url;  // an application-relative page path of the embedded pages
    std::string title;
    double width = 800;  // logical pixels
    double height = 600;
    bool create = true;
    bool drag_drop_enabled = true;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool focus = true;
    bool focusable = true;
    bool visible = true;
    bool decorations = true;
    bool shadow = true;
    bool allow_link_preview = true;
    bool general_autofill_enabled = true;
    bool center = false;
    bool fullscreen = false;
    bool transparent = false;
    bool maximized = false;
    bool always_on_bottom = false;
    bool always_on_top = false;
    bool visible_on_all_workspaces = false;
    bool content_protected = false;
    bool skip_taskbar = false;
    bool hidden_title = false;
    bool accept_first_mouse = false;
    bool incognito = false;
    bool zoom_hotkeys_enabled = false;
    bool browser_extensions_enabled = false;
    bool use_https_scheme = false;
    bool javascript_disabled = false;
    bool disable_input_accessory_view = false;
    std::optional<bool> devtools;  // not set, on, or off
    TitleBarStyle title_bar_style = TitleBarStyle::kVisible;
    ScrollBarStyle scroll_bar_style = ScrollBarStyle::kDefault;
    std::optional<std::string> user_agent;
    std::optional<double> x;
    std::optional<double> y;
    std::optional<double> min_width;
    std::optional<double> min_height;
    std::optional<double> max_width;
    std::optional<double> max_height;
    std::optional<bool> prevent_overflow;
    std::optional<std::string> window_classname;
    std::optional<std::string> theme;
    std::optional<std::string> traffic_light_position;
    std::optional<std::string> tabbing_identifier;
    std::optional<std::string> additional_browser_args;
    std::optional<std::string> window_effects;
    std::optional<std::string> parent;
    std::optional<std::string> proxy_url;
    std::optional<std::string> background_color;
    std::optional<bool> background_throttling;
    std::optional<std::string> data_directory;
    std::optional<std::string> data_store_identifier;
    std::optional<std::string> activity_name;
    std::optional<std::string> created_by_activity_name;
    std::optional<std::string> requested_by_scene_identifier;
};

// Recorded with the configuration; the running program does not use them.
struct BuildSettings {
    std::string frontend_dir;  // relative to the configuration's directory
    HttpAddress dev_server;
};

struct AppConfiguration {
    std::string product_name;
    SemanticVersion version;
    // Names the per-user data and configuration directories.
    std::string identifier;
    std::vector<WindowDefinition> windows;
    BuildSettings build;
    std::vector<std::string> bundle_icons;
    // No content security policy is set, so served pages carry none.
    std::optional<std::string> content_security_policy;
};

struct PackageInfo {
    std::string name;
    SemanticVersion version;
    std::string description;
    std::string package_name;
    std::string authors;
};

// What the application is built from: made once at start, read-only afterwards.
struct AppContext {
    AppConfiguration config;
    PackageInfo package;
    const WindowIcon* default_window_icon = nullptr;
    EmbeddedAssetTable assets;
    const WindowPermissionTables* permissions = nullptr;
};

inline constexpr std::string_view kProductName = "Teroa";
inline constexpr std::string_view kVersionText = "0.1.5";
inline constexpr std::string_view kAppIdentifier = "app.teroa.desktop";
inline constexpr std::string_view kMainWindowLabel = "main";
inline constexpr std::string_view kMainWindowUrl = "/app/";

// Fills the configuration, package information and permissions from constants and takes the asset
// table over. Fails only if a constant text does not parse.
Result<AppContext> build_app_context(EmbeddedAssetTable assets);

}  // namespace teroa
