/*
 * Gives widget-window tests a fake desktop, plus helpers to change widget state, make bare windows
 * and read back what the desktop was asked to do. SetUp builds the headless app on a temporary
 * folder of its own and hands it the two shared stores, which a test can also reach directly. The
 * widget tables and pollers are not owned by the fixture, so TearDown destroys the windows, waits
 * for the pollers and then drops the app. A test class that overrides either step has to keep that
 * order.
 */
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/headless/headless_app.h"
#include "windows/bubble_sizes.h"
#include "support/wait_until.h"
#include "windows/monitor_preference.h"
#include "windows/pointer_poller.h"
#include "windows/widget_state.h"
#include "windows/widget_windows.h"

namespace teroa::windows::testing {

// The work area is the full monitor, with no room taken by panels, and the top edge lies at y 0.
inline platform::Monitor screen(std::string name, std::int32_t x, std::uint32_t w, std::uint32_t h,
                                double scale = 1.0) {
    platform::Monitor m;
    m.name = std::move(name);
    m.position = {x, 0};
    m.size = {w, h};
    m.scale_factor = scale;
    m.work_area = {{x, 0}, {w, h}};
    return m;
}

// A headless desktop with the widget store and the monitor preference registered. The
// process-wide widget tables are emptied around each test, and every poller has ended before the
// application goes.
class WidgetWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name together keep parallel runs, and the tests within one run, out
        // of each other's folders.
        dir_ = std::filesystem::temp_directory_path() /
               ("teroa-widget-windows-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        platform::headless::HeadlessConfig config;
        config.config_dir = dir_ / "config";
        config.data_dir = dir_ / "data";
        config.monitors = {screen("A", 0, 1920, 1080)};
        app_ = std::make_unique<platform::headless::HeadlessApp>(std::move(config));
        store_ = make_shared_widget_store(create_default_widget_store());
        app_->states().manage(store_);
        app_->states().manage(monitors_);
        // Entries left under the same labels by an earlier test would pass for the state of this
        // test's windows.
        clear_tables();
    }
    void TearDown() override {
        // A poller ends once its window is gone, so the windows go first. The result is dropped,
        // since a test may have made destroy fail.
        for (const std::string& label : app_->window_labels())
            if (auto window = app_->get_window(label)) (void)window->destroy();
        // EXPECT and not ASSERT, so that the rest of the clean-up still runs after a timeout.
        EXPECT_TRUE(teroa::testing::wait_until([] { return running_widget_pointer_pollers() == 0; }));
        app_.reset();
        clear_tables();
        std::filesystem::remove_all(dir_);
    }
    static void clear_tables() {
        if (auto held = widget_pointer_states().lock(); held.ok()) (*held)->entries.clear();
        if (auto held = applied_window_flags().lock(); held.ok()) (*held)->clear();
        if (auto held = ready_widget_windows().lock(); held.ok()) (*held)->clear();
        widget_bubble_sizes().forget_all_for_test();
    }

    // A copy of the state of `key`, changed by `change` in the store first.
    template <class F>
    WidgetWindowState with_state(const std::string& key, F change) {
        // The lock is held until the copy has been made, so `change` must not lock the store
        // itself.
        auto held = store_->lock();
        auto found = (*held)->states.find(key);
        if (found == (*held)->states.end())
            found = (*held)->states.emplace(key, new_widget_window_state(key, key)).first;
        change(found->second);
        return found->second;
    }
    std::vector<std::string> operation_names(const std::string& label) const {
        std::vector<std::string> names;
        for (const auto& op : app_->operations_on(label))
            names.push_back(op.name + (op.detail.empty() ? "" : " " + op.detail));
        return names;
    }

    // A window not made by the widget layer (the main window, a stray widget label).
    std::shared_ptr<platform::Window> plain_window(const std::string& label, bool visible = true) {
        platform::WindowSpec spec;
        spec.label = label;
        spec.visible = visible;
        auto made = app_->create_window(spec);
        return made.ok() ? *made : nullptr;
    }

    platform::headless::HeadlessApp& app() { return *app_; }

    std::filesystem::path dir_;
    std::unique_ptr<platform::headless::HeadlessApp> app_;
    std::shared_ptr<SharedWidgetWindowStore> store_;
    std::shared_ptr<SharedMonitorPreferenceStore> monitors_ = make_shared_monitor_preference_store();
};

}  // namespace teroa::windows::testing
