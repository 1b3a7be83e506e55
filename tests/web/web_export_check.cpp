/*
 * These checks run against the web export that is linked into the program, not against made-up
 * assets. They compare two views of it: a direct lookup, which tells whether an entry exists under
 * exactly that path, and serving, which adds status and content type and may answer with the
 * landing page instead. Using both keeps that fallback from hiding a page or file that is absent
 * from the export.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/asset_serving.h"
#include "config/linked_web_assets.h"

namespace teroa {
namespace {

// Each test loads its own table from the linked bytes, so the tests share no state.
EmbeddedAssetTable linked_table() { return EmbeddedAssetTable::load(linked_web_asset_bytes()).value(); }

std::string text_of(const AssetResponse& response) {
    return std::string(response.body.begin(), response.body.end());
}

// The direct lookup needs the full name ending in index.html, while serving is given the route
// with a trailing slash and has to find that page itself. An ASSERT in the loop ends the whole
// test at the first absent route, and the trace names which one it was.
TEST(WebExport, EveryRouteHasItsOwnPage) {
    const EmbeddedAssetTable table = linked_table();
    const std::vector<std::string> routes{"/login",
                                          "/auth/callback",
                                          "/calendar/google/callback",
                                          "/app",
                                          "/app/agent",
                                          "/app/agent-suggestions",
                                          "/app/calendar",
                                          "/app/chat",
                                          "/app/desktop/communication",
                                          "/app/project-rooms",
                                          "/app/project-rooms/new",
                                          "/app/project-room-work",
                                          "/app/project-room-resources",
                                          "/app/resources",
                                          "/app/settings",
                                          "/desktop-widget",
                                          "/desktop-widget/onboarding",
                                          "/_not-found",
                                          "/_global-error"};
    // The landing page has to exist first, because its bytes are what the other pages are compared
    // with.
    ASSERT_TRUE(table.lookup("/index.html"));
    const std::vector<std::uint8_t> landing = *table.lookup("/index.html");
    for (const std::string& route : routes) {
        SCOPED_TRACE(route);
        // Each route is its own entry, not the landing page that unknown paths fall back to.
        const auto page = table.lookup(route + "/index.html");
        ASSERT_TRUE(page);
        EXPECT_NE(*page, landing);
        const AssetResponse served = serve_embedded_asset(table, route + "/");
        EXPECT_EQ(served.status, 200);
        EXPECT_EQ(served.content_type, "text/html");
        EXPECT_NE(text_of(served).find("<title>Teroa</title>"), std::string::npos);
    }
}

TEST(WebExport, PageScriptsAreServedAsJavaScript) {
    const EmbeddedAssetTable table = linked_table();
    const std::string page = text_of(serve_embedded_asset(table, "/app/"));
    // The script path is taken from the page itself, so the test does not depend on a particular
    // file name and also proves that the page refers to something that can be served.
    const std::size_t src = page.find("src=\"/static/");
    ASSERT_NE(src, std::string::npos) << page;
    // Five characters, src=", are skipped, so the path starts at its slash and runs to the closing
    // quote: src="/static/a.js" yields /static/a.js.
    const std::size_t start = src + 5;
    const std::string script = page.substr(start, page.find('"', start) - start);
    const AssetResponse served = serve_embedded_asset(table, script);
    EXPECT_EQ(served.status, 200);
    EXPECT_EQ(served.content_type, "text/javascript") << script;
    // These hashes are an input to the page's Content-Security-Policy; an empty list would leave
    // that policy without any script hash from the export.
    EXPECT_FALSE(table.script_hashes().empty());
}

TEST(WebExport, FixedMediaAreServedWithTheirTypes) {
    const EmbeddedAssetTable table = linked_table();
    // The types are compared as exact strings, so a different spelling of the same format fails
    // too; WAV, for example, is expected as audio/x-wav and not audio/wav.
    const std::vector<std::pair<std::string, std::string>> media{
        {"/sounds/bubble-pop-soft.mp3", "audio/mpeg"},    {"/sounds/teroa-calling.mp3", "audio/mpeg"},
        {"/sounds/teroa-pomodoro.mp3", "audio/mpeg"},     {"/sounds/bubble-pop-soft.ogg", "audio/ogg"},
        {"/sounds/bubble-pop-soft.wav", "audio/x-wav"},   {"/landing/ambient-loop.mp4", "video/mp4"},
        {"/landing/slow-bubble-flow.mp4", "video/mp4"},   {"/landing/login-bubble-flow.mp4", "video/mp4"},
        {"/landing/hero-bg.jpg", "image/jpeg"},           {"/brand/icon-app-32.png", "image/png"},
        {"/brand/icon-app-180.png", "image/png"},         {"/brand/icon-app-512.png", "image/png"},
        {"/brand/icon-public-32.png", "image/png"},       {"/brand/icon-public-180.png", "image/png"},
        {"/brand/icon-public-512.png", "image/png"},      {"/brand/icon-public.svg", "image/svg+xml"},
        {"/brand/icon-app.svg", "image/svg+xml"},         {"/brand/bubble-sky.png", "image/png"},
        {"/brand/bubble-photoreal-512.png", "image/png"}, {"/brand/logo-lockup-light-md.png", "image/png"},
        {"/brand/bubble-sky.webp", "image/webp"},         {"/assets/bubble-sky.webp", "image/webp"},
        {"/assets/bubble-opal.webp", "image/webp"},       {"/favicon.svg", "image/svg+xml"},
    };
    for (const auto& [path, type] : media) {
        SCOPED_TRACE(path);
        // Checked before serving, so that an absent file is reported as absent rather than as a
        // wrong content type from the fallback page.
        ASSERT_TRUE(table.lookup(path));
        const AssetResponse served = serve_embedded_asset(table, path);
        EXPECT_EQ(served.content_type, type);
        EXPECT_FALSE(served.body.empty());
    }
    // The same picture is exported under two paths, and both must carry identical bytes.
    EXPECT_EQ(serve_embedded_asset(table, "/brand/bubble-sky.webp").body,
              serve_embedded_asset(table, "/assets/bubble-sky.webp").body);
    // An entry with no bytes still counts as found: the lookup has to return an empty body here,
    // which differs from returning nothing.
    EXPECT_EQ(table.lookup("/.gitkeep"), std::vector<std::uint8_t>{});
}

}  // namespace
}  // namespace teroa
