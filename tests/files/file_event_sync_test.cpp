/*
 * Checks how local file events travel to the service and back. Staging picks the open events of
 * folders that take part, writes an outbox row under a key made from the event's id, and marks the
 * event approved; verdicts then close or fail event, outbox row and file together. Rows written by
 * hand set the starting state, and replies and tables are compared afterwards. A second fixture
 * runs real folder scans, to cover files that come back while their deletion is open. The clock is
 * now_ms_, moved by hand, so timestamps are exact.
 */
#include <gtest/gtest.h>

#include "core/ids.h"
#include "files/file_event_outbox.h"
#include "files/file_event_results.h"
#include "files/file_event_staging.h"
#include "files/file_index.h"
#include "files/folder_scan.h"
#include "files/managed_folder_registry.h"
#include "files/server_reconcile.h"
#include "files/sync_counts.h"
#include "files_fixture.h"

namespace teroa::files {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// Folders, files and events written as rows, so each case states exactly what the index held.
class FileEventSyncTest : public testing::FilesTest {
protected:
    // The defaults describe a folder that takes part in staging; a status of REMOVED or a sync of
    // 0 takes it out.
    void folder(const std::string& id, const std::string& status = "ACTIVE", int sync = 1) {
        exec(
            "INSERT INTO managed_folders (id, name, path, status, sync_enabled, created_at, updated_at) "
            "VALUES ('" +
            id + "', '" + id + "', '/p/" + id + "', '" + status + "', " + std::to_string(sync) + ", 1, 1)");
    }
    // `resource` is SQL: NULL or a quoted text.
    void file(const std::string& id, const std::string& folder_id, const std::string& resource = "NULL",
              const std::string& name = "a.txt") {
        // The size of 5 differs from the 7 given to events, so a staged size shows which row it
        // came from. An updated_at of 1 makes a later write by the code visible.
        exec(
            "INSERT INTO local_files (id, local_folder_id, file_name, local_path, resource_id, size_bytes, "
            "sync_status, updated_at) VALUES ('" +
            id + "', '" + folder_id + "', '" + name + "', '/p/" + id + "', " + resource +
            ", 5, 'LOCAL_ONLY', 1)");
        // The full-text row is written along with the file, so that tests can tell whether
        // dropping the file drops its text too.
        auto lock = db().lock();
        ASSERT_TRUE(lock.ok());
        const Status written = write_fts_row(**lock, id, name, "/p/" + id, "text");
        ASSERT_TRUE(written.ok()) << written.error();
    }
    // `file_id` is SQL: NULL or a quoted text.
    void event(const std::string& id, const std::string& file_id, const std::string& folder_id,
               const std::string& type, std::int64_t at, const std::string& status = "PENDING",
               const std::string& name = "a.txt") {
        // The time `at` becomes created_at, by which staging orders events; the order of the calls
        // does not matter.
        exec(
            "INSERT INTO local_file_events (id, local_file_id, local_folder_id, event_type, file_name, "
            "local_path, size_bytes, status, created_at) VALUES ('" +
            id + "', " + file_id + ", '" + folder_id + "', '" + type + "', '" + name + "', '/x', 7, '" +
            status + "', " + std::to_string(at) + ")");
    }

    // The text "null" passes no input at all, which leaves limit and folder to their defaults;
    // other text is decoded from JSON as a command's input would be.
    Result<LocalFileEventsSyncStageResult> stage(const std::string& input_json = "null") {
        std::optional<LocalFileEventsSyncStageInput> input;
        if (input_json != "null") input = this->input<LocalFileEventsSyncStageInput>(input_json);
        return stage_local_file_events_for_sync(db(), input);
    }
    // Stages as a side effect and returns the ids in staged order. A failure is recorded as a test
    // failure and gives an empty list.
    Strings staged_ids(const std::string& input_json = "null") {
        auto staged = stage(input_json);
        EXPECT_TRUE(staged.ok()) << staged.error();
        Strings ids;
        if (staged.ok())
            for (const StagedLocalFileEvent& event : staged->events)
                ids.push_back(event.local_event_id);
        return ids;
    }
    // Takes the bare JSON array of verdicts and returns the whole reply as text; a failed command
    // comes back as "error: " and its message.
    std::string mark(const std::string& results_json) {
        return reply(mark_local_file_events_synced(
            db(), input<LocalFileEventsMarkSyncedInput>(R"({"results":)" + results_json + "}")));
    }
    // The two counts of a mark reply.
    std::string counts(const std::string& reply) { return reply.substr(reply.find(R"("failedCount")")); }
    std::string status_of(const std::string& event_id) {
        return value("SELECT status FROM local_file_events WHERE id = '" + event_id + "'");
    }
    // status|retry_count|created_at|updated_at of the event's outbox row.
    std::string outbox_of(const std::string& event_id) {
        // An outbox row is found by its idempotency key, the prefix local-file-event: followed by
        // the event's id, not by its own random id.
        return value(
            "SELECT status || '|' || retry_count || '|' || created_at || '|' || updated_at FROM "
            "local_sync_outbox WHERE idempotency_key = 'local-file-event:" +
            event_id + "'");
    }
    // A missing resource id is spelled NULL here, while an empty one leaves nothing after the bar,
    // so the two can be told apart.
    std::string file_state(const std::string& file_id) {
        return value(
            "SELECT sync_status || '|' || COALESCE(resource_id, 'NULL') FROM local_files WHERE id = '" +
            file_id + "'");
    }
};

TEST_F(FileEventSyncTest, StagesOpenEventsOldestFirstIntoTheOutbox) {
    folder("f");
    file("a", "f", "'res-a'", "Report.PDF");
    event("e2", "'a'", "f", "UPDATED", 20, "PENDING", "Report.PDF");
    // Inserted after e2 but created before it (10 against 20), so the reply shows that time
    // decides the order. PENDING, FAILED and APPROVED all count as open.
    event("e1", "'a'", "f", "CREATED", 10, "FAILED", "Report.PDF");
    event("e3", "NULL", "f", "DELETED", 30, "APPROVED", "notes.markdown");
    // These three are older than e1 and would come first if they were taken: one is already
    // closed, one has a type that is not staged, one a status that is not open.
    event("closed", "'a'", "f", "UPDATED", 5, "SYNCED");
    event("moved", "'a'", "f", "MOVED", 6);
    event("odd", "'a'", "f", "UPDATED", 7, "REJECTED");

    // Name and size come from the event, the resource id from the file's row. The type follows the
    // extension whatever its case, so Report.PDF is application/pdf, while notes.markdown has none
    // and gives null.
    EXPECT_EQ(
        reply(stage()),
        R"({"events":[{"eventType":"CREATED","fileName":"Report.PDF","fileSizeBytes":7,"localEventId":"e1",)"
        R"("localFileId":"a","mimeType":"application/pdf","resourceId":"res-a"},)"
        R"({"eventType":"UPDATED","fileName":"Report.PDF","fileSizeBytes":7,"localEventId":"e2",)"
        R"("localFileId":"a","mimeType":"application/pdf","resourceId":"res-a"},)"
        R"({"eventType":"DELETED","fileName":"notes.markdown","fileSizeBytes":7,"localEventId":"e3",)"
        R"("localFileId":null,"mimeType":null,"resourceId":null}],"stagedAt":"2023-11-14T22:13:20.123+00:00"})");
    // Whatever open status they began with, staged events end as APPROVED, which is itself open:
    // they can be staged again until a verdict arrives.
    for (const char* id : {"e1", "e2", "e3"})
        EXPECT_EQ(status_of(id), "APPROVED") << id;
    for (const char* id : {"closed", "moved", "odd"})
        EXPECT_EQ(count("SELECT COUNT(*) FROM local_sync_outbox WHERE idempotency_key LIKE '%" +
                        std::string(id) + "'"),
                  0);
    // An event passed over keeps its status; staging does not close what it cannot send.
    EXPECT_EQ(status_of("moved"), "PENDING");
    EXPECT_EQ(file_state("a"), "SYNC_PENDING|res-a");
    // The stored payload has the same fields as the event in the reply, so what was handed out can
    // be read back from the outbox.
    EXPECT_EQ(value("SELECT operation || '|' || payload_json FROM local_sync_outbox WHERE idempotency_key = "
                    "'local-file-event:e3'"),
              R"(local_file_event|{"eventType":"DELETED","fileName":"notes.markdown","fileSizeBytes":7,)"
              R"("localEventId":"e3","localFileId":null,"mimeType":null,"resourceId":null})");
    EXPECT_EQ(outbox_of("e1"), "PENDING|0|1700000000123|1700000000123");
}

TEST_F(FileEventSyncTest, LimitAndFolderOptions) {
    folder("f");
    folder("g");
    // Even numbers go to f and odd ones to g, 300 events for each, with ids e1000 to e1599 in
    // order of time.
    for (int i = 0; i < 600; ++i)
        event("e" + std::to_string(1000 + i), "NULL", i % 2 == 0 ? "f" : "g", "UPDATED", i);
    struct Case {
        const char* input;
        std::size_t staged;
    };
    // Without a limit 100 events are staged, and a given one is held between 1 and 500: 0 and -5
    // become 1, and 1000 becomes 500. An input may also be an array in field order. An empty
    // folder id is a filter that matches nothing, not a missing filter, and folder ids are
    // compared with case.
    const Case cases[] = {
        {"null", 100},
        {R"({"limit":null})", 100},
        {R"({"limit":0})", 1},
        {R"({"limit":-5})", 1},
        {R"([3, null])", 3},
        {R"({"limit":1000})", 500},
        {R"({"localFolderId":""})", 0},
        {R"({"localFolderId":"nope"})", 0},
        {R"({"limit":500,"localFolderId":"g"})", 300},
        {R"({"localFolderId":"F"})", 0},
    };
    // The cases do not use up each other's events, since staged events stay open and the next call
    // may pick them again.
    for (const Case& c : cases)
        EXPECT_EQ(staged_ids(c.input).size(), c.staged) << c.input;
    // The folder is filtered before the limit counts: the two oldest of g are 1 and 3, although
    // e1000 is older than both.
    const Strings only_g = staged_ids(R"({"limit":2,"localFolderId":"g"})");
    EXPECT_EQ(only_g, (Strings{"e1001", "e1003"}));
    EXPECT_EQ(decode_input<LocalFileEventsSyncStageInput>(R"({"limit":2.5})").error(),
              "invalid args `input` for command `command`: invalid type: floating point `2.5`, expected i64");
    // Having nothing to stage is a success with an empty list and still carries the time.
    EXPECT_EQ(reply(stage(R"({"localFolderId":""})")),
              R"({"events":[],"stagedAt":"2023-11-14T22:13:20.123+00:00"})");
}

TEST_F(FileEventSyncTest, FoldersOffOrRemovedKeepTheirEventsUntilTheyTakePartAgain) {
    // Either condition alone keeps a folder out: this one is active with sync off, the next has
    // sync on but is removed.
    folder("off", "ACTIVE", 0);
    folder("gone", "REMOVED", 1);
    file("a", "off");
    file("b", "gone");
    event("c1", "'a'", "off", "CREATED", 1);
    // With c1 this makes a created-and-deleted pair of a file without a resource id, which staging
    // would cancel if the folder took part.
    event("d1", "'a'", "off", "DELETED", 2);
    event("c2", "'b'", "gone", "CREATED", 3);
    EXPECT_EQ(staged_ids(), Strings{});
    EXPECT_EQ(status_of("c1") + status_of("d1") + status_of("c2"), "PENDINGPENDINGPENDING");
    EXPECT_EQ(count("SELECT COUNT(*) FROM local_files"), 2);  // no pair was cancelled
    exec("UPDATE managed_folders SET sync_enabled = 1 WHERE id = 'off'");
    exec("UPDATE managed_folders SET status = 'ACTIVE' WHERE id = 'gone'");
    // Once the folders take part, c1 and d1 cancel each other and leave nothing to send, while c2
    // has no deletion beside it and is staged.
    EXPECT_EQ(staged_ids(), Strings{"c2"});  // the pair of a cancelled, the other staged
}

TEST_F(FileEventSyncTest, StagingAgainKeepsTheRowIdentity) {
    folder("f");
    file("a", "f");
    event("e1", "'a'", "f", "UPDATED", 1);
    ASSERT_EQ(staged_ids(), Strings{"e1"});
    const std::string row_id = value("SELECT id FROM local_sync_outbox");
    // Thirty-six characters is the length of a UUID in its usual text form.
    EXPECT_EQ(row_id.size(), 36u);

    now_ms_ += 1000;
    // Changed between two stagings, so that the second has to rebuild the payload rather than keep
    // the stored one.
    exec("UPDATE local_files SET resource_id = 'res-new' WHERE id = 'a'");
    ASSERT_EQ(staged_ids(), Strings{"e1"});  // no verdict came: staged again
    EXPECT_EQ(value("SELECT id FROM local_sync_outbox"), row_id);
    // The same row is updated in place: created_at keeps the first staging's time, updated_at
    // moves on by the 1000 ms added above, and staging leaves the retry count alone.
    EXPECT_EQ(outbox_of("e1"), "PENDING|0|1700000000123|1700000001123");
    EXPECT_NE(value("SELECT payload_json FROM local_sync_outbox").find(R"("resourceId":"res-new")"),
              std::string::npos);

    now_ms_ += 1000;
    EXPECT_EQ(mark(R"([{"localEventId":"e1","status":"failed"}])"),
              R"({"completedAt":"2023-11-14T22:13:22.123+00:00","failedCount":1,"syncedCount":0})");
    // The retry count grows with the failed verdict, not with the staging, and updated_at takes
    // the verdict's time.
    EXPECT_EQ(outbox_of("e1"), "FAILED|1|1700000000123|1700000002123");
    now_ms_ += 1000;
    ASSERT_EQ(staged_ids(), Strings{"e1"});  // a failed event is staged again, the retry count kept
    EXPECT_EQ(outbox_of("e1"), "PENDING|1|1700000000123|1700000003123");
    EXPECT_EQ(counts(mark(R"([{"localEventId":"e1","status":"FAILED"}])")),
              R"("failedCount":1,"syncedCount":0})");
    // The second failure brings the count to 2. The clock was not moved since the staging, so
    // updated_at stays the same.
    EXPECT_EQ(outbox_of("e1"), "FAILED|2|1700000000123|1700000003123");
    // A verdict may be an array too, in the order event id, resource id, status.
    EXPECT_EQ(counts(mark(R"([["e1", null, "ok"]])")), R"("failedCount":0,"syncedCount":1})");
    // Delivery closes the row without clearing its retry count, and a closed event is not staged
    // again.
    EXPECT_EQ(outbox_of("e1"), "SENT|2|1700000000123|1700000003123");
    EXPECT_EQ(staged_ids(), Strings{});
    // Three stagings and three verdicts have worked on one row; the key keeps a repeated staging
    // from adding another.
    EXPECT_EQ(count("SELECT COUNT(*) FROM local_sync_outbox"), 1);
}

// A file created and deleted before the service ever had a resource for it needs no message: the
// pair is closed and the file's row goes. A file with a resource id, even an empty one, has both
// events sent.
TEST_F(FileEventSyncTest, NeverSyncedPairIsCancelled) {
    folder("f");
    file("a", "f");
    file("b", "f", "'res-b'");
    file("c", "f", "''");  // an empty resource id is one
    event("ac", "'a'", "f", "CREATED", 1);
    event("au", "'a'", "f", "UPDATED", 2);
    // Already approved by an earlier staging, yet still open, so it can be cancelled along with
    // the creation.
    event("ad", "'a'", "f", "DELETED", 3, "APPROVED");
    event("bc", "'b'", "f", "CREATED", 4);
    event("bd", "'b'", "f", "DELETED", 5);
    event("cc", "'c'", "f", "CREATED", 6);
    event("cd", "'c'", "f", "DELETED", 7);
    // An outbox row of the deletion from an earlier staging.
    exec(
        "INSERT INTO local_sync_outbox (id, idempotency_key, operation, payload_json, status, retry_count, "
        "created_at, updated_at) VALUES ('o', 'local-file-event:ad', 'local_file_event', '{}', 'PENDING', 0, "
        "1, 1)");

    auto staged = stage();
    ASSERT_TRUE(staged.ok()) << staged.error();
    Strings ids;
    // The equals sign marks a resource id that is present: "cc=" has an empty one, "au" has none.
    for (const StagedLocalFileEvent& event : staged->events)
        ids.push_back(event.local_event_id + (event.resource_id ? "=" + *event.resource_id : ""));
    EXPECT_EQ(ids, (Strings{"au", "bc=res-b", "bd=res-b", "cc=", "cd="}));
    // Only the creation and the deletion are cancelled. The update between them is still sent and
    // names the file's id, though the file's row is removed in the same staging.
    EXPECT_EQ(staged->events[0].local_file_id, "a");
    EXPECT_EQ(status_of("ac") + status_of("ad"), "SYNCEDSYNCED");
    // The row left from the earlier staging is closed with the pair, so it is not sent later; its
    // created_at of 1 stays.
    EXPECT_EQ(outbox_of("ad"), "SENT|0|1|1700000000123");
    EXPECT_EQ(count("SELECT COUNT(*) FROM local_files WHERE id = 'a'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM local_file_fts WHERE local_file_id = 'a'"), 0);
    // What remains is b and c, whose deletions have been staged but not yet confirmed.
    EXPECT_EQ(count("SELECT COUNT(*) FROM local_files"), 2);
}

TEST_F(FileEventSyncTest, DeletionOfARemovedFileRowIsStagedWithItsOwnFields) {
    folder("f");
    // No file row has the id gone, so everything but the resource id has to come from the event
    // itself.
    event("d", "'gone'", "f", "DELETED", 1, "PENDING", "old.docx");
    auto staged = stage();
    ASSERT_TRUE(staged.ok());
    ASSERT_EQ(staged->events.size(), 1u);
    EXPECT_EQ(
        record::encode(staged->events[0]),
        R"({"eventType":"DELETED","fileName":"old.docx","fileSizeBytes":7,"localEventId":"d",)"
        R"("localFileId":"gone","mimeType":"application/vnd.openxmlformats-officedocument.wordprocessingml.document",)"
        R"("resourceId":null})");
    // Staging does not bring the missing file row back.
    EXPECT_EQ(count("SELECT COUNT(*) FROM local_files"), 0);
}

TEST_F(FileEventSyncTest, VerdictsByLetterCase) {
    struct Case {
        const char* status;
        const char* event_status;
        const char* outbox;
        const char* file;
        const char* counts;
    };
    // Only failed and skipped are recognised, with ASCII letters folded and no trimming. Other
    // text, even an empty one or " FAILED" with its leading space, counts as delivered. A skipped
    // event closes but adds to neither count, and its resource id, like that of a failed one, is
    // not stored.
    const Case cases[] = {
        {"failed", "FAILED", "FAILED|1", "FAILED|NULL", R"("failedCount":1,"syncedCount":0)"},
        {"Failed", "FAILED", "FAILED|1", "FAILED|NULL", R"("failedCount":1,"syncedCount":0)"},
        {"sKiPpEd", "SYNCED", "SENT|0", "LOCAL_ONLY|NULL", R"("failedCount":0,"syncedCount":0)"},
        {"ok", "SYNCED", "SENT|0", "SYNCED|r", R"("failedCount":0,"syncedCount":1)"},
        {"", "SYNCED", "SENT|0", "SYNCED|r", R"("failedCount":0,"syncedCount":1)"},
        {"SYNCED", "SYNCED", "SENT|0", "SYNCED|r", R"("failedCount":0,"syncedCount":1)"},
        {" FAILED", "SYNCED", "SENT|0", "SYNCED|r", R"("failedCount":0,"syncedCount":1)"},
        {"faıled", "SYNCED", "SENT|0", "SYNCED|r", R"("failedCount":0,"syncedCount":1)"},  // only ASCII folds
    };
    folder("f");
    int n = 0;
    for (const Case& c : cases) {
        const std::string id = "e" + std::to_string(++n);
        file(id, "f");
        event(id, "'" + id + "'", "f", "CREATED", n);
        ASSERT_EQ(staged_ids(), Strings{id});
        const std::string marked =
            mark(R"([{"localEventId":")" + id + R"(","resourceId":"r","status":")" + c.status + R"("}])");
        EXPECT_EQ(marked, R"({"completedAt":"2023-11-14T22:13:20.123+00:00",)" + std::string(c.counts) + "}")
            << c.status;
        EXPECT_EQ(status_of(id), c.event_status) << c.status;
        // The expected text covers status and retry count; comparing just that prefix leaves out
        // the two times.
        EXPECT_EQ(outbox_of(id).substr(0, std::string(c.outbox).size()), c.outbox) << c.status;
        EXPECT_EQ(file_state(id), c.file) << c.status;
        // A failed event stays open and would be staged again with the next case's event, which
        // expects to be alone. Closing it by hand keeps the cases apart.
        if (std::string(c.event_status) == "FAILED")
            exec("UPDATE local_file_events SET status = 'SYNCED' WHERE id = '" + id + "'");
    }
    EXPECT_EQ(event_verdict("SKIPPED"), EventVerdict::skipped);
    EXPECT_EQ(event_verdict("skipped "), EventVerdict::delivered);
}

// Verdicts arrive here for events that are still pending: a verdict does not need a staging before
// it. The files differ in the resource id they hold and in what happens to them, and three events
// have no file at all.
TEST_F(FileEventSyncTest, ResourceIdsAndDeletionsOfDeliveredAndSkippedEvents) {
    folder("f");
    file("keep", "f", "'res-1'");
    file("blank", "f");
    file("spaces", "f", "'  '");
    file("has", "f", "'res-2'");
    file("del", "f", "'res-3'");
    file("skipdel", "f", "'res-4'");
    file("faildel", "f", "'res-5'");
    event("k", "'keep'", "f", "UPDATED", 1);
    event("b", "'blank'", "f", "UPDATED", 2);
    event("s", "'spaces'", "f", "CREATED", 3);
    event("h", "'has'", "f", "CREATED", 4);
    event("d", "'del'", "f", "DELETED", 5);
    event("sd", "'skipdel'", "f", "DELETED", 6);
    event("fd", "'faildel'", "f", "DELETED", 7);
    event("nofile", "NULL", "f", "UPDATED", 8);
    event("nofile2", "NULL", "f", "UPDATED", 9);
    event("nofile3", "NULL", "f", "UPDATED", 10);

    // One batch mixes delivered, skipped and failed verdicts, an unknown event id and a repeated
    // one; none of these makes the batch fail. The two counted as failed are fd and nofile3.
    EXPECT_EQ(
        mark(R"([{"localEventId":"k","status":"ok"},{"localEventId":"b","resourceId":"","status":"ok"},)"
             R"({"localEventId":"s","status":"skipped"},{"localEventId":"h","status":"skipped"},)"
             R"({"localEventId":"missing","status":"ok"},)"
             R"({"localEventId":"d","status":"ok"},{"localEventId":"sd","status":"skipped"},)"
             R"({"localEventId":"fd","status":"failed"},{"localEventId":"nofile","status":"ok"},)"
             R"({"localEventId":"nofile2","status":"skipped"},{"localEventId":"nofile3","status":"failed"},)"
             R"({"localEventId":"k","resourceId":null,"status":"ok"}])"),
        R"({"completedAt":"2023-11-14T22:13:20.123+00:00","failedCount":2,"syncedCount":5})")
        << "the second verdict for k finds its event closed";
    // A delivered verdict without a resource id keeps the one the file has, and so does one that
    // says null.
    EXPECT_EQ(file_state("keep"), "SYNCED|res-1");
    // An empty resource id in the verdict is stored as it is. quote() shows it as '' where a
    // missing one would be NULL.
    EXPECT_EQ(value("SELECT quote(resource_id) FROM local_files WHERE id = 'blank'"), "''");
    // For a skipped event the file's state depends on its resource id: one of blanks alone counts
    // as none and gives LOCAL_ONLY, though the blanks stay stored, while res-2 below gives SYNCED.
    EXPECT_EQ(file_state("spaces"), "LOCAL_ONLY|  ");
    EXPECT_EQ(file_state("has"), "SYNCED|res-2");
    // A deletion the service skipped removes the local row and its text just as a delivered one
    // does.
    EXPECT_EQ(count("SELECT COUNT(*) FROM local_files WHERE id IN ('del', 'skipdel')"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM local_file_fts WHERE local_file_id IN ('del', 'skipdel')"), 0);
    // A failed deletion keeps file and resource id, since both are needed to send it again.
    EXPECT_EQ(file_state("faildel"), "FAILED|res-5");
    EXPECT_EQ(status_of("fd"), "FAILED");
    EXPECT_EQ(status_of("nofile3"), "FAILED");
    EXPECT_EQ(count("SELECT COUNT(*) FROM local_file_events"), 10);  // never deleted
    // Of the ten events only the two failed ones are still open, and they come back oldest first.
    EXPECT_EQ(staged_ids(), (Strings{"fd", "nofile3"}));

    EXPECT_EQ(mark("[]"),
              R"({"completedAt":"2023-11-14T22:13:20.123+00:00","failedCount":0,"syncedCount":0})");
    // The status is required, whereas the resource id was left out of several verdicts above.
    EXPECT_EQ(decode_input<LocalFileEventsMarkSyncedInput>(R"({"results":[{"localEventId":"k"}]})").error(),
              "invalid args `input` for command `command`: missing field `status`");
    EXPECT_EQ(
        decode_input<LocalFileEventsMarkSyncedInput>(R"({"results":[{"localEventId":1,"status":"ok"}]})")
            .error(),
        "invalid args `input` for command `command`: invalid type: integer `1`, expected a string");
}

TEST_F(FileEventSyncTest, AFailingBatchAppliesNone) {
    folder("f");
    file("a", "f");
    file("b", "f");
    event("ea", "'a'", "f", "UPDATED", 1);
    event("eb", "'b'", "f", "UPDATED", 2);
    // Staging comes before the trigger is made, because it also writes sync_status and would be
    // refused for b.
    ASSERT_EQ(staged_ids().size(), 2u);
    // The second file's update fails part-way through the batch.
    exec(
        "CREATE TRIGGER refuse BEFORE UPDATE OF sync_status ON local_files WHEN NEW.id = 'b' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // The verdict for ea is applied first and then eb hits the trigger, so the checks below show
    // whether ea's changes are rolled back with it.
    EXPECT_EQ(mark(R"([{"localEventId":"ea","status":"ok"},{"localEventId":"eb","status":"ok"}])"),
              "error: refused");
    EXPECT_EQ(status_of("ea") + status_of("eb"), "APPROVEDAPPROVED");
    EXPECT_EQ(outbox_of("ea").substr(0, 8), "PENDING|");
    // The file still waits in the state the staging gave it, not the SYNCED that its verdict would
    // have brought.
    EXPECT_EQ(file_state("a"), "SYNC_PENDING|NULL");

    // Staging is all or nothing as well: the trigger refuses b, so the new event keeps its status
    // and gets no outbox row.
    event("ec", "'b'", "f", "UPDATED", 3);
    EXPECT_EQ(reply(stage()), "error: refused");
    EXPECT_EQ(status_of("ec"), "PENDING");
    EXPECT_EQ(count("SELECT COUNT(*) FROM local_sync_outbox WHERE idempotency_key = 'local-file-event:ec'"),
              0);
    exec("DROP TRIGGER refuse");
    // Nothing was lost by the two failures: the same events are staged once the cause is gone.
    EXPECT_EQ(staged_ids(), (Strings{"ea", "eb", "ec"}));

    // Kept for the end, since both commands fail from here on. Even an empty batch of verdicts
    // needs the lock and reports the error.
    db().poison_for_test();
    EXPECT_EQ(reply(stage()), "error: db lock failed");
    EXPECT_EQ(mark("[]"), "error: db lock failed");
}

TEST_F(FileEventSyncTest, ReconcileResetsFilesTheServiceNoLongerKnows) {
    // The folder is removed and has sync off, yet its files are reconciled: unlike staging, this
    // step does not ask whether a folder takes part.
    folder("f", "REMOVED", 0);
    file("a", "f", "'res-a'");
    file("b", "f", "'Res-B'");
    file("c", "f", "''");
    file("d", "f");
    file("e", "f", "'res-e'");
    exec("UPDATE local_files SET sync_status = 'SYNCED'");
    exec("UPDATE local_files SET sync_status = 'FAILED' WHERE id = 'e'");
    event("ea", "'a'", "f", "UPDATED", 1);
    const auto reconcile = [&](const std::string& ids) {
        return reply(reconcile_local_files_with_server(
            db(), input<LocalFilesServerReconcileInput>(R"({"resourceIds":)" + ids + "}")));
    };
    // The list names the resources the service still has, and files whose id is not in it are
    // reset. Ids are compared exactly, so res-b does not save Res-B, and the empty id of c is
    // missing from the list too. Repeated or unknown entries do no harm.
    EXPECT_EQ(reconcile(R"(["res-a", "res-a", "res-b", " res-e", "res-e"])"),
              R"({"completedAt":"2023-11-14T22:13:20.123+00:00","resetCount":2})");
    // Only b and c are rewritten, with a new updated_at. File d has no resource id to lose and
    // keeps its status, and e stays FAILED because its resource is known.
    EXPECT_EQ(
        column("SELECT id || '|' || sync_status || '|' || COALESCE(resource_id, 'NULL') || '|' || updated_at "
               "FROM local_files ORDER BY id"),
        (Strings{"a|SYNCED|res-a|1", "b|LOCAL_ONLY|NULL|1700000000123", "c|LOCAL_ONLY|NULL|1700000000123",
                 "d|SYNCED|NULL|1", "e|FAILED|res-e|1"}));
    // A repeat finds nothing left to reset, as the files reset before no longer have a resource
    // id.
    EXPECT_EQ(reconcile(R"(["res-a", "res-e"])"),
              R"({"completedAt":"2023-11-14T22:13:20.123+00:00","resetCount":0})");
    // An empty list means the service knows no resource at all, so the two that were left, a and
    // e, are reset as well.
    EXPECT_EQ(reconcile("[]"), R"({"completedAt":"2023-11-14T22:13:20.123+00:00","resetCount":2})");
    EXPECT_EQ(count("SELECT COUNT(*) FROM local_files WHERE resource_id IS NOT NULL"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM local_file_fts"), 5);  // events and text rows stay
    // Resetting a file does not touch its events; the open update can still be staged.
    EXPECT_EQ(status_of("ea"), "PENDING");
    EXPECT_EQ(decode_input<LocalFilesServerReconcileInput>(R"({"resourceIds":["a", 1]})").error(),
              "invalid args `input` for command `command`: invalid type: integer `1`, expected a string");
    EXPECT_EQ(decode_input<LocalFilesServerReconcileInput>(R"({})").error(),
              "invalid args `input` for command `command`: missing field `resourceIds`");
}

// The index finds a file again at its path while its deletion is still open.
class ReappearingFileTest : public FileEventSyncTest {
protected:
    // Registers the real folder docs_ and turns its sync on, since staging passes over a folder
    // with sync off. The database lock is held until the end of this method.
    void SetUp() override {
        FileEventSyncTest::SetUp();
        auto lock = db().lock();
        auto registered = register_managed_folder(**lock, docs_, now_ms_);
        ASSERT_TRUE(registered.ok()) << registered.error();
        folder_id_ = registered->local_folder_id;
        ASSERT_TRUE((*lock)->execute("UPDATE managed_folders SET sync_enabled = 1").ok());
    }
    // Compares the folder with the index and writes what changed as events. Tests move now_ms_
    // between scans so that the events get different times.
    void scan() {
        auto result = scan_managed_folder(db(), ManagedFolderCommandInput{folder_id_});
        ASSERT_TRUE(result.ok()) << result.error();
    }
    Strings events() {
        // Events of the same time are told apart by rowid, the order in which they were written.
        return column(
            "SELECT event_type || ' ' || status || ' ' || COALESCE(reason, '-') FROM local_file_events "
            "ORDER BY created_at, rowid");
    }
    // Relies on the index holding a single file, as these tests do.
    std::string file_id() { return value("SELECT id FROM local_files"); }
    // A synced file deleted, its deletion staged (on its way to the service); the file's id.
    std::string synced_file_deleted_and_staged() {
        write(docs_ / "a.txt", "alpha");
        scan();
        // Sets up by hand what a delivered creation would leave: a resource id, and below a closed
        // event, so that the deletion is the one event left to stage.
        exec("UPDATE local_files SET resource_id = 'res-a', sync_status = 'SYNCED'");
        exec("UPDATE local_file_events SET status = 'SYNCED'");
        fs::remove(docs_ / "a.txt");
        now_ms_ += 10;
        scan();
        auto staged = stage();
        EXPECT_TRUE(staged.ok() && staged->events.size() == 1u);
        if (staged.ok() && !staged->events.empty()) staged_deletion_ = staged->events[0].local_event_id;
        // The file's row outlives the staging of its deletion, so its id can still be read here;
        // it would go with the verdict.
        return file_id();
    }

    std::string folder_id_;
    // The id of the deletion event, filled by synced_file_deleted_and_staged and empty before it.
    std::string staged_deletion_;
};

TEST_F(ReappearingFileTest, NeverSyncedFileBackBeforeStagingIsNotCancelled) {
    write(docs_ / "a.txt", "alpha words");
    scan();
    fs::remove(docs_ / "a.txt");
    now_ms_ += 10;
    scan();
    write(docs_ / "a.txt", "alpha words");  // the same bytes again
    now_ms_ += 10;
    scan();
    // Finding the file again closes the deletion with the reason REAPPEARED and adds an update,
    // even though the bytes are the same as before.
    EXPECT_EQ(events(), (Strings{"CREATED PENDING -", "DELETED SYNCED REAPPEARED", "UPDATED PENDING -"}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM local_file_fts WHERE content = 'alpha words'"), 1);

    auto staged = stage();
    ASSERT_TRUE(staged.ok()) << staged.error();
    // Had the deletion stayed open, it would have formed a pair with the creation, and staging
    // would have removed the row of a file that exists.
    EXPECT_EQ(staged->events.size(), 2u);  // the creation and the update; no pair to cancel
    EXPECT_EQ(count("SELECT COUNT(*) FROM local_files"), 1);
}

TEST_F(ReappearingFileTest, DeliveredDeletionOfAFileThatCameBackKeepsIt) {
    const std::string id = synced_file_deleted_and_staged();
    const std::string deletion = staged_deletion_;

    write(docs_ / "a.txt", "alpha");
    now_ms_ += 10;
    // The file is found again by reindexing it alone, not by a scan; the deletion must be settled
    // on this path too.
    auto reindexed = reindex_file(db(), LocalFileReindexInput{id}, in_process_text_extractor());
    ASSERT_TRUE(reindexed.ok()) << reindexed.error();
    // Changed, although the content is the same: the file was marked as deleted and has to be
    // announced again.
    EXPECT_TRUE(reindexed->changed);
    EXPECT_EQ(status_of(deletion), "SYNCED");
    // The outbox row is closed together with the event, so the deletion is not sent a second time.
    EXPECT_EQ(outbox_of(deletion).substr(0, 5), "SENT|");
    EXPECT_EQ(count("SELECT COUNT(*) FROM local_file_fts"), 1);

    // The verdict arrives afterwards, for a closed event: not counted; the file stays, without
    // the resource the service removed.
    EXPECT_EQ(counts(mark(R"([{"localEventId":")" + deletion + R"(","status":"ok"}])")),
              R"("failedCount":0,"syncedCount":0})");
    // The service has carried out the deletion, so res-a is gone there. Keeping it would tie the
    // next update to a resource that no longer exists.
    EXPECT_EQ(file_state(id), "LOCAL_ONLY|NULL");
    EXPECT_EQ(status_of(deletion), "SYNCED");
    EXPECT_EQ(count("SELECT COUNT(*) FROM local_file_fts"), 1);
    // A failed verdict does not reopen it either, and the next staging sends the update only.
    EXPECT_EQ(counts(mark(R"([{"localEventId":")" + deletion + R"(","status":"failed"}])")),
              R"("failedCount":0,"syncedCount":0})");
    EXPECT_EQ(status_of(deletion), "SYNCED");
    EXPECT_EQ(outbox_of(deletion).substr(0, 7), "SENT|0|");
    auto staged = stage();
    ASSERT_TRUE(staged.ok());
    ASSERT_EQ(staged->events.size(), 1u);
    EXPECT_EQ(staged->events[0].event_type, "UPDATED");
    // The update goes out without a resource id, as for a file the service has not seen.
    EXPECT_EQ(staged->events[0].resource_id, std::nullopt);
}

// The post of a batch failed after the file had come back: the event, its outbox row and the
// counts agree that nothing is left to send, and the service is never told to delete the file.
TEST_F(ReappearingFileTest, FailedVerdictForADeletionSettledMeanwhileLeavesNothingFailed) {
    const std::string id = synced_file_deleted_and_staged();
    const std::string deletion = staged_deletion_;
    // Different content this time, and the file is found by a scan; the deletion is settled in the
    // same way.
    write(docs_ / "a.txt", "alpha again");
    now_ms_ += 10;
    scan();

    EXPECT_EQ(counts(mark(R"([{"localEventId":")" + deletion + R"(","status":"FAILED"}])")),
              R"("failedCount":0,"syncedCount":0})");
    EXPECT_EQ(events(), (Strings{"CREATED SYNCED -", "DELETED SYNCED REAPPEARED", "UPDATED PENDING -"}));
    EXPECT_EQ(outbox_of(deletion).substr(0, 7), "SENT|0|");
    // The deletion did not reach the service, so res-a is still valid and stays, unlike after a
    // delivered verdict.
    EXPECT_EQ(file_state(id), "LOCAL_ONLY|res-a");
    EXPECT_EQ(count("SELECT COUNT(*) FROM local_sync_outbox WHERE status = 'FAILED'"), 0);
    auto flushed = flush_sync_outbox(db());
    ASSERT_TRUE(flushed.ok()) << flushed.error();
    // Flushing the outbox finds no failed row either, so no failure is shown for a deletion that
    // no longer matters.
    EXPECT_EQ(flushed->failed_count, 0);
    auto staged = stage();
    ASSERT_TRUE(staged.ok()) << staged.error();
    ASSERT_EQ(staged->events.size(), 1u);
    EXPECT_EQ(staged->events[0].event_type, "UPDATED");
    // The update names the existing resource, so the service can change it rather than make a
    // second one.
    EXPECT_EQ(staged->events[0].resource_id, "res-a");
}

// A failed row left next to a closed event (as an earlier version could leave one) is closed by
// the next staging.
TEST_F(FileEventSyncTest, StagingClosesFailedRowsOfClosedEvents) {
    folder("f");
    file("a", "f");
    event("open", "'a'", "f", "UPDATED", 1);
    event("closed", "'a'", "f", "DELETED", 2, "SYNCED");
    ASSERT_EQ(staged_ids(), Strings{"open"});
    ASSERT_NE(mark(R"([{"localEventId":"open","status":"failed"}])").find(R"("failedCount":1)"),
              std::string::npos);
    // Written by hand, as the verdicts do not leave such a row: failed once, while its event is
    // already SYNCED.
    exec(
        "INSERT INTO local_sync_outbox (id, idempotency_key, operation, payload_json, status, retry_count, "
        "created_at, updated_at) VALUES ('x', 'local-file-event:closed', 'local_file_event', '{}', 'FAILED', "
        "1, 1, 1)");
    EXPECT_EQ(staged_ids(), Strings{"open"});
    // The row is closed and its updated_at renewed, while the retry count of 1 and the created_at
    // of 1 stay.
    EXPECT_EQ(outbox_of("closed"), "SENT|1|1|1700000000123");
    EXPECT_EQ(outbox_of("open").substr(0, 10), "PENDING|1|") << "an open event's row is staged again";
}

TEST_F(ReappearingFileTest, IndexWriteSettlesTheDeletionForEveryCaller) {
    write(docs_ / "a.txt", "alpha");
    scan();
    const std::string id = file_id();
    // A resource id makes this a file the service has, so its deletion would have to be sent if it
    // stayed open.
    exec("UPDATE local_files SET resource_id = 'res-a'");
    fs::remove(docs_ / "a.txt");
    scan();
    const std::string path = (docs_ / "a.txt").string();
    write(path, "alpha");
    // The lock is held from here to the end, since index_file_state works on the locked connection
    // itself.
    auto lock = db().lock();
    const FileFacts facts{path, "a.txt", 5, std::nullopt, std::string(64, '0')};
    // The text comes from a callable, so the test can supply it without an extractor reading the
    // file.
    const FullTextSource alpha = [] { return FullText{"alpha", {}}; };
    // The index write is called directly, with no scan or reindex around it, to show that settling
    // the deletion is part of this call and does not rest on its callers.
    auto outcome = index_file_state(**lock, folder_id_, facts, alpha, now_ms_ + 5);
    ASSERT_TRUE(outcome.ok()) << outcome.error();
    EXPECT_EQ(*outcome, IndexOutcome::updated);
    auto open = open_deletion_events(**lock, id);
    ASSERT_TRUE(open.ok());
    EXPECT_TRUE(open->empty());
    // Found once more unchanged: nothing further is written.
    outcome = index_file_state(**lock, folder_id_, facts, alpha, now_ms_ + 6);
    EXPECT_EQ(*outcome, IndexOutcome::unchanged);
}

}  // namespace
}  // namespace teroa::files
