#include "app/assembly.h"

#include <gtest/gtest.h>
#include <pthread.h>

namespace teroa::app {
namespace {

TEST(Assembly, ContextWorkRunsOnItsOwnThreadWithAnEightMebibyteStack) {
    std::size_t stack = 0;
    pthread_t worker{};
    ASSERT_TRUE(run_on_large_stack([&] {
                    worker = pthread_self();
                    pthread_attr_t attributes;
                    pthread_getattr_np(pthread_self(), &attributes);
                    pthread_attr_getstacksize(&attributes, &stack);
                    pthread_attr_destroy(&attributes);
                }).ok());
    EXPECT_GE(stack, std::size_t{8 * 1024 * 1024});
    EXPECT_FALSE(pthread_equal(worker, pthread_self()));
}

TEST(Assembly, ContextDescribesTheMainWindow) {
    AppContext context = build_app_context();
    ASSERT_EQ(context.startup_windows.size(), 1u);
    EXPECT_EQ(context.startup_windows[0].label, "main");
    EXPECT_EQ(context.startup_windows[0].url, "/app/");
    EXPECT_EQ(context.startup_windows[0].width, 1280);
    EXPECT_EQ(context.startup_windows[0].height, 820);
    EXPECT_FALSE(context.identifier.empty());
}

TEST(Assembly, BackendThatCannotStartEndsWithCode101) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(
        run_application([](const AppContext&) { return std::unique_ptr<platform::App>(); }, SetupSteps{}),
        101);
    EXPECT_EQ(::testing::internal::GetCapturedStderr().rfind("failed to build Teroa Tauri application: ", 0),
              0u);
}

}  // namespace
}  // namespace teroa::app
