#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "shell_fixture.h"

// The managed-folder and file-index commands as the pages reach them: through the channel, the
// table and the wrappers.
namespace teroa::app {
namespace {

using testing::ShellTest;

json::Value args(const std::string& text) { return *json::parse(text); }

class FilesCommandsTest : public ShellTest {
protected:
    std::filesystem::path docs() const { return root() / "docs"; }
    void write(const std::string& name, const std::string& text) {
        std::filesystem::create_directories(docs());
        std::ofstream(docs() / name) << text;
    }
    std::string folder_id_of(const std::string& body) {
        std::smatch match;
        EXPECT_TRUE(std::regex_search(body, match, std::regex(R"re("localFolderId":"([^"]+)")re"))) << body;
        return match.size() > 1 ? match[1].str() : "";
    }
};

TEST_F(FilesCommandsTest, PickScanSearchPreview) {
    ASSERT_TRUE(start().ok());
    write("계약.txt", "이번 계약은 다음 달에 갱신합니다.\n");
    app().script_folder_pick(docs());
    platform::CallOutcome picked = app().call("select_managed_folder");
    ASSERT_TRUE(picked.ok) << picked.body;
    const std::string folder_id = folder_id_of(picked.body);

    const std::string folder_input = R"({"input":{"localFolderId":")" + folder_id + R"("}})";
    platform::CallOutcome scanned = app().call("scan_managed_folder", args(folder_input));
    ASSERT_TRUE(scanned.ok) << scanned.body;
    EXPECT_EQ(scanned.body.substr(0, 17), R"({"changedCount":1)");

    platform::CallOutcome found = app().call("search_local_files", args(R"({"input":["계약", null]})"));
    ASSERT_TRUE(found.ok) << found.body;
    EXPECT_NE(found.body.find(R"("matchedText":"이번 계약은 다음 달에 갱신합니다.")"), std::string::npos)
        << found.body;

    std::smatch match;
    ASSERT_TRUE(std::regex_search(found.body, match, std::regex(R"re("localFileId":"([^"]+)")re")));
    const std::string file_input = R"({"input":{"localFileId":")" + match[1].str() + R"("}})";
    platform::CallOutcome preview = app().call("read_local_file_preview", args(file_input));
    ASSERT_TRUE(preview.ok) << preview.body;
    EXPECT_NE(preview.body.find(R"("status":"READY")"), std::string::npos);
    platform::CallOutcome opened = app().call("open_local_file", args(file_input));
    ASSERT_TRUE(opened.ok) << opened.body;
    EXPECT_EQ(app().opened(), std::vector<std::string>{"path:" + (docs() / "계약.txt").string()});

    for (const char* name : {"get_index_progress", "reindex_file"}) {
        platform::CallOutcome outcome =
            app().call(name, args(std::string(name) == "reindex_file" ? file_input : folder_input));
        EXPECT_TRUE(outcome.ok) << name << ": " << outcome.body;
    }
    for (const char* name : {"list_managed_folders", "flush_sync_outbox"})
        EXPECT_TRUE(app().call(name).ok) << name;
    EXPECT_EQ(app().call("find_local_file_by_resource_id", args(R"({"input":{"resourceId":"r"}})")).body,
              "null");
    platform::CallOutcome sync = app().call(
        "set_folder_sync", args(R"({"input":{"enabled":false,"localFolderId":")" + folder_id + R"("}})"));
    EXPECT_NE(sync.body.find(R"("pendingEventCount":1,"syncEnabled":false)"), std::string::npos) << sync.body;
}

TEST_F(FilesCommandsTest, FailuresAndDecoding) {
    ASSERT_TRUE(start().ok());
    EXPECT_EQ(app().call("select_managed_folder").body, "folder selection cancelled");  // nothing scripted
    EXPECT_EQ(app().call("scan_managed_folder", args(R"({"input":{"localFolderId":"x"}})")).body,
              "managed folder not found: x");
    EXPECT_EQ(app().call("search_local_files", args(R"({"input":{"query":"a","limit":2.5}})")).body,
              "invalid args `input` for command `search_local_files`: invalid type: floating point `2.5`, "
              "expected i64");
}

}  // namespace
}  // namespace teroa::app
