/*
 * Checks what indexing a single file does to the database: the outcome that index_file_state
 * reports, and what it leaves in local_files, the full-text table and the event table.
 * FileIndexTest takes a real file through facts_of to index, or through vanish once it is deleted,
 * and reads the tables back with SQL. FullTextRowsTest works one level lower, on delete_fts_row,
 * write_fts_row and the side index that must follow them. Expected times come from the fixture's
 * now_ms_, so a test moves it forward before a step whose writes it wants to tell apart.
 */
#include "files/file_index.h"

#include <gtest/gtest.h>

#include "files/file_checksum.h"
#include "files/index_common.h"
#include "files_fixture.h"
#include "store/search_grams.h"
#include "support/zip_writer.h"

namespace teroa::files {
namespace {

namespace fs = std::filesystem;

class FileIndexTest : public testing::FilesTest {
protected:
    void SetUp() override {
        FilesTest::SetUp();
        exec(
            "INSERT INTO managed_folders (id, name, path, status, sync_enabled, created_at, updated_at) "
            "VALUES ('folder-1', 'docs', '" +
            docs_.string() + "', 'ACTIVE', 1, 1, 1)");
    }

    // Reads the disk at the time of the call, so the file must exist, and facts taken before a
    // later write describe the old content.
    FileFacts facts_of(const fs::path& path) {
        auto metadata = read_file_metadata(path);
        EXPECT_TRUE(metadata.ok());
        return FileFacts{path_text(path), file_name_text(path), metadata->size, metadata->modified_at,
                         file_checksum(path).value()};
    }

    Result<IndexOutcome> index(const fs::path& path) { return index(path, facts_of(path)); }
    // Taking the facts apart from the path lets a test pass a size or time that disagrees with the
    // disk. The facts hold no text, so the full-text content has to come from the file itself.
    Result<IndexOutcome> index(const fs::path& path, const FileFacts& facts) {
        auto lock = db().lock();
        return index_file_state(**lock, "folder-1", facts, path, now_ms_);
    }
    // Needs only the name and path, so it works after the file is gone or for one that was never
    // indexed; the result counts the deletions recorded.
    Result<int> vanish(const fs::path& path) {
        auto lock = db().lock();
        return record_vanished_file(**lock, "folder-1", file_name_text(path), path_text(path), now_ms_);
    }
    std::string events() {
        std::string out;
        // In SQLite, || with a NULL operand gives NULL, so a missing hash or size is spelled out
        // to keep the rest of the line. A new file of 3 bytes with hash h reads as
        // CREATED:PENDING:h:3;
        for (const auto& e :
             column("SELECT event_type || ':' || status || ':' || COALESCE(hash, 'NULL') || ':' || "
                    "COALESCE(size_bytes, 'NULL') FROM local_file_events ORDER BY rowid"))
            out += e + ";";
        return out;
    }
};

TEST_F(FileIndexTest, NewFileGetsRowFullTextRowAndCreatedEvent) {
    const fs::path file = write(docs_ / "note.txt", "hello index");
    const std::string checksum = file_checksum(file).value();
    ASSERT_EQ(*index(file), IndexOutcome::created);
    EXPECT_EQ(
        value("SELECT sync_status || ':' || COALESCE(resource_id, 'NULL') || ':' || size_bytes || ':' || "
              "checksum || ':' || updated_at FROM local_files"),
        "LOCAL_ONLY:NULL:11:" + checksum + ":1700000000123");
    EXPECT_EQ(value("SELECT content FROM local_file_fts"), "hello index");
    EXPECT_EQ(value("SELECT local_path FROM local_file_fts"), file.string());
    EXPECT_EQ(events(), "CREATED:PENDING:" + checksum + ":11;");
    EXPECT_EQ(
        value(
            "SELECT reason IS NULL AND local_file_id = (SELECT id FROM local_files) FROM local_file_events"),
        "1");
}

TEST_F(FileIndexTest, UnchangedFileWritesNothing) {
    const fs::path file = write(docs_ / "note.txt", "same");
    ASSERT_EQ(*index(file), IndexOutcome::created);
    now_ms_ += 5000;
    FileFacts touched = facts_of(file);
    touched.modified_at = *touched.modified_at + 60000;  // only the time moved
    // The size is false as well: 4 bytes are stored and 999 reported, yet the equal checksum makes
    // the file unchanged, and neither false value reaches the row.
    touched.size = 999;
    EXPECT_EQ(*index(file, touched), IndexOutcome::unchanged);
    EXPECT_EQ(value("SELECT updated_at || ':' || size_bytes FROM local_files"), "1700000000123:4");
    EXPECT_EQ(count("SELECT COUNT(*) FROM local_file_events"), 1);
}

TEST_F(FileIndexTest, ChangedContentUpdatesAndReturnsSyncedFileToLocalOnly) {
    const fs::path file = write(docs_ / "note.txt", "first");
    ASSERT_EQ(*index(file), IndexOutcome::created);
    exec("UPDATE local_files SET sync_status = 'SYNCED', resource_id = 'res-1'");
    write(file, "second version");
    now_ms_ += 1000;
    EXPECT_EQ(*index(file), IndexOutcome::updated);
    EXPECT_EQ(value("SELECT sync_status || ':' || resource_id || ':' || size_bytes || ':' || updated_at "
                    "FROM local_files"),
              "LOCAL_ONLY:res-1:14:1700000001123");
    EXPECT_EQ(column("SELECT content FROM local_file_fts"), std::vector<std::string>{"second version"});
    EXPECT_EQ(column("SELECT event_type FROM local_file_events ORDER BY rowid"),
              (std::vector<std::string>{"CREATED", "UPDATED"}));
}

TEST_F(FileIndexTest, RowWithoutChecksum) {
    const fs::path file = write(docs_ / "note.txt", "abc");
    const FileFacts facts = facts_of(file);
    struct Case {
        const char* name;
        // Both stored values are pasted unquoted into the INSERT, so the text NULL becomes an SQL
        // NULL and digits become a number.
        std::string stored_size;
        std::string stored_modified;
        std::optional<std::int64_t> file_modified;
        IndexOutcome outcome;
    };
    const std::string size = std::to_string(facts.size);
    const std::string modified = std::to_string(*facts.modified_at);
    // Without a stored checksum, size and time decide. Both must match, and two absent times count
    // as a match; then only the checksum is refreshed. A stored size of 77 against the real 3, or
    // a value known on one side only, counts as a change.
    const Case cases[] = {
        {"same size and time", size, modified, facts.modified_at, IndexOutcome::checksum_refreshed},
        {"other size", "77", modified, facts.modified_at, IndexOutcome::updated},
        {"size unknown", "NULL", modified, facts.modified_at, IndexOutcome::updated},
        {"both times absent", size, "NULL", std::nullopt, IndexOutcome::checksum_refreshed},
        {"stored time absent, file time present", size, "NULL", facts.modified_at, IndexOutcome::updated},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exec("DELETE FROM local_files; DELETE FROM local_file_events; DELETE FROM local_file_fts;");
        exec(
            "INSERT INTO local_files (id, local_folder_id, file_name, local_path, size_bytes, checksum, "
            "sync_status, "
            "modified_at, updated_at) VALUES ('f1', 'folder-1', 'note.txt', '" +
            file.string() + "', " + c.stored_size + ", NULL, 'SYNCED', " + c.stored_modified + ", 5)");
        FileFacts now_facts = facts;
        now_facts.modified_at = c.file_modified;
        ASSERT_EQ(*index(file, now_facts), c.outcome);
        EXPECT_EQ(value("SELECT checksum FROM local_files"), facts.checksum);
        EXPECT_EQ(value("SELECT updated_at FROM local_files"), "1700000000123");
        // A refresh sets checksum and updated_at but records no event and leaves SYNCED alone,
        // whereas an update adds one event and returns the row to LOCAL_ONLY.
        const bool refreshed = c.outcome == IndexOutcome::checksum_refreshed;
        EXPECT_EQ(count("SELECT COUNT(*) FROM local_file_events"), refreshed ? 0 : 1);
        EXPECT_EQ(value("SELECT sync_status FROM local_files"), refreshed ? "SYNCED" : "LOCAL_ONLY");
    }
}

TEST_F(FileIndexTest, UnreadableKindsStillGetAnEmptyFullTextRow) {
    const fs::path unsupported = write(docs_ / "photo.jpg", "\xFF\xD8 not text");
    const fs::path too_large = write(docs_ / "big.txt", std::string(1'048'577, 'a'));
    const fs::path broken = write(docs_ / "broken.docx", "not a zip");
    for (const fs::path& file : {unsupported, too_large, broken})
        ASSERT_EQ(*index(file), IndexOutcome::created);
    EXPECT_EQ(column("SELECT file_name || '=' || content FROM local_file_fts ORDER BY file_name"),
              (std::vector<std::string>{"big.txt=", "broken.docx=", "photo.jpg="}));
}

TEST_F(FileIndexTest, VanishedFileIsRecordedOnce) {
    const fs::path file = write(docs_ / "note.txt", "abc");
    ASSERT_EQ(*index(file), IndexOutcome::created);
    const std::string checksum = file_checksum(file).value();
    // A new row is LOCAL_ONLY already, so it is set to SYNCED first; otherwise the change made by
    // the deletion could not be seen.
    exec("UPDATE local_files SET sync_status = 'SYNCED'");
    fs::remove(file);
    now_ms_ += 1000;
    EXPECT_EQ(*vanish(file), 1);
    EXPECT_EQ(*vanish(file), 0);
    // The file is gone by now, so the checksum and the size of 3 in the DELETED event must come
    // from the stored row.
    EXPECT_EQ(events(), "CREATED:PENDING:" + checksum + ":3;DELETED:PENDING:" + checksum + ":3;");
    EXPECT_EQ(count("SELECT COUNT(*) FROM local_file_fts"), 0);
    EXPECT_EQ(value("SELECT sync_status || ':' || updated_at FROM local_files"), "LOCAL_ONLY:1700000001123");
    // A deletion that the service took closes the event; a new vanish report may record again.
    exec("UPDATE local_file_events SET status = 'SYNCED' WHERE event_type = 'DELETED'");
    EXPECT_EQ(*vanish(file), 1);
    EXPECT_EQ(*vanish(docs_ / "never-indexed.txt"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM local_file_events"), 3);
}

TEST_F(FileIndexTest, DeletionOfRowWithoutChecksumOrSize) {
    exec(
        "INSERT INTO local_files (id, local_folder_id, file_name, local_path, size_bytes, checksum, "
        "modified_at, "
        "updated_at) VALUES ('f1', 'folder-1', 'old.txt', '/gone/old.txt', NULL, NULL, NULL, 5)");
    {
        auto lock = db().lock();
        EXPECT_EQ(*record_vanished_file(**lock, "folder-1", "old.txt", "/gone/old.txt", now_ms_), 1);
    }
    // The missing hash stays NULL, but the missing size is recorded as 0: events() would print
    // NULL for a NULL size.
    EXPECT_EQ(events(), "DELETED:PENDING:NULL:0;");
}

TEST_F(FileIndexTest, LookupsAreByteExact) {
    const fs::path file = write(docs_ / "Note.txt", "abc");
    ASSERT_EQ(*index(file), IndexOutcome::created);
    EXPECT_EQ(*vanish(docs_ / "note.txt"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM local_file_events"), 1);
}

// Rows written by hand, so that one file id can hold several full-text rows.
class FullTextRowsTest : public testing::FilesTest {
protected:
    // The file id doubles as name and path. The side index must get the rowid of the full-text
    // row, so last_insert_rowid is read before anything else is inserted on this connection.
    void add_row(const std::string& file_id, const std::string& content) {
        auto lock = db().lock();
        sqlite::Connection& c = **lock;
        ASSERT_TRUE(c.execute("INSERT INTO local_file_fts (local_file_id, file_name, content, local_path) "
                              "VALUES (?1, ?1, ?2, ?1)",
                              file_id, content)
                        .ok());
        ASSERT_TRUE(store::add_search_grams(c, c.last_insert_rowid(), file_id, file_id, content).ok());
    }
    std::string rows() {
        std::string out;
        for (const auto& r : column("SELECT local_file_id || '=' || content FROM local_file_fts ORDER BY "
                                    "local_file_id, content"))
            out += r + ";";
        return out;
    }
    // The side index names exactly the full-text rows, by rowid and file id.
    void expect_side_index_in_step() {
        // Each side becomes one text such as 1:a,2:b in rowid order, so a missing, extra or
        // mismatched entry makes them differ.
        EXPECT_EQ(value("SELECT group_concat(rowid || ':' || local_file_id, ',') FROM "
                        "(SELECT rowid, local_file_id FROM local_file_fts ORDER BY rowid)"),
                  value("SELECT group_concat(fts_rowid || ':' || local_file_id, ',') FROM "
                        "(SELECT fts_rowid, local_file_id FROM local_file_search_keys ORDER BY fts_rowid)"));
        EXPECT_EQ(count("SELECT COUNT(*) FROM local_file_search_grams"),
                  count("SELECT COUNT(*) FROM local_file_search_keys"));
    }
};

TEST_F(FullTextRowsTest, DeleteAndRewriteTouchOnlyTheFilesOwnRows) {
    // Both functions must leave the same rows whether or not the side index exists, so the whole
    // sequence runs in each state, starting from empty tables.
    for (const bool side_index : {true, false}) {
        SCOPED_TRACE(side_index ? "with the side index" : "without the side index");
        exec("DELETE FROM local_file_fts");
        exec("DROP TABLE IF EXISTS local_file_search_keys; DROP TABLE IF EXISTS local_file_search_grams;");
        if (side_index) {
            auto lock = db().lock();
            ASSERT_TRUE(store::ensure_search_grams(**lock).ok());
        }
        // File a gets three rows, spread between those of b and c, so a delete that stopped at the
        // first row or took a range of rowids would fail.
        add_row("a", "one");
        add_row("b", "keep");
        add_row("a", "two");
        add_row("a", "three");
        add_row("c", "other");
        {
            auto lock = db().lock();
            ASSERT_TRUE(delete_fts_row(**lock, "a").ok());
            ASSERT_TRUE(delete_fts_row(**lock, "missing").ok());
        }
        EXPECT_EQ(rows(), "b=keep;c=other;");
        // Gives b a second row, so the write below must replace both keep and second with the
        // single row new.
        add_row("b", "second");
        {
            auto lock = db().lock();
            ASSERT_TRUE(write_fts_row(**lock, "b", "b", "b", "new").ok());
            ASSERT_TRUE(write_fts_row(**lock, "d", "d", "d", "fresh").ok());
        }
        EXPECT_EQ(rows(), "b=new;c=other;d=fresh;");
        if (side_index) expect_side_index_in_step();
    }
}

// A side-index key left behind for a rowid that a row written by hand took again must not
// delete that other file's row.
TEST_F(FullTextRowsTest, StaleSideIndexKeyDeletesNoOtherFilesRow) {
    add_row("a", "one");
    // Clears the full-text table only, so the side-index key of a stays and still names the old
    // rowid.
    exec("DELETE FROM local_file_fts");
    exec(
        "INSERT INTO local_file_fts (rowid, local_file_id, file_name, content, local_path) "
        "SELECT fts_rowid, 'c', 'c', 'by hand', 'c' FROM local_file_search_keys");
    {
        auto lock = db().lock();
        // The key of a leads to a rowid that now belongs to c, so the rowid alone is not enough to
        // pick the row to delete. The stale key itself must still go.
        ASSERT_TRUE(delete_fts_row(**lock, "a").ok());
    }
    EXPECT_EQ(rows(), "c=by hand;");
    EXPECT_EQ(count("SELECT COUNT(*) FROM local_file_search_keys WHERE local_file_id = 'a'"), 0);
}

}  // namespace
}  // namespace teroa::files
