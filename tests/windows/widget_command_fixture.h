#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "windows/authenticated_surfaces.h"
#include "windows/widget_fixture.h"
#include "windows/widget_layout.h"
#include "windows/widget_settings.h"

namespace teroa::windows::testing {

// The widget fixture with the sign-in flag, the layout file's text and the events sent, for the
// commands that open, close and change widgets. The process-wide shortcut slot starts empty.
class WidgetCommandTest : public WidgetWindowTest {
protected:
    void SetUp() override {
        WidgetWindowTest::SetUp();
        app_->states().manage(flag_);
        if (auto held = registered_widget_shortcut().lock(); held.ok()) (*held)->reset();
    }
    void TearDown() override {
        if (auto held = registered_widget_shortcut().lock(); held.ok()) (*held)->reset();
        WidgetWindowTest::TearDown();
    }

    void sign_in(bool on = true) { ASSERT_TRUE(set_authenticated_surfaces_enabled(*flag_, {on}).ok()); }

    std::filesystem::path layout_file() { return dir_ / "config" / widget_layout_file_name; }
    // The layout file's text; empty when there is none.
    std::string layout_text_on_disk() {
        std::ifstream in(layout_file(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Saves fail from now on: the layout's name is taken by a folder.
    void break_saves() {
        std::filesystem::remove(layout_file());
        std::filesystem::create_directories(layout_file() / "blocked");
    }

    WidgetWindowStore store_copy() { return **store_->lock(); }
    WidgetWindowState state_of(const std::string& key) { return (*store_->lock())->states.at(key); }
    bool has_window(const std::string& bubble) {
        return app().get_window(widget_window_label(bubble)) != nullptr;
    }

    // "event -> target" of everything sent so far.
    std::vector<std::string> sent() const {
        std::vector<std::string> out;
        for (const auto& e : app_->emitted())
            out.push_back(e.event + " -> " + e.target.value_or("*"));
        return out;
    }

    std::shared_ptr<AuthenticatedSurfacesFlag> flag_ = make_authenticated_surfaces_flag();
};

}  // namespace teroa::windows::testing
