/*
 * Checks the path from a request text to a served response: the request is decoded and split into
 * a key, candidate keys are looked up in the embedded table, and the content type is chosen from
 * the bytes and the name. Most tests run against the linked fixture table and compare bodies with
 * the files on disk it was packed from. The helpers for decoding, keys and content types are also
 * tested alone, where their edge cases are easier to see. One test packs a small table of its own
 * to reach the case where even the landing page is absent.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "config/asset_serving.h"
#include "config/local_origin.h"
#include "fixture_assets.h"
#include "tools/asset_pack.h"

namespace teroa {
namespace {

std::vector<std::uint8_t> fixture_file(const std::string& relative) {
    std::ifstream in(std::string(TEROA_FIXTURE_WEB_ROOT) + "/" + relative, std::ios::binary);
    // EXPECT rather than ASSERT, since ASSERT needs a function returning void. A file that can't
    // be opened records a failure and yields an empty vector, so the body comparison of the caller
    // usually fails too.
    EXPECT_TRUE(in) << relative;
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(AssetServing, ResolvesRequestPathsOverTheFixtureTable) {
    struct Case {
        std::string request;
        std::string served_file;  // relative to the fixture root
        std::string content_type;
    };
    // A request may name a file or a folder, with or without the closing slash; a folder is
    // answered with its index.html. Queries and fragments are dropped before the lookup, so
    // "/app/settings.rsc?_rsc=1" finds app/settings.rsc. What matches nothing still answers 200
    // with the landing page, so the status alone can't tell a hit from a miss and the body has to
    // be compared.
    const std::vector<Case> cases{
        {"/", "index.html", "text/html"},
        {"", "index.html", "text/html"},
        {"/app/", "app/index.html", "text/html"},
        {"/app/settings/", "app/settings/index.html", "text/html"},
        {"/app/settings", "app/settings/index.html", "text/html"},
        {"desktop-widget/?bubble=bar&mode=DEFAULT", "desktop-widget/index.html", "text/html"},
        // A route that was not exported lands on the landing page.
        {"/app/project-rooms/abc/work", "index.html", "text/html"},
        {"/app/settings.rsc?_rsc=1", "app/settings.rsc", "text/html"},
        {"/static/app.js", "static/app.js", "text/javascript"},
        {"/static/style.css", "static/style.css", "text/css"},
        {"/static/manifest.json#top", "static/manifest.json", "application/json"},
        {"/favicon.svg", "favicon.svg", "image/svg+xml"},
        {"/sounds/ping.mp3", "sounds/ping.mp3", "audio/mpeg"},
        {"/sounds/ping.ogg", "sounds/ping.ogg", "audio/ogg"},
        {"/sounds/ping.wav", "sounds/ping.wav", "audio/x-wav"},
        {"/brand/bubble.png", "brand/bubble.png", "image/png"},
        {"/brand/bubble.webp", "brand/bubble.webp", "image/webp"},
        {"/landing/poster.jpg", "landing/poster.jpg", "image/jpeg"},
        {"/landing/clip.mp4", "landing/clip.mp4", "video/mp4"},
        {"/.gitkeep", ".gitkeep", "text/html"},
        // Decoded exactly once: "%73" is "s", "%2573" is the literal "%73".
        {"/app/%73ettings/", "app/settings/index.html", "text/html"},
        {"/app/%2573ettings/", "app/%73ettings/index.html", "text/html"},
        // Both separators split parts, empty parts vanish, dot parts stay literal.
        {"//app\\settings//", "app/settings/index.html", "text/html"},
        {"/app/../app/settings", "index.html", "text/html"},
        {"/app/./settings", "index.html", "text/html"},
        // A last segment without a '.' has no extension, even when it spells one.
        {"/css", "index.html", "text/html"},
        {"/static/js/", "index.html", "text/html"},
    };
    const EmbeddedAssetTable table = fixture_asset_table();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        const AssetResponse response = serve_embedded_asset(table, c.request);
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(response.content_type, c.content_type);
        EXPECT_EQ(response.body, fixture_file(c.served_file));
        // Without a policy argument the origin header is the only one; this count fails as soon as
        // another header is added for every response.
        ASSERT_EQ(response.headers.size(), 1u);
        EXPECT_EQ(response.headers[0].first, "Access-Control-Allow-Origin");
        EXPECT_EQ(response.headers[0].second, kLocalOrigin);
    }
}

TEST(AssetServing, IdenticalFilesShareOneBlobAndServeTheSameBytes) {
    const EmbeddedAssetTable table = fixture_asset_table();
    EXPECT_EQ(serve_embedded_asset(table, "/brand/bubble.webp").body,
              serve_embedded_asset(table, "/assets/bubble.webp").body);
    // Strictly fewer blobs than keys, so at least one pair of files, such as the two bubble.webp
    // compared above, is stored once.
    EXPECT_LT(table.blob_count(), table.key_count());
}

TEST(AssetServing, AnEmptyFileHasAnEmptyBody) {
    const AssetResponse response = serve_embedded_asset(fixture_asset_table(), "/.gitkeep");
    EXPECT_EQ(response.status, 200);
    EXPECT_TRUE(response.body.empty());
}

TEST(AssetServing, ContentTypeComesFromSignatureThenExtension) {
    // The PNG signature and two more bytes are enough for sniffing. The other sample carries no
    // signature, so with it only the name can decide.
    const std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0};
    const std::vector<std::uint8_t> text{'h', 'i'};
    struct Case {
        std::string path;
        const std::vector<std::uint8_t>* contents;
        std::string type;
    };
    // The order of the rules is the point here: .svg wins first, then a known signature, then the
    // extension. When none of them decides, the type is text/html, as for .rsc. Extensions are
    // case-sensitive, so "a.JS" is no script, and only a dot in the last segment counts, so
    // "a.b/c" has no extension.
    const std::vector<Case> cases{
        {"brand/icon.svg", &png, "image/svg+xml"},  // an SVG is never sniffed
        {"static/chunk.js", &png, "image/png"},     // a signature beats the extension
        {"static/chunk.js", &text, "text/javascript"},
        {"static/chunk.mjs", &text, "text/javascript"},
        {"a.less", &text, "text/css"},
        {"a.sass", &text, "text/css"},
        {"a.styl", &text, "text/css"},
        {"a.csv", &text, "text/csv"},
        {"favicon.ico", &text, "image/vnd.microsoft.icon"},
        {"clip.mp4", &text, "video/mp4"},
        {"data.bin", &text, "application/octet-stream"},
        {"doc.rtf", &text, "application/rtf"},
        {"notes.txt", &text, "text/plain"},
        {"app", &text, "text/html"},
        {"login.rsc", &text, "text/html"},
        {"a.JS", &text, "text/html"},
        {"a.b/c", &text, "text/html"},
        {"css", &text, "text/html"},
        {"js", &text, "text/html"},
        {"svg", &text, "text/html"},
        {"json", &text, "text/html"},
        {"static/mjs", &text, "text/html"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(asset_content_type(c.path, *c.contents), c.type) << c.path;
    }
}

TEST(AssetServing, PercentDecodingLeavesBrokenEscapes) {
    EXPECT_EQ(percent_decode("%73%2F%2f%41"), "s//A");
    EXPECT_EQ(percent_decode("%2573"), "%73");
    EXPECT_EQ(percent_decode("100%"), "100%");
    EXPECT_EQ(percent_decode("%4"), "%4");
    // After a broken escape only the percent sign is passed over and scanning resumes at the next
    // character. In "%e%41" the "%e" stays, and "%41" is still seen and becomes "A"; skipping
    // three characters at once would lose it.
    EXPECT_EQ(percent_decode("%zz%e%41"), "%zz%eA");
    // Decoding works on bytes: the three escapes become three raw bytes, together one UTF-8
    // character.
    EXPECT_EQ(percent_decode("%ED%95%9C"), "\xED\x95\x9C");
}

// The result has exactly one leading slash, whatever separators the input uses. Dot parts are kept
// as ordinary names, so "../secret" turns into a key that is simply looked up, and no folder is
// climbed.
TEST(AssetServing, KeysJoinPartsWithSlashes) {
    EXPECT_EQ(asset_key_for("index.html"), "/index.html");
    EXPECT_EQ(asset_key_for("app\\settings//index.html"), "/app/settings/index.html");
    EXPECT_EQ(asset_key_for("../secret"), "/../secret");
    EXPECT_EQ(asset_key_for(""), "/");
}

TEST(AssetServing, ATableWithoutALandingPageAnswers500) {
    // With "/app/index.html" as the only key, "/app/" is found directly. "/login/" matches nothing
    // and falls back to "/index.html", which is absent as well, so the answer is 500 and its body
    // names that last key.
    const auto packed = pack_asset_table({{"/app/index.html", {'h', 'i'}}}, 5);
    ASSERT_TRUE(packed.ok()) << packed.error();
    const EmbeddedAssetTable table = EmbeddedAssetTable::load(packed->bytes).value();

    EXPECT_EQ(serve_embedded_asset(table, "/app/").status, 200);
    const AssetResponse missing = serve_embedded_asset(table, "/login/");
    EXPECT_EQ(missing.status, 500);
    EXPECT_EQ(std::string(missing.body.begin(), missing.body.end()), "embedded asset not found: /index.html");
}

TEST(AssetServing, PagesAloneCarryTheGivenContentSecurityPolicy) {
    const EmbeddedAssetTable table = fixture_asset_table();
    struct Case {
        std::string request;
        bool carries_policy;
    };
    const std::vector<Case> cases{
        {"/", true},
        {"/app/settings", true},
        {"/app/project-rooms/abc/work", true},  // the landing page that answers unknown paths
        {"/static/app.js", false},
        {"/static/style.css", false},
        {"/favicon.svg", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        const AssetResponse response = serve_embedded_asset(table, c.request, "default-src 'none'");
        // All values are collected instead of stopping at the first, so a policy sent twice fails
        // just like a missing one.
        std::vector<std::string> policies;
        for (const auto& [name, value] : response.headers) {
            if (name == "Content-Security-Policy") policies.push_back(value);
        }
        EXPECT_EQ(policies, c.carries_policy ? std::vector<std::string>{"default-src 'none'"}
                                             : std::vector<std::string>{});
    }
    EXPECT_EQ(serve_embedded_asset(table, "/").headers.size(), 1u);  // no policy given, none sent
}

}  // namespace
}  // namespace teroa
