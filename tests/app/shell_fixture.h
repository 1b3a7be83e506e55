#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "app/assembly.h"
#include "app/setup.h"
#include "platform/headless/headless_app.h"
#include "store/local_db.h"

namespace teroa::app::testing {

// The configuration's main window, as the assembly test checks it.
inline platform::WindowSpec main_window_spec() {
    platform::WindowSpec spec;
    spec.label = "main";
    spec.url = "/app/";
    spec.width = 1280;
    spec.height = 820;
    return spec;
}

// A headless application assembled like the program, with its own data and config folders.
class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root_ = std::filesystem::temp_directory_path() / ("teroa-shell-" + std::to_string(getpid()) + "-" +
                                                          info->test_suite_name() + "-" + info->name());
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
        platform::headless::HeadlessConfig config;
        config.data_dir = root_ / "data";
        config.config_dir = root_ / "config";
        app_ = std::make_unique<platform::headless::HeadlessApp>(std::move(config));
        register_facilities(*app_);
        register_shared_state(*app_);
        steps_ = default_setup_steps();
    }
    void TearDown() override {
        app_.reset();
        std::filesystem::remove_all(root_);
    }

    // The loop start with the program's hooks; returns the framework's failure text if any.
    Status start() { return app_->start(application_hooks({main_window_spec()}, steps_)); }

    platform::headless::HeadlessApp& app() { return *app_; }
    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path config_dir() const { return root_ / "config"; }

    // An indexed file's row as a scan would leave it, for commands that look files up by id.
    void insert_file_row(const std::string& id, const std::filesystem::path& path) {
        auto db = app_->states().get<store::LocalDbState>();
        ASSERT_NE(db, nullptr);
        auto lock = db->lock();
        ASSERT_TRUE(lock.ok());
        ASSERT_TRUE(
            (*lock)
                ->execute("INSERT INTO local_files (id, local_folder_id, file_name, local_path, updated_at) "
                          "VALUES (?1, 'folder-1', ?2, ?3, 0)",
                          id, path.filename().string(), path.string())
                .ok());
    }

    std::filesystem::path root_;
    std::unique_ptr<platform::headless::HeadlessApp> app_;
    SetupSteps steps_;
};

}  // namespace teroa::app::testing
