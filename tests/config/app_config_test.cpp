/*
 * Checks how the application context is built from the linked fixture assets, and how the parsers
 * and the worker thread behind that build behave. The context tests call the builder directly,
 * then again through the wrapper that runs it on a thread of its own. A build that fails there
 * ends the process with code 101 and a line on stderr, so those cases run as death tests. The
 * stack test alone changes process-wide state, the default thread attributes, and has to put it
 * back before its first check of the result.
 */
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <thread>

#include "config/app_config.h"
#include "config/context_thread.h"
#include "config/local_origin.h"
#include "fixture_assets.h"

namespace teroa {
namespace {

TEST(AppConfig, ContextDescribesTheApplication) {
    const Result<AppContext> built = build_app_context(fixture_asset_table());
    ASSERT_TRUE(built.ok()) << built.error();
    const AppContext& context = *built;

    EXPECT_EQ(context.config.product_name, "Teroa");
    EXPECT_EQ(context.config.version.major, 0u);
    EXPECT_EQ(context.config.version.minor, 1u);
    EXPECT_EQ(context.config.version.patch, 5u);
    EXPECT_EQ(context.package.description, "Teroa desktop app");
    EXPECT_EQ(context.package.package_name, "teroa");
    EXPECT_FALSE(context.config.content_security_policy);
    EXPECT_EQ(context.config.build.dev_server.port, 3000);

    ASSERT_EQ(context.config.windows.size(), 1u);
    const WindowDefinition& main = context.config.windows[0];
    EXPECT_EQ(main.label, "main");
    EXPECT_EQ(main.url, "/app/");
    EXPECT_EQ(main.title, "Teroa");
    EXPECT_EQ(main.width, 1280);
    EXPECT_EQ(main.height, 820);
    EXPECT_TRUE(main.create && main.visible && main.focus && main.decorations && main.resizable);
    EXPECT_FALSE(main.center || main.transparent || main.always_on_top || main.skip_taskbar);
    // Compared with an engaged optional, so the setting must be present and false; an absent value
    // would not be equal.
    EXPECT_EQ(main.devtools, std::optional<bool>(false));
    EXPECT_FALSE(main.zoom_hotkeys_enabled);
    EXPECT_FALSE(main.use_https_scheme);
    EXPECT_FALSE(main.x || main.y || main.min_width || main.max_width || main.theme);

    // The identifier names the per-user folders: reverse-domain, lower-case words joined by dots.
    const std::string& id = context.config.identifier;
    EXPECT_NE(id.find('.'), std::string::npos);
    EXPECT_EQ(id.find_first_not_of("abcdefghijklmnopqrstuvwxyz."), std::string::npos) << id;
    EXPECT_NE(id.front(), '.');
    EXPECT_EQ(id.find(".."), std::string::npos);

    // The main window's first page is the one stored under /app/index.html.
    EXPECT_TRUE(context.assets.lookup("/app/index.html"));
    // These two compare addresses: the context has to point at the one shared table and the one
    // shared icon, and equal copies would fail.
    EXPECT_EQ(context.permissions, &window_permission_tables());
    EXPECT_EQ(context.default_window_icon, &default_window_icon());
}

TEST(AppConfig, DefaultIconIsA16By16BubbleOnATransparentGround) {
    const WindowIcon& icon = default_window_icon();
    ASSERT_EQ(icon.rgba.size(), 1024u);
    int transparent = 0;
    // Four bytes per pixel with alpha last, so 16 x 16 pixels give 1024 bytes and the alphas sit
    // at 3, 7, 11 and so on. Only an alpha of exactly 0 counts, which leaves 197 of the 256 pixels
    // at least partly opaque.
    for (std::size_t i = 3; i < icon.rgba.size(); i += 4)
        transparent += icon.rgba[i] == 0 ? 1 : 0;
    EXPECT_EQ(transparent, 59);
    // The corners are ground, the middle is pale blue: blue dominates and is bright.
    EXPECT_EQ(icon.rgba[3], 0);
    // Row 8, column 8: (128 + 8) * 4 = 544, so red is byte 544, blue 546 and alpha 547.
    const std::size_t centre = (8 * 16 + 8) * 4;
    EXPECT_EQ(icon.rgba[centre + 3], 0xff);
    EXPECT_GT(icon.rgba[centre + 2], icon.rgba[centre + 0]);
    EXPECT_GT(icon.rgba[centre + 2], 0xc0);
}

TEST(AppConfig, VersionTextsParseStrictly) {
    const auto version = parse_semantic_version("10.20.30");
    ASSERT_TRUE(version.ok());
    EXPECT_EQ(version->major, 10u);
    EXPECT_EQ(version->patch, 30u);
    // Exactly three dot-separated numbers pass: too few or too many parts, a leading zero,
    // letters, a sign, an empty part and outer spaces all fail. The error repeats the input
    // unchanged, so the spaces of the last two must survive in the message.
    for (const char* bad : {"", "0.1", "0.1.5.2", "0.01.5", "a.b.c", "0.1.-5", "0..5", " 0.1.5", "0.1.5 "}) {
        EXPECT_EQ(parse_semantic_version(bad).error(), std::string("invalid version text: ") + bad);
    }
}

TEST(AppConfig, DevServerAddressesParseStrictly) {
    const auto address = parse_http_address("http://localhost:3000/");
    ASSERT_TRUE(address.ok());
    EXPECT_EQ(address->scheme, "http");
    EXPECT_EQ(address->host, "localhost");
    EXPECT_EQ(address->port, 3000);
    EXPECT_EQ(address->path, "/");
    EXPECT_EQ(parse_http_address("https://127.0.0.1:8443").value().path, "/");
    // The port is mandatory, with no default taken from the scheme, and must be all digits from 1
    // to 65535: 0, 70000 and 30x0 fail. Only the path may be left out, as the 8443 address above
    // shows, and then it becomes "/".
    for (const char* bad : {"localhost:3000", "ftp://localhost:21/", "http://localhost/", "http://:3000/",
                            "http://localhost:0/", "http://localhost:70000/", "http://localhost:30x0/"}) {
        EXPECT_FALSE(parse_http_address(bad).ok()) << bad;
    }
}

TEST(ContextThread, RunsItsWorkOnceOnAThreadWithAn8MiBStack) {
    // Threads get the stack of the process limit unless told otherwise, commonly 8 MiB as well:
    // lower the default so that only an explicit size passes.
    pthread_attr_t small_default;
    ASSERT_EQ(pthread_attr_init(&small_default), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&small_default, 256 * 1024), 0);
    pthread_attr_t saved_default;
    ASSERT_EQ(pthread_getattr_default_np(&saved_default), 0);
    // From here until the saved attributes are restored, any thread created without an explicit
    // size gets 256 KiB. The old default is read first, since nothing else remembers it.
    ASSERT_EQ(pthread_setattr_default_np(&small_default), 0);

    std::size_t stack_size = 0;
    std::thread::id worker;
    int runs = 0;
    // The lambda writes plain locals by reference and the test reads them right after the call, so
    // the call must not return before the work has finished.
    const Status started = run_on_context_thread([&] {
        ++runs;
        worker = std::this_thread::get_id();
        pthread_attr_t attributes;
        // A failed ASSERT in here leaves only the lambda, not the test; stack_size then stays 0
        // and the size check at the end fails as well.
        ASSERT_EQ(pthread_getattr_np(pthread_self(), &attributes), 0);
        pthread_attr_getstacksize(&attributes, &stack_size);
        pthread_attr_destroy(&attributes);
    });
    pthread_setattr_default_np(&saved_default);
    pthread_attr_destroy(&saved_default);
    pthread_attr_destroy(&small_default);
    ASSERT_TRUE(started.ok()) << started.error();
    EXPECT_EQ(runs, 1);
    EXPECT_NE(worker, std::this_thread::get_id());
    EXPECT_EQ(stack_size, kContextThreadStackBytes);
}

TEST(ContextThread, BuildsTheContextOnceOffTheCallingThread) {
    std::atomic<int> runs = 0;
    std::thread::id builder_thread;
    const AppContext context =
        build_app_context_or_exit(fixture_asset_table(), [&](EmbeddedAssetTable assets) {
            ++runs;
            builder_thread = std::this_thread::get_id();
            return build_app_context(assets);
        });
    EXPECT_EQ(runs.load(), 1);
    EXPECT_NE(builder_thread, std::this_thread::get_id());
    EXPECT_EQ(context.config.windows.at(0).label, "main");
    EXPECT_TRUE(context.assets.lookup("/index.html"));
}

TEST(ContextThreadDeathTest, AFailedBuildExits101WithItsLine) {
    // The threadsafe style runs the test again in a fresh process instead of carrying on in a
    // fork, which matters because the code under test starts a thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto failing = [](EmbeddedAssetTable) -> Result<AppContext> {
        return fail("invalid version text: x");
    };
    EXPECT_EXIT(build_app_context_or_exit(fixture_asset_table(), failing), testing::ExitedWithCode(101),
                "^the application context failed during its creation: invalid version text: x\n$");
    // An exception leaving a thread's function would call std::terminate and end in an abort.
    // Expecting code 101 and the exception's text requires it to be caught and reported like a
    // returned error.
    const auto throwing = [](EmbeddedAssetTable) -> Result<AppContext> { throw std::runtime_error("boom"); };
    EXPECT_EXIT(build_app_context_or_exit(fixture_asset_table(), throwing), testing::ExitedWithCode(101),
                "the application context failed during its creation: boom");
}

TEST(ContextThreadDeathTest, ADamagedTableExits101WithItsLine) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A copy, because the fixture bytes are shared by the whole test program and are loaded again,
    // intact, at the end of this test.
    std::vector<std::byte> damaged(fixture_asset_bytes().begin(), fixture_asset_bytes().end());
    damaged[0] = std::byte{'X'};
    EXPECT_EXIT(build_app_context_or_exit(std::span<const std::byte>(damaged)), testing::ExitedWithCode(101),
                "^embedded asset table is damaged: wrong magic\n$");
    const AppContext context = build_app_context_or_exit(fixture_asset_bytes());
    EXPECT_TRUE(context.assets.lookup("/app/index.html"));
}

}  // namespace
}  // namespace teroa
