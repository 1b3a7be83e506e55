#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "store/backups.h"
#include "store/restore.h"
#include "store_fixture.h"

namespace teroa::store::testing {

// A live database whose marker row reads "live", and a backup of it taken while the marker read
// "backup". restart() closes the shared connection, as the end of the process does.
class RestoreTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        exec("INSERT INTO local_widget_pref VALUES ('marker', 'm', 'backup', 1)");
        auto made = backup_local_sqlite(data_dir(), db());
        ASSERT_TRUE(made.ok()) << made.error();
        backup_ = *made;
        exec("UPDATE local_widget_pref SET value_json = 'live' WHERE cache_key = 'marker'");
    }

    Result<std::filesystem::path> data_dir() const { return db_path_.parent_path(); }
    std::filesystem::path folder() const { return db_path_.parent_path(); }
    std::filesystem::path request_path() const { return folder() / "teroa-local-restore-request.json"; }
    std::filesystem::path backup_file() const { return folder() / "backups" / backup_.file_name; }
    std::filesystem::path restore_copy() const { return db_path_.string() + ".restore-tmp"; }
    std::filesystem::path safety_copy(std::int64_t ms, const std::string& filtered_id) const {
        return folder() / "backups" /
               ("teroa-local-pre-restore-" + std::to_string(ms) + "-" + filtered_id + ".sqlite3");
    }

    Result<LocalSqliteRestoreResult> request(const std::string& backup_id) {
        return restore_local_sqlite_backup(data_dir(), db(), LocalBackupRestoreInput{backup_id});
    }
    void restart() { state_.reset(); }

    // The marker of a database file opened on its own, or a description of why it cannot be read.
    static std::string marker_of(const std::filesystem::path& file) {
        if (!std::filesystem::is_regular_file(file)) return "<no file>";
        auto connection = open_connection(file);
        if (!connection.ok()) return "<" + connection.error() + ">";
        auto check = connection->prepare("PRAGMA quick_check");
        if (!check.ok() || !*check->step() || *check->text(0) != "ok") return "<quick_check failed>";
        auto query =
            connection->prepare("SELECT value_json FROM local_widget_pref WHERE cache_key = 'marker'");
        if (!query.ok()) return "<" + query.error() + ">";
        auto row = query->step();
        if (!row.ok() || !*row) return "<no marker>";
        return *query->text(0);
    }

    static std::string bytes_of(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    LocalSqliteBackupRecord backup_;
};

}  // namespace teroa::store::testing
