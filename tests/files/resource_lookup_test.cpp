/*
 * Tests two readers of the sync state: one finds a local file by its resource id and adds a
 * summary of its events, the other counts pending, failed and sent rows over several tables. Rows
 * are inserted by SQL with fixed ids and times, without scanning a folder, so each expected value
 * can be traced to a row. Replies are compared as text, where "null" means no match and "error: "
 * starts a failure.
 */
#include "files/resource_lookup.h"

#include <gtest/gtest.h>

#include "files/sync_counts.h"
#include "files_fixture.h"

namespace teroa::files {
namespace {

class ResourceLookupTest : public testing::FilesTest {
protected:
    std::string find(const std::string& resource_id) {
        return reply(find_local_file_by_resource_id(db(), LocalFileByResourceIdInput{resource_id}));
    }
    // The folder is fixed to 'f', even for files of folder 'g'. The lookup still finds those
    // events, so it joins them by file id.
    void event(const std::string& id, const std::string& file, const std::string& type,
               const std::string& status, std::int64_t at) {
        exec(
            "INSERT INTO local_file_events (id, local_file_id, local_folder_id, event_type, file_name, "
            "local_path, "
            "status, created_at) VALUES ('" +
            id + "', '" + file + "', 'f', '" + type + "', 'a', '/a', '" + status + "', " +
            std::to_string(at) + ")");
    }
};

TEST_F(ResourceLookupTest, FileWithoutSyncedEvents) {
    exec(
        "INSERT INTO local_files (id, local_folder_id, file_name, local_path, resource_id, size_bytes, "
        "checksum, "
        "sync_status, updated_at) VALUES ('a', 'f', 'a.txt', '/d/a.txt', 'res-1', NULL, NULL, 'SYNCED', "
        "1000)");
    // A pending event does not count as history: both latestEvent fields stay null and revisionNo
    // stays at 1, its value for a file without synced events.
    event("e1", "a", "CREATED", "PENDING", 5);
    EXPECT_EQ(
        find("res-1"),
        R"({"checksum":null,"latestEventAt":null,"latestEventType":null,"localFileId":"a","name":"a.txt",)"
        R"("path":"/d/a.txt","resourceId":"res-1","revisionNo":1,"sizeBytes":null,"syncStatus":"SYNCED",)"
        R"("updatedAt":"1970-01-01T00:00:01+00:00"})");
    // No match is a successful reply of null, not an error. The id must match exactly, with no
    // folding of case and no trimming.
    EXPECT_EQ(find("nothing"), "null");
    EXPECT_EQ(find("RES-1"), "null");
    EXPECT_EQ(find(" res-1"), "null");
    EXPECT_EQ(find(""), "null");  // rows without a resource id are never found
}

TEST_F(ResourceLookupTest, RevisionsAndNewestOfTwoRows) {
    // Two rows share res-1 and the one with the later updated_at wins, 2000 over 1000. The still
    // newer 'blank' row has no resource id and cannot match.
    exec(
        "INSERT INTO local_files (id, local_folder_id, file_name, local_path, resource_id, size_bytes, "
        "checksum, "
        "sync_status, updated_at) VALUES "
        "('old', 'f', 'a.txt', '/one/a.txt', 'res-1', 3, 'c0', 'SYNCED', 1000), "
        "('new', 'g', 'a.txt', '/two/a.txt', 'res-1', 4, 'c1', 'SYNCED', 2000), "
        "('blank', 'g', 'b.txt', '/two/b.txt', NULL, 4, 'c1', 'LOCAL_ONLY', 3000)");
    // For 'new' the latest event is e2 at 1700, although later ones follow: e3 is a deletion, e4
    // failed and e5 belongs to 'old'. That leaves e1 and e2, and revisionNo is 2.
    event("e1", "new", "CREATED", "SYNCED", 1500);
    event("e2", "new", "UPDATED", "SYNCED", 1700);
    event("e3", "new", "DELETED", "SYNCED", 1900);
    event("e4", "new", "UPDATED", "FAILED", 1950);
    event("e5", "old", "UPDATED", "SYNCED", 1990);
    EXPECT_EQ(
        find("res-1"),
        R"({"checksum":"c1","latestEventAt":"1970-01-01T00:00:01.700+00:00","latestEventType":"UPDATED",)"
        R"("localFileId":"new","name":"a.txt","path":"/two/a.txt","resourceId":"res-1","revisionNo":2,)"
        R"("sizeBytes":4,"syncStatus":"SYNCED","updatedAt":"1970-01-01T00:00:02+00:00"})");
    db().poison_for_test();
    EXPECT_EQ(find("res-1"), "error: db lock failed");
}

class SyncCountsTest : public testing::FilesTest {};

TEST_F(SyncCountsTest, EmptyStore) {
    // Empty tables give zeros rather than an error, and flushedAt is the current time of the test
    // clock.
    EXPECT_EQ(
        reply(flush_sync_outbox(db())),
        R"({"failedCount":0,"flushedAt":"2023-11-14T22:13:20.123+00:00","pendingCount":0,"sentCount":0})");
}

TEST_F(SyncCountsTest, FourSourcesByStatus) {
    exec(
        "INSERT INTO local_sync_outbox (id, idempotency_key, operation, payload_json, status, created_at, "
        "updated_at) "
        "VALUES ('o1', 'k1', 'other_op', '{}', 'PENDING', 1, 1), ('o2', 'k2', 'other_op', '{}', 'FAILED', 1, "
        "1), "
        "('o3', 'k3', 'other_op', '{}', 'SENT', 1, 1), ('o4', 'k4', 'other_op', '{}', 'SENDING', 1, 1), "
        "('o5', 'k5', 'local_file_event', '{}', 'PENDING', 1, 1), "
        "('o6', 'k6', 'widget_usage_summary', '{}', 'SENT', 1, 1)");
    // With the six outbox rows this makes eleven, but the counts below add up to 3 + 2 + 2 = 7.
    // Having a status is therefore not enough for a row to be counted.
    exec(
        "INSERT INTO local_file_events (id, local_folder_id, event_type, file_name, local_path, status, "
        "created_at) "
        "VALUES ('e1', 'f', 'CREATED', 'a', '/a', 'PENDING', 1), ('e2', 'f', 'MOVED', 'a', '/a', 'APPROVED', "
        "1), "
        "('e3', 'f', 'DELETED', 'a', '/a', 'FAILED', 1), ('e4', 'f', 'UPDATED', 'a', '/a', 'SYNCED', 1), "
        "('e5', 'f', 'UPDATED', 'a', '/a', 'REJECTED', 1)");
    auto counts = flush_sync_outbox(db());
    ASSERT_TRUE(counts.ok()) << counts.error();
    EXPECT_EQ(counts->pending_count, 1 + 2);
    EXPECT_EQ(counts->failed_count, 1 + 1);
    EXPECT_EQ(counts->sent_count, 1 + 1);
    // o1 and o5 are still pending, since the call only counts rows and sends nothing.
    EXPECT_EQ(count("SELECT COUNT(*) FROM local_sync_outbox WHERE status = 'PENDING'"),
              2);  // nothing changed
}

TEST_F(SyncCountsTest, MissingTables) {
    // These three tables may be absent, and each then adds zero to the counts.
    exec(
        "DROP TABLE local_activity_buffer; DROP TABLE local_widget_usage_rollups; DROP TABLE "
        "local_file_events");
    EXPECT_EQ(reply(flush_sync_outbox(db())).substr(0, 16), R"({"failedCount":0)");
    // The outbox itself is required: without it the call fails instead of reporting zeros.
    exec("DROP TABLE local_sync_outbox");
    EXPECT_EQ(reply(flush_sync_outbox(db())), "error: no such table: local_sync_outbox");
    // Taken only after the last flush_sync_outbox() call, because the lock is held to the end of
    // the test.
    auto lock = db().lock();
    EXPECT_EQ(*count_rows_in_statuses(**lock, "local_file_events", "status", {"PENDING"}), 0);
    // The helper forgives a missing table but not a missing column, so a misspelled column name
    // cannot pass as a count of zero.
    EXPECT_EQ(count_rows_in_statuses(**lock, "local_files", "no_column", {"PENDING"}).error(),
              "no such column: no_column");
}

}  // namespace
}  // namespace teroa::files
