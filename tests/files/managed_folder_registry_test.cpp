/*
 * Checks how a folder becomes a row of managed_folders, from a typed path or from the folder
 * picker, and how the rows are then listed and their sync flag is switched. ScriptedDialogs plays
 * the picker, so a test queues its answers before it calls select(). Replies are compared as JSON
 * or error text, and stored columns are read back by SQL. Time comes from now_ms_, which a test
 * moves forward by hand when it needs a later time stamp.
 */
#include "files/managed_folder_registry.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <thread>

#include "files_fixture.h"

namespace teroa::files {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// Answers the picker from a script; an answer of "drop" lets the callback go unanswered.
class ScriptedDialogs final : public platform::Dialogs {
public:
    // A default Answer is not dropped and has no path, which the caller sees as a cancelled
    // selection.
    struct Answer {
        bool drop = false;
        std::optional<fs::path> path;
    };
    std::deque<Answer> answers;
    // Gets one entry each time the picker is opened, so an empty list shows that nobody was asked.
    Strings titles;
    bool on_other_thread = false;

    void pick_folder(std::string title, std::function<void(std::optional<fs::path>)> done) override {
        titles.push_back(title);
        // An empty script answers with a cancellation, so a test that queues too few answers gets
        // an error instead of hanging.
        Answer answer = answers.empty() ? Answer{} : answers.front();
        if (!answers.empty()) answers.pop_front();
        // Returning here destroys the callback uncalled. The caller notices that and reports a
        // closed channel instead of waiting for an answer that cannot come.
        if (answer.drop) return;
        if (on_other_thread) {
            // The thread holds its own copies of done and answer, since it may outlive this call;
            // it is detached and nobody joins it.
            std::thread([done, answer] { done(answer.path); }).detach();
        } else {
            done(answer.path);
        }
    }
};

class RegistryTest : public testing::FilesTest {
protected:
    // nullopt stands for a call without any input, which is not the same as an empty object,
    // though both lead to the picker.
    std::string select(const std::optional<std::string>& input_json) {
        std::optional<SelectManagedFolderInput> decoded;
        if (input_json.has_value()) decoded = input<SelectManagedFolderInput>(*input_json);
        return reply(select_managed_folder(dialogs_, db(), decoded));
    }
    std::string select_path(const fs::path& path) {
        return reply(select_managed_folder(dialogs_, db(), SelectManagedFolderInput{path.string()}));
    }
    // Finds the row by the stored spelling of the path, so a trailing slash makes a difference.
    std::string id_of(const fs::path& path) {
        return value("SELECT id FROM managed_folders WHERE path = '" + path.string() + "'");
    }

    ScriptedDialogs dialogs_;
};

TEST_F(RegistryTest, TypedPathIsTrimmedAndRegisteredActiveWithSync) {
    // The blanks and the newline are cut off before the path is checked and stored; the reply and
    // the row hold the bare path.
    const std::string result = select(R"({"path": "  )" + docs_.string() + R"(\n"})");
    const std::string id = id_of(docs_);
    EXPECT_EQ(result,
              R"({"localFolderId":")" + id + R"(","name":"docs","path":")" + docs_.string() + R"("})");
    EXPECT_EQ(id.size(), 36u);
    EXPECT_EQ(value("SELECT status || ':' || sync_enabled || ':' || created_at || ':' || updated_at FROM "
                    "managed_folders"),
              "ACTIVE:1:1700000000123:1700000000123");
    // A typed path must not open the picker.
    EXPECT_TRUE(dialogs_.titles.empty());
}

TEST_F(RegistryTest, RelativePathIsMadeAbsolute) {
    const fs::path previous = fs::current_path();
    // The working directory belongs to the whole process. It is put back before the check, so a
    // failure cannot leave it changed for later tests.
    fs::current_path(root_);
    const std::string result = select(R"({"path": "docs"})");
    fs::current_path(previous);
    EXPECT_EQ(result, R"({"localFolderId":")" + id_of(root_ / "docs") + R"(","name":"docs","path":")" +
                          (root_ / "docs").string() + R"("})");
}

TEST_F(RegistryTest, NotADirectory) {
    write(docs_ / "file.txt", "x");
    EXPECT_EQ(select_path(docs_ / "file.txt"), "error: not a directory: " + (docs_ / "file.txt").string());
    EXPECT_EQ(select_path(docs_ / "missing"), "error: not a directory: " + (docs_ / "missing").string());
    // The link itself exists, but the directory check follows it to a target that does not, so it
    // is refused like a missing path.
    fs::create_symlink(docs_ / "gone", docs_ / "dangling");
    EXPECT_EQ(select_path(docs_ / "dangling"), "error: not a directory: " + (docs_ / "dangling").string());
    // The check comes before the insert: none of the three refused paths leaves a row.
    EXPECT_EQ(count("SELECT COUNT(*) FROM managed_folders"), 0);
}

TEST_F(RegistryTest, SamePathTwiceKeepsItsIdAndTurnsSyncOn) {
    select_path(docs_);
    const std::string id = id_of(docs_);
    // Selecting a known path again revives even a removed folder. Status and sync are set back and
    // updated_at moves on by the 1000 ms, while id and created_at stay.
    exec("UPDATE managed_folders SET sync_enabled = 0, status = 'REMOVED'");
    now_ms_ += 1000;
    EXPECT_EQ(select_path(docs_),
              R"({"localFolderId":")" + id + R"(","name":"docs","path":")" + docs_.string() + R"("})");
    EXPECT_EQ(value("SELECT status || ':' || sync_enabled || ':' || created_at || ':' || updated_at FROM "
                    "managed_folders"),
              "ACTIVE:1:1700000000123:1700000001123");
}

TEST_F(RegistryTest, SpellingsAreFoldersOfTheirOwn) {
    select_path(docs_);
    // The text of the path decides whether a folder is known, so the added slash makes a second
    // row with an id of its own, though both rows are named "docs".
    select_path(docs_.string() + "/");
    EXPECT_EQ(column("SELECT name FROM managed_folders"), (Strings{"docs", "docs"}));
    EXPECT_EQ(count("SELECT COUNT(DISTINCT id) FROM managed_folders"), 2);
}

TEST(FolderName, FromPath) {
    struct Case {
        const char* path;
        const char* name;
    };
    // The name is the last component, with trailing slashes and "/." skipped. The root and a path
    // ending in ".." have no such component, so the whole path is used instead.
    const Case cases[] = {{"/home/ana/Docs", "Docs"},
                          {"/home/ana/Docs/", "Docs"},
                          {"/home/ana/Docs/.", "Docs"},
                          {"/", "/"},
                          {"/home/ana/..", "/home/ana/.."},
                          {"/srv//x//", "x"},
                          {"/home/계약", "계약"}};
    for (const Case& c : cases)
        EXPECT_EQ(managed_folder_name(c.path), c.name) << c.path;
    // The byte FF cannot occur in UTF-8. It is replaced by U+FFFD, whose bytes are EF BF BD, so
    // the name is valid text.
    EXPECT_EQ(managed_folder_name(std::string("/tmp/bad\xFF")), "bad\xEF\xBF\xBD");
}

TEST_F(RegistryTest, PickerIsAskedWithoutATypedPath) {
    // A blank, null or absent path counts as no path, in the object form and in the array form.
    // The same folder is picked each time, so its one row is reused and id_of() stays unambiguous.
    for (const char* input_json : {R"({"path": "   "})", R"({"path": null})", R"({})", R"([null])"}) {
        dialogs_.answers.push_back({false, docs_});
        const std::string result = select(input_json);
        EXPECT_EQ(result, R"({"localFolderId":")" + id_of(docs_) + R"(","name":"docs","path":")" +
                              docs_.string() + R"("})")
            << input_json;
    }
    dialogs_.answers.push_back({false, docs_});
    // The first 16 characters are the opening brace and the first key, enough to tell a reply from
    // an error.
    EXPECT_EQ(select(std::nullopt).substr(0, 16), R"({"localFolderId")");
    // Four inputs in the loop and one call without input open the picker five times.
    EXPECT_EQ(dialogs_.titles, Strings(5, "Select managed folder"));
}

TEST_F(RegistryTest, PickerAnswers) {
    dialogs_.answers.push_back({false, std::nullopt});
    EXPECT_EQ(select(std::nullopt), "error: folder selection cancelled");
    dialogs_.answers.push_back({true, std::nullopt});
    EXPECT_EQ(select(std::nullopt), "error: folder selection channel closed");
    // This stays set to the end of the test, so the later answers come from another thread as
    // well.
    dialogs_.on_other_thread = true;
    dialogs_.answers.push_back({false, docs_ / "sub"});
    fs::create_directories(docs_ / "sub");
    const std::string result = select(std::nullopt);
    EXPECT_EQ(result, R"({"localFolderId":")" + id_of(docs_ / "sub") + R"(","name":"sub","path":")" +
                          (docs_ / "sub").string() + R"("})");
    // The picker is waited for without the lock; only the registration needs it.
    db().poison_for_test();
    dialogs_.answers.push_back({false, std::nullopt});
    EXPECT_EQ(select(std::nullopt), "error: folder selection cancelled");
    dialogs_.answers.push_back({false, docs_});
    EXPECT_EQ(select(std::nullopt), "error: db lock failed");
}

TEST_F(RegistryTest, ListNewestChangeFirstWithoutRemoved) {
    auto listed = list_managed_folders(db());
    EXPECT_EQ(reply(listed), R"({"folders":[],"loadedAt":"2023-11-14T22:13:20.123+00:00"})");
    fs::create_directories(docs_ / "a");
    fs::create_directories(docs_ / "b");
    fs::create_directories(docs_ / "c");
    // The folders are stamped T, T + 1000 and T + 2000 ms. Selecting "a" again below happens at T
    // + 3000, which puts it ahead of "c" and gives the seconds 23.123 in its updatedAt.
    for (const char* name : {"a", "b", "c"}) {
        select_path(docs_ / name);
        now_ms_ += 1000;
    }
    // A removed folder leaves the list, while one with sync off stays in it. Neither statement
    // touches updated_at, so the order depends on the selections alone.
    exec(
        "UPDATE managed_folders SET status = 'REMOVED' WHERE name = 'b'; "
        "UPDATE managed_folders SET sync_enabled = 0 WHERE name = 'c'");
    select_path(docs_ / "a");
    listed = list_managed_folders(db());
    ASSERT_TRUE(listed.ok());
    ASSERT_EQ(listed->folders.size(), 2u);
    EXPECT_EQ(record::encode(listed->folders[0]),
              R"({"createdAt":"2023-11-14T22:13:20.123+00:00","localFolderId":")" + id_of(docs_ / "a") +
                  R"(","name":"a","path":")" + (docs_ / "a").string() +
                  R"(","status":"ACTIVE","syncEnabled":true,"updatedAt":"2023-11-14T22:13:23.123+00:00"})");
    EXPECT_EQ(listed->folders[1].name, "c");
    EXPECT_FALSE(listed->folders[1].sync_enabled);
    db().poison_for_test();
    EXPECT_EQ(reply(list_managed_folders(db())), "error: db lock failed");
}

TEST_F(RegistryTest, SetFolderSync) {
    select_path(docs_);
    const std::string id = id_of(docs_);
    // The events differ in type and status, and e5 belongs to another folder; two of the five are
    // reported as pending.
    exec(
        "INSERT INTO local_file_events (id, local_folder_id, event_type, file_name, local_path, status, "
        "created_at) "
        "VALUES ('e1', '" +
        id +
        "', 'CREATED', 'a', '/a', 'PENDING', 1), "
        "('e2', '" +
        id +
        "', 'DELETED', 'a', '/a', 'FAILED', 1), "
        "('e3', '" +
        id +
        "', 'UPDATED', 'a', '/a', 'SYNCED', 1), "
        "('e4', '" +
        id +
        "', 'MOVED', 'a', '/a', 'PENDING', 1), "
        "('e5', 'other', 'CREATED', 'a', '/a', 'PENDING', 1)");
    now_ms_ += 1000;
    EXPECT_EQ(
        reply(set_folder_sync(
            db(), input<ManagedFolderSyncInput>(R"({"enabled": false, "localFolderId": ")" + id + R"("})"))),
        R"({"localFolderId":")" + id +
            R"(","pendingEventCount":2,"syncEnabled":false,"updatedAt":"2023-11-14T22:13:21.123+00:00"})");
    EXPECT_EQ(value("SELECT sync_enabled || ':' || updated_at FROM managed_folders"), "0:1700000001123");
    // The array form takes the flag first and the folder id second.
    EXPECT_EQ(reply(set_folder_sync(db(), input<ManagedFolderSyncInput>(R"([true, ")" + id + R"("])")))
                  .substr(0, 60),
              (R"({"localFolderId":")" + id + R"(","pendingEventCount":2,"syncEnabled":true)").substr(0, 60));
    // A removed folder is answered like an unknown id, so switching sync cannot bring it back;
    // only selecting it again does.
    exec("UPDATE managed_folders SET status = 'REMOVED'");
    EXPECT_EQ(reply(set_folder_sync(db(), ManagedFolderSyncInput{true, id})),
              "error: managed folder not found: " + id);
    EXPECT_EQ(reply(set_folder_sync(db(), ManagedFolderSyncInput{true, "nope"})),
              "error: managed folder not found: nope");
    // The flag has no default: input without it is refused instead of being read as off.
    EXPECT_FALSE(decode_input<ManagedFolderSyncInput>(R"({"localFolderId": "x"})").ok());
}

}  // namespace
}  // namespace teroa::files
