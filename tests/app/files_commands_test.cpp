/*
 * Drives the managed-folder and file-index commands from start to end on a headless application,
 * with JSON in and JSON out. A test writes files under docs(), scripts the folder picker, and then
 * carries the ids found in one answer into the next call: the folder id from the pick leads to the
 * scan, and the search or the staged events yield the ids for what follows. The order is part of
 * what is tested, because each step works on rows the earlier ones left. The remaining tests cover
 * the picker's title and the exact wording of failures.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "platform/page_language.h"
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
    // The id is copied out of the match, so a temporary body may be passed in. Without an id the
    // check fails the test and an empty string is returned, which keeps the caller from reading a
    // group that does not exist.
    std::string folder_id_of(const std::string& body) {
        std::smatch match;
        EXPECT_TRUE(std::regex_search(body, match, std::regex(R"re("localFolderId":"([^"]+)")re"))) << body;
        return match.size() > 1 ? match[1].str() : "";
    }
};

TEST_F(FilesCommandsTest, PickScanSearchPreview) {
    ASSERT_TRUE(start().ok());
    // The Korean file name and text take non-ASCII characters through the whole path: the scan,
    // the search, the preview and the opening of the file.
    write("계약.txt", "이번 계약은 다음 달에 갱신합니다.\n");
    app().script_folder_pick(docs());
    platform::CallOutcome picked = app().call("select_managed_folder");
    ASSERT_TRUE(picked.ok) << picked.body;
    const std::string folder_id = folder_id_of(picked.body);

    const std::string folder_input = R"({"input":{"localFolderId":")" + folder_id + R"("}})";
    platform::CallOutcome scanned = app().call("scan_managed_folder", args(folder_input));
    ASSERT_TRUE(scanned.ok) << scanned.body;
    // The first 17 characters reach just past the digit, so this fixes changedCount as the leading
    // key and ties it to the one file written above.
    EXPECT_EQ(scanned.body.substr(0, 17), R"({"changedCount":1)");

    // The input record is sent as an array here, its fields given by position with the query first
    // and a null after it; other calls send the same record as an object with keys.
    platform::CallOutcome found = app().call("search_local_files", args(R"({"input":["계약", null]})"));
    ASSERT_TRUE(found.ok) << found.body;
    // The closing quote follows the full stop directly, so the newline that ends the file must not
    // be part of the matched text.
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

    // Progress is asked for by folder and reindexing by file, hence the choice of input inside the
    // loop.
    for (const char* name : {"get_index_progress", "reindex_file"}) {
        platform::CallOutcome outcome =
            app().call(name, args(std::string(name) == "reindex_file" ? file_input : folder_input));
        EXPECT_TRUE(outcome.ok) << name << ": " << outcome.body;
    }
    for (const char* name : {"list_managed_folders", "flush_sync_outbox"})
        EXPECT_TRUE(app().call(name).ok) << name;
    // An id that no file carries is an ordinary answer of null and not an error.
    EXPECT_EQ(app().call("find_local_file_by_resource_id", args(R"({"input":{"resourceId":"r"}})")).body,
              "null");
    // The scanned file has left one event waiting, and it is still counted while sync is off.
    platform::CallOutcome sync = app().call(
        "set_folder_sync", args(R"({"input":{"enabled":false,"localFolderId":")" + folder_id + R"("}})"));
    EXPECT_NE(sync.body.find(R"("pendingEventCount":1,"syncEnabled":false)"), std::string::npos) << sync.body;
}

// The picker speaks the language the pages last said they show; English before any did and for a
// language it has no title in.
TEST_F(FilesCommandsTest, ThePickerIsTitledInThePagesLanguage) {
    ASSERT_TRUE(start().ok());
    // As a backend keeps it; the headless one has none until a test gives it one.
    auto shown = std::make_shared<platform::PageLanguage>();
    // The states and the test share the same object, so each adopt below is seen by the next pick
    // without registering it again.
    app().states().manage(shown);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "Select managed folder"},   {"ko", "관리 폴더 선택"}, {"ja-JP", "管理フォルダを選択"},
        {"en", "Select managed folder"}, {"fr", "Select managed folder"}};
    // The empty case must come first: it stands for pages that have not yet named a language, and
    // nothing in the loop takes an adopted one back. The ja-JP case shows that a tag with a region
    // still finds its title.
    for (const auto& [language, title] : cases) {
        if (!language.empty()) shown->adopt(language);
        // Drops the operations of the round before, so that the comparison with a one-element list
        // proves that this call opened exactly one picker.
        app().clear_operations();
        (void)app().call("select_managed_folder");  // nothing scripted: cancelled
        std::vector<std::string> titles;
        for (const auto& operation : app().operations_on("dialogs"))
            if (operation.name == "pick_folder") titles.push_back(operation.detail);
        EXPECT_EQ(titles, std::vector<std::string>{title}) << language;
    }
}

// Follows one file through the ledger: staged, marked as synced under res-1, offered for analysis,
// and finally reset when the server no longer lists it.
TEST_F(FilesCommandsTest, SyncHandOverAndLedgerRoundThroughTheChannel) {
    ASSERT_TRUE(start().ok());
    write("a.txt", "alpha");
    app().script_folder_pick(docs());
    const std::string folder_id = folder_id_of(app().call("select_managed_folder").body);
    const std::string folder_input = R"({"input":{"localFolderId":")" + folder_id + R"("}})";
    ASSERT_TRUE(app().call("scan_managed_folder", args(folder_input)).ok);
    // Sync is switched on before anything is staged, and the event staged next is the one the scan
    // recorded for a.txt.
    ASSERT_TRUE(app()
                    .call("set_folder_sync",
                          args(R"({"input":{"enabled":true,"localFolderId":")" + folder_id + R"("}})"))
                    .ok);

    platform::CallOutcome staged = app().call("stage_local_file_events_for_sync");
    ASSERT_TRUE(staged.ok) << staged.body;
    std::smatch match;
    ASSERT_TRUE(std::regex_search(staged.body, match, std::regex(R"re("localEventId":"([^"]+)")re")))
        << staged.body;
    // The result refers to the staged event by its id and brings the server's resource id, which
    // the lookup below then uses to find the same file as SYNCED.
    platform::CallOutcome marked = app().call(
        "mark_local_file_events_synced", args(R"({"input":{"results":[{"localEventId":")" + match[1].str() +
                                              R"(","resourceId":"res-1","status":"ok"}]}})"));
    ASSERT_TRUE(marked.ok) << marked.body;
    EXPECT_NE(marked.body.find(R"("failedCount":0,"syncedCount":1)"), std::string::npos) << marked.body;
    EXPECT_NE(app()
                  .call("find_local_file_by_resource_id", args(R"({"input":{"resourceId":"res-1"}})"))
                  .body.find(R"("syncStatus":"SYNCED")"),
              std::string::npos);

    platform::CallOutcome backfill =
        app().call("stage_local_file_analysis_backfill", args(R"({"input":null})"));
    ASSERT_TRUE(backfill.ok) << backfill.body;
    EXPECT_NE(backfill.body.find(R"("fileName":"a.txt")"), std::string::npos) << backfill.body;
    // An empty list of results changes nothing, so both counts are 0 and the one analysis is still
    // pending in the status call that follows.
    platform::CallOutcome sent =
        app().call("mark_local_file_analyses_sent", args(R"({"input":{"results":[]}})"));
    EXPECT_NE(sent.body.find(R"("failedCount":0,"syncedCount":0)"), std::string::npos) << sent.body;
    platform::CallOutcome status = app().call("get_local_file_analysis_status");
    EXPECT_NE(status.body.find(R"("pendingCount":1)"), std::string::npos) << status.body;

    // The server's list is empty, so the file synced as res-1 is not on it and is the one reset.
    platform::CallOutcome reconciled =
        app().call("reconcile_local_files_with_server", args(R"({"input":{"resourceIds":[]}})"));
    EXPECT_NE(reconciled.body.find(R"("resetCount":1)"), std::string::npos) << reconciled.body;
    // Called with no arguments this command is turned away before it runs, whereas the staging and
    // status commands above accept a call without input.
    EXPECT_EQ(app().call("reconcile_local_files_with_server").body,
              "invalid args `input` for command `reconcile_local_files_with_server`: command "
              "reconcile_local_files_with_server missing required key input");
}

// The first two errors come from the commands themselves and arrive as plain text. The last arises
// while the input is decoded, so it carries the argument and command names in front: 2.5 is
// refused for a whole-number limit and not rounded.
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
