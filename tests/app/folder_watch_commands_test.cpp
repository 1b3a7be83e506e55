/*
 * Runs the folder watch commands against a real directory under the fixture's root and checks
 * their exact replies, the events the app emits and the number of running watcher threads. A test
 * starts the app, selects a folder to get its id, and only then can watch, search or remove by
 * that id. Watching happens on other threads, so file changes are waited for, while command
 * replies are compared at once.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "platform/os/folder_watch.h"
#include "shell_fixture.h"
#include "support/wait_until.h"

// The folder watch commands as the pages reach them: through the channel, the table and the
// wrappers, with the watcher map the assembly registers.
namespace teroa::app {
namespace {

using teroa::testing::wait_until;
using testing::ShellTest;

// The parse result is dereferenced unchecked, so the text must be valid JSON, including any path
// or id pasted into it.
json::Value args(const std::string& text) { return *json::parse(text); }

class FolderWatchCommandsTest : public ShellTest {
protected:
    // The thread count is not tied to one app object, so a watcher left running would upset the
    // exact counts in the next test. Watches are stopped while the fixture's app still exists,
    // then the count is awaited.
    void TearDown() override {
        (void)app().call("unwatch_all_managed_folders");
        EXPECT_TRUE(wait_until([] { return platform::os::running_folder_watch_threads() == 0; }));
        ShellTest::TearDown();
    }
    std::size_t watch_events() {
        std::size_t count = 0;
        for (const auto& event : app().emitted())
            if (event.event == "teroa-managed-folder-watch-event") ++count;
        return count;
    }
};

TEST_F(FolderWatchCommandsTest, WatchIndexRemoveAndUnwatch) {
    ASSERT_TRUE(start().ok());
    const std::filesystem::path docs = root() / "docs";
    std::filesystem::create_directories(docs);
    platform::CallOutcome selected =
        app().call("select_managed_folder", args(R"({"input":{"path":")" + docs.string() + R"("}})"));
    ASSERT_TRUE(selected.ok) << selected.body;
    std::smatch match;
    // The id is only known from the reply, so it is cut out of the JSON text for the later calls.
    ASSERT_TRUE(std::regex_search(selected.body, match, std::regex(R"re("localFolderId":"([^"]+)")re")));
    const std::string id = match[1].str();

    // A one-element array stands for the input record by position; the last call of this test
    // passes the same field by name.
    platform::CallOutcome watched =
        app().call("watch_managed_folder", args(R"({"input":[")" + id + R"("]})"));
    EXPECT_EQ(watched.body, R"({"localFolderId":")" + id + R"(","watching":true})");
    std::ofstream(docs / "new.txt") << "watched text";
    // Waiting for the event comes before the search, which could otherwise run before the new file
    // is indexed.
    ASSERT_TRUE(wait_until([&] { return watch_events() == 1; }));
    platform::CallOutcome found = app().call("search_local_files", args(R"({"input":{"query":"watched"}})"));
    EXPECT_NE(found.body.find("new.txt"), std::string::npos) << found.body;

    // A folder that is already watched counts as watched, not as skipped.
    platform::CallOutcome all = app().call("watch_all_managed_folders");
    EXPECT_EQ(all.body, R"({"activeFolderCount":1,"skippedCount":0,"skippedFolderIds":[],"watchedCount":1,)"
                        R"("watchedFolderIds":[")" +
                            id + R"("]})");
    platform::CallOutcome removed =
        app().call("remove_managed_folder", args(R"({"input":{"localFolderId":")" + id + R"("}})"));
    ASSERT_TRUE(removed.ok) << removed.body;
    EXPECT_NE(removed.body.find(R"("status":"REMOVED")"), std::string::npos) << removed.body;
    // Removing the folder has already ended its watch, so nothing is left to stop.
    EXPECT_EQ(app().call("unwatch_all_managed_folders").body, R"({"stoppedCount":0,"stoppedFolderIds":[]})");
    EXPECT_EQ(app().call("watch_managed_folder", args(R"({"input":{"localFolderId":")" + id + R"("}})")).body,
              "managed folder not found: " + id);
}

TEST_F(FolderWatchCommandsTest, ExitEndsEveryWatcherThreadBeforeItReturns) {
    ASSERT_TRUE(start().ok());
    const std::filesystem::path docs = root() / "docs";
    std::filesystem::create_directories(docs);
    platform::CallOutcome selected =
        app().call("select_managed_folder", args(R"({"input":{"path":")" + docs.string() + R"("}})"));
    ASSERT_TRUE(selected.ok) << selected.body;
    ASSERT_TRUE(app().call("watch_all_managed_folders").ok);
    ASSERT_EQ(platform::os::running_folder_watch_threads(), 1u);
    app().exit(0);
    app().pump();
    // Not waited for: the app may be torn down as soon as the exit event is handled.
    EXPECT_EQ(platform::os::running_folder_watch_threads(), 0u);
    EXPECT_EQ(app().exit_code(), 0);
}

TEST_F(FolderWatchCommandsTest, InputThatDoesNotDecode) {
    ASSERT_TRUE(start().ok());
    EXPECT_FALSE(app().call("watch_managed_folder", args(R"({"input":{}})")).ok);
    EXPECT_FALSE(app().call("remove_managed_folder", args(R"({"input":["a","b"]})")).ok);
    // One element does decode, so this failure comes from the folder lookup, unlike the two above.
    EXPECT_EQ(app().call("remove_managed_folder", args(R"({"input":["a"]})")).body,
              "managed folder not found: a");
}

}  // namespace
}  // namespace teroa::app
