/*
 * Checks how the main window is brought to the front, using a headless app that records the
 * operations on each window. Each test prepares windows, clears the record, calls
 * focus_main_window and compares what was recorded afterwards.
 */
#include "signin/main_window_focus.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/headless/headless_app.h"

namespace teroa::signin {
namespace {

using platform::headless::HeadlessApp;

// Reduces the record to names in call order, so a test can compare the whole sequence at once.
std::vector<std::string> operation_names(const HeadlessApp& app, std::string_view target) {
    std::vector<std::string> names;
    for (const auto& operation : app.operations_on(target))
        names.push_back(operation.name);
    return names;
}

void create_minimised_main(HeadlessApp& app) {
    platform::WindowSpec spec;
    spec.label = "main";
    spec.url = "/app/";
    spec.visible = false;
    auto window = app.create_window(spec);
    ASSERT_TRUE(window.ok()) << window.error();
    ASSERT_TRUE((*window)->minimize().ok());
    // Creating and minimising the window are recorded too; without this the comparisons would
    // include them. A failed ASSERT above leaves only this helper, not the calling test.
    app.clear_operations();
}

TEST(FocusMainWindow, UnminimisesShowsAndFocusesInThatOrder) {
    HeadlessApp app;
    create_minimised_main(app);
    focus_main_window(app);
    EXPECT_EQ(operation_names(app, "main"), (std::vector<std::string>{"unminimize", "show", "set_focus"}));
    const auto record = app.window_record("main");
    ASSERT_TRUE(record);
    EXPECT_FALSE(record->minimized);
    EXPECT_TRUE(record->visible);
    EXPECT_TRUE(record->focused);
}

TEST(FocusMainWindow, AFailingStepDoesNotStopTheOthers) {
    HeadlessApp app;
    create_minimised_main(app);
    app.fail_operation("unminimize", "refused", "main");
    app.fail_operation("show", "refused", "main");
    focus_main_window(app);
    // Refused operations do not appear in the record, so set_focus stands alone.
    EXPECT_EQ(operation_names(app, "main"), (std::vector<std::string>{"set_focus"}));
}

TEST(FocusMainWindow, NothingWithoutAMainWindow) {
    HeadlessApp app;
    platform::WindowSpec spec;
    spec.label = "teroa-widget-bar";
    ASSERT_TRUE(app.create_window(spec).ok());
    app.clear_operations();
    focus_main_window(app);
    EXPECT_TRUE(app.operations().empty());
}

}  // namespace
}  // namespace teroa::signin
