/*
 * Checks that the widget layout file stays whole and up to date when saves overlap or are cut
 * short. One test has eight threads change and save a shared store while a reader parses whatever
 * is on disk, one saves two snapshots in the wrong order, and one kills a forked process in the
 * middle of its saves. All of them judge by reading the file back from the temporary folder. The
 * killed process is judged by a number built into each layout, which shows both a mixed file and a
 * step back in time.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/headless/headless_app.h"
#include "windows/widget_layout.h"

namespace teroa::windows {
namespace {

// A file that does not exist gives an empty text and no error, which the polling loops rely on.
std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class WidgetLayoutSaves : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder is named by process alone, so the tests of one run share it and each has to
        // empty it first. It is also the config folder itself, and the first save has to create
        // it.
        dir_ = std::filesystem::temp_directory_path() / ("teroa-layout-saves-" + std::to_string(getpid()));
        std::filesystem::remove_all(dir_);
        platform::headless::HeadlessConfig config;
        config.config_dir = dir_;
        app_ = std::make_unique<platform::headless::HeadlessApp>(config);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path file() const { return dir_ / "widget-window-layout.json"; }

    std::filesystem::path dir_;
    std::unique_ptr<platform::headless::HeadlessApp> app_;
};

// What a loaded file holds for a store: every state carries its bubble type as window id.
WidgetWindowStore as_loaded(WidgetWindowStore store) {
    for (auto& [key, state] : store.states)
        state.window_id = key;
    return store;
}

TEST_F(WidgetLayoutSaves, EightThreadsMutatingAndSavingLeaveTheFinalStoreOnDisk) {
    auto shared = make_shared_widget_store(create_default_widget_store());
    // Each thread works on its own bubble type, so this number may not exceed the length of
    // `bubble_types`.
    constexpr int threads = 8;
    constexpr int rounds = 60;
    std::atomic<bool> writers_done{false};
    std::atomic<int> failures{0};
    std::atomic<int> reads{0};

    // A reader that checks every file it sees while the writers run.
    std::thread reader([&] {
        // Runs until the writers have been joined, so files are parsed during the overlapping
        // saves and not just after them.
        while (!writers_done.load()) {
            const std::string text = read_text(file());
            if (text.empty()) continue;  // not written yet
            if (!parse_widget_layout(text).ok()) failures.fetch_add(1);
            reads.fetch_add(1);
        }
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t) {
        writers.emplace_back([&, t] {
            const std::string bubble(bubble_types[static_cast<std::size_t>(t)]);
            for (int round = 0; round < rounds; ++round) {
                {
                    // The inner block gives the lock back before the save, because
                    // `persist_widget_store` locks the store itself. It also lets saves from
                    // different threads overlap.
                    auto locked = shared->lock();
                    WidgetWindowState& state = activate_widget_target(**locked, bubble, std::nullopt);
                    // x names the thread and y the round, so a lost update shows in the file as a
                    // y below the last round.
                    state.position = {t, round};
                    state.window_visible = round % 2 == 0;
                }
                if (!persist_widget_store(*app_, *shared).ok()) failures.fetch_add(1);
            }
        });
    }
    for (std::thread& writer : writers)
        writer.join();
    writers_done = true;
    reader.join();

    EXPECT_EQ(failures.load(), 0);
    // Without this, a reader that saw no file at all would let the test pass without having
    // checked anything.
    EXPECT_GT(reads.load(), 0);
    Result<WidgetWindowStore> loaded = load_widget_window_layout(*app_);
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    auto locked = shared->lock();
    // Each thread saves after its last change, so the newest snapshot holds the final round of all
    // eight. The file must match it even if an older snapshot reached the disk later.
    EXPECT_EQ(*loaded, as_loaded(**locked));
    for (int t = 0; t < threads; ++t)
        EXPECT_EQ(loaded->states.at(std::string(bubble_types[static_cast<std::size_t>(t)])).position.y,
                  rounds - 1);
    // The temporary file went into place every time.
    EXPECT_FALSE(std::filesystem::exists(file().string() + ".tmp"));
}

TEST_F(WidgetLayoutSaves, AnOlderSnapshotIsNotWrittenOverANewerOne) {
    WidgetWindowStore store = create_default_widget_store();
    // Age is set when the snapshot is taken, not when it is saved.
    const WidgetLayoutSnapshot older = snapshot_widget_layout(store);
    store.active_bubble = "chat";
    store.states.emplace("chat", new_widget_window_state("chat", "chat"));
    const WidgetLayoutSnapshot newer = snapshot_widget_layout(store);
    ASSERT_TRUE(save_widget_window_layout(*app_, newer).ok());
    // The late save reports success although it leaves the newer file alone, so callers do not see
    // being overtaken as an error.
    ASSERT_TRUE(save_widget_window_layout(*app_, older).ok());
    EXPECT_EQ(read_text(file()), widget_layout_text(newer.layout));
}

TEST_F(WidgetLayoutSaves, AProcessKilledDuringSavesLeavesAWholeFile) {
    // Each snapshot is one consistent layout: every state's x is the snapshot's number, and the
    // number of states grows and shrinks so that the file's length changes from save to save.
    const auto snapshot_number = [](const StoredWidgetWindowLayout& layout) -> std::optional<std::int32_t> {
        if (layout.bubbles.empty()) return std::nullopt;
        const std::int32_t n = layout.bubbles.front().position.x;
        for (const WidgetWindowState& state : layout.bubbles)
            if (state.position.x != n) return std::nullopt;
        if (layout.bubbles.size() != static_cast<std::size_t>(n % 8 + 1)) return std::nullopt;
        return n;
    };
    // No thread of this process may hold a lock when it forks.
    app_.reset();
    for (int attempt = 0; attempt < 5; ++attempt) {
        std::filesystem::remove_all(dir_);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        // The child stays in this loop until it is killed and must not return into the test
        // framework. On a failed save it leaves by `_exit`, which skips the exit handlers and
        // static destructors copied from the parent.
        if (child == 0) {
            platform::headless::HeadlessConfig config;
            config.config_dir = dir_;
            platform::headless::HeadlessApp app(config);
            auto shared = make_shared_widget_store(create_default_widget_store());
            for (std::int32_t n = 0;; ++n) {
                {
                    auto locked = shared->lock();
                    (**locked).states.clear();
                    for (int i = 0; i <= n % 8; ++i) {
                        WidgetWindowState& state =
                            activate_widget_target(**locked, std::string(bubble_types[i]), std::nullopt);
                        state.position = {n, i};
                        // Room ids of 0 to 1400 characters make the lengths differ widely, so a
                        // short save written over a long one in place would leave a tail behind.
                        state.selected_room_id = std::string(static_cast<std::size_t>(200 * i), 'r');
                    }
                }
                if (!persist_widget_store(app, *shared).ok()) _exit(3);
            }
        }
        // Let it get well into its saves, then kill it at an arbitrary point.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        std::optional<std::int32_t> seen;
        while (std::chrono::steady_clock::now() < until) {
            Result<StoredWidgetWindowLayout> layout = parse_widget_layout(read_text(file()));
            if (layout.ok()) seen = snapshot_number(*layout);
            // The mark rises from 20 to 48 over the five attempts, so the kill falls at different
            // stages of the saving.
            if (seen && *seen > 20 + attempt * 7) break;
        }
        // SIGKILL cannot be caught, so the child gets no chance to finish a save or tidy up.
        kill(child, SIGKILL);
        int status = 0;
        // Once the child has been reaped nothing writes any more, and the file read below is the
        // final one.
        waitpid(child, &status, 0);
        ASSERT_TRUE(seen.has_value()) << "the saving process wrote nothing readable";

        Result<StoredWidgetWindowLayout> left = parse_widget_layout(read_text(file()));
        ASSERT_TRUE(left.ok()) << left.error();
        const std::optional<std::int32_t> number = snapshot_number(*left);
        ASSERT_TRUE(number.has_value()) << read_text(file());
        // Further saves may have landed between the last look and the kill, so the number can be
        // higher but must not be lower.
        EXPECT_GE(*number, *seen);
    }
}

}  // namespace
}  // namespace teroa::windows
