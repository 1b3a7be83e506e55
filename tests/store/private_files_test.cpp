#include <sys/stat.h>

#include <gtest/gtest.h>

#include <sstream>

#include <filesystem>
#include <string>
#include <vector>

#include "restore_fixture.h"
#include "store/startup.h"

#include "support/file_modes.h"

namespace teroa::store {
namespace {

using teroa::testing::mode_of;
using teroa::testing::UmaskScope;

namespace fs = std::filesystem;

// Under each permissive umask the folders are made 0700 and the files 0600 from the first write.
class PrivateStoreFiles : public testing::RestoreTest, public ::testing::WithParamInterface<mode_t> {
protected:
    PrivateStoreFiles() : umask_(GetParam()) {}
    UmaskScope umask_;
};

TEST_P(PrivateStoreFiles, DatabaseLogsBackupsRequestsAndKeyAreTheUsersAlone) {
    // The fixture made the folders, the database and a backup under this umask.
    const std::vector<fs::path> folders = {folder(), folder() / "backups"};
    for (const fs::path& dir : folders)
        EXPECT_EQ(mode_of(dir), 0700u) << dir;
    exec("INSERT INTO local_widget_pref VALUES ('more', 'm', 'x', 2)");
    ASSERT_TRUE(fs::exists(db_path_.string() + "-wal"));
    for (const fs::path& file : {db_path_, fs::path(db_path_.string() + "-wal"),
                                 fs::path(db_path_.string() + "-shm"), backup_file()})
        EXPECT_EQ(mode_of(file), 0600u) << file;

    // A session write makes the key file and its folder.
    Result<std::string> sealed = db().protection().protect("secret");
    ASSERT_TRUE(sealed.ok()) << sealed.error();
    EXPECT_EQ(mode_of(key_path_), 0600u);
    EXPECT_EQ(mode_of(key_path_.parent_path()), 0700u);

    ASSERT_TRUE(request(backup_.backup_id).ok());
    EXPECT_EQ(mode_of(request_path()), 0600u);
    restart();
    std::ostringstream errors;
    auto started = start_local_store(db_path_, platform::DataProtection(key_path_), {}, errors);
    ASSERT_TRUE(started.ok()) << started.error();
    {
        auto connection = (*started)->lock();
        ASSERT_TRUE(connection.ok());
        ASSERT_TRUE(
            (*connection)->execute_batch("INSERT INTO local_widget_pref VALUES ('after', 'm', 'y', 3)").ok());
    }
    // The restored database, its new log, the backup and the safety copy taken before the restore.
    ASSERT_TRUE(fs::exists(db_path_.string() + "-wal"));
    int safety_copies = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder())) {
        EXPECT_EQ(mode_of(entry.path()), entry.is_directory() ? 0700u : 0600u) << entry.path();
        if (entry.path().filename().string().rfind("teroa-local-pre-restore-", 0) == 0) ++safety_copies;
    }
    EXPECT_GE(safety_copies, 1);
}

INSTANTIATE_TEST_SUITE_P(Umasks, PrivateStoreFiles, ::testing::Values(mode_t{022}, mode_t{0}));

}  // namespace
}  // namespace teroa::store
