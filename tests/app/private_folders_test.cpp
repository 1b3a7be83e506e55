/*
 * Starts the program under two different umasks and checks that its data and configuration folders
 * end up readable by their owner alone. Each test gets its umask from the suite's parameter, runs
 * the shell through the fixture and then walks both trees with one shared check. The first test
 * begins with nothing on disk, the second with files and folders left more open by hand.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "shell_fixture.h"
#include "store/local_db.h"

#include "support/file_modes.h"

namespace teroa::app {
namespace {

using teroa::testing::mode_of;
using teroa::testing::UmaskScope;

namespace fs = std::filesystem;
using testing::ShellTest;

class PrivateFolders : public ShellTest, public ::testing::WithParamInterface<mode_t> {
protected:
    PrivateFolders() : umask_(GetParam()) {}

    fs::path data_dir() const { return root() / "data"; }

    // Every folder under `dir` 0700 and every file 0600, `dir` included.
    static void expect_private_tree(const fs::path& dir) {
        EXPECT_EQ(mode_of(dir), 0700u) << dir;
        for (const auto& entry : fs::recursive_directory_iterator(dir)) {
            // The iterator does not descend through links to folders by default either, so nothing
            // behind a link is checked.
            if (entry.is_symlink()) continue;
            EXPECT_EQ(mode_of(entry.path()), entry.is_directory() ? 0700u : 0600u) << entry.path();
        }
    }

    UmaskScope umask_;
};

TEST_P(PrivateFolders, AFirstRunMakesEverythingPrivate) {
    ASSERT_TRUE(start().ok());
    // Without this check a run that made no database would pass the walk below.
    ASSERT_TRUE(fs::exists(data_dir() / std::string(store::local_db_file_name)));
    // The exit writes the widget layout, which makes the configuration folder.
    app().exit(0);
    app().pump();
    ASSERT_EQ(app().exit_code(), 0);
    ASSERT_TRUE(fs::exists(config_dir() / "widget-window-layout.json"));
    expect_private_tree(data_dir());
    expect_private_tree(config_dir());
}

TEST_P(PrivateFolders, WhatEarlierRunsLeftOpenIsTightenedAtStart) {
    const fs::path outside = root() / "outside.txt";
    auto make_file = [](const fs::path& path, const char* text) {
        std::ofstream(path) << text;
        // Set explicitly, because the mode a new file gets depends on the umask under test; this
        // way it is 0644 for both.
        fs::permissions(path, fs::perms(0644));
    };
    for (const fs::path& dir : {data_dir(), data_dir() / "backups", config_dir()}) {
        fs::create_directories(dir);
        fs::permissions(dir, fs::perms(0755));
    }
    make_file(data_dir() / std::string(store::local_db_file_name), "");
    make_file(data_dir() / "backups" / "teroa-local-old.sqlite3", "");
    make_file(config_dir() / "widget-window-layout.json", "{}");
    make_file(config_dir() / "teroa-data-protection.key", "0123456789abcdef0123456789abcdef");
    make_file(outside, "not ours");
    // A link in the folder leads elsewhere; what it points at is not the program's to change.
    fs::create_symlink(outside, config_dir() / "linked.txt");

    ASSERT_TRUE(start().ok());
    expect_private_tree(data_dir());
    expect_private_tree(config_dir());
    EXPECT_EQ(mode_of(outside), 0644u);
}

// With 022 a file asked for as 0666 becomes 0644, and with 0 it stays 0666, so 0600 has to come
// from the program itself.
INSTANTIATE_TEST_SUITE_P(Umasks, PrivateFolders, ::testing::Values(mode_t{022}, mode_t{0}));

}  // namespace
}  // namespace teroa::app
