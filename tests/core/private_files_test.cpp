/*
 * Checks that folders and files made or tightened by the private-files calls end with owner-only
 * modes, 0700 and 0600, whatever the process umask is. Each test runs once per umask in the list
 * at the end. The fixture gives it a fresh root folder and puts the old umask back afterwards.
 * Starting modes are set with fs::permissions, which the umask does not touch, so a test knows
 * exactly what it begins with.
 */
#include "core/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/file_modes.h"

namespace teroa {
namespace {

using teroa::testing::mode_of;

namespace fs = std::filesystem;

class PrivateFiles : public ::testing::TestWithParam<mode_t> {
protected:
    void SetUp() override {
        // mkdtemp overwrites the X's in place, so it needs a writable string that outlives the
        // call.
        std::string pattern = (fs::temp_directory_path() / "teroa-private-XXXXXX").string();
        root_ = ::mkdtemp(pattern.data());
        // mkdtemp makes the folder 0700. Widening it to 0755 lets a test see whether a parent was
        // wrongly tightened.
        fs::permissions(root_, fs::perms(0755));
        // The umask belongs to the whole process, and setting it returns the old one, which
        // TearDown needs.
        before_ = ::umask(GetParam());
    }
    void TearDown() override {
        ::umask(before_);
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    // The temporary stream closes at the end of its statement, so the text is on disk before the
    // mode is set. The mode then replaces whatever the umask left.
    void make_file(const fs::path& path, unsigned mode) {
        std::ofstream(path) << "text";
        fs::permissions(path, fs::perms(mode));
    }

    fs::path root_;
    mode_t before_ = 022;
};

TEST_P(PrivateFiles, NewFoldersAre0700AndAnExistingTargetIsTightenedButNotItsParents) {
    const fs::path deep = root_ / "a" / "b" / "c";
    ASSERT_TRUE(create_private_dirs(deep).ok());
    for (const fs::path& dir : {root_ / "a", root_ / "a" / "b", deep})
        EXPECT_EQ(mode_of(dir), 0700u) << dir;
    // The root existed before the call and is only a parent of the target, so it keeps its mode.
    EXPECT_EQ(mode_of(root_), 0755u);

    fs::permissions(deep, fs::perms(0755));
    ASSERT_TRUE(create_private_dirs(deep).ok());
    EXPECT_EQ(mode_of(deep), 0700u);

    // A file in the way is the system's error, as the folder creation reports it.
    make_file(root_ / "file", 0600);
    Status blocked = create_private_dirs(root_ / "file" / "sub");
    ASSERT_FALSE(blocked.ok());
    EXPECT_NE(blocked.error().find("(os error "), std::string::npos) << blocked.error();
}

TEST_P(PrivateFiles, OpenedFilesAre0600WhetherNewOrLeftOpenBefore) {
    const fs::path fresh = root_ / "fresh";
    Result<int> made = open_private_file(fresh, O_WRONLY | O_CREAT | O_TRUNC);
    ASSERT_TRUE(made.ok()) << made.error();
    ::close(*made);
    EXPECT_EQ(mode_of(fresh), 0600u);

    const fs::path old = root_ / "old";
    make_file(old, 0644);
    Result<int> reopened = open_private_file(old, O_WRONLY | O_TRUNC);
    ASSERT_TRUE(reopened.ok()) << reopened.error();
    ::close(*reopened);
    EXPECT_EQ(mode_of(old), 0600u);

    // O_CREAT makes the file but not its folder, so a missing parent gives ENOENT.
    Result<int> missing = open_private_file(root_ / "none" / "x", O_WRONLY | O_CREAT);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");

    make_file(old, 0644);
    ASSERT_TRUE(make_file_private(old).ok());
    EXPECT_EQ(mode_of(old), 0600u);
    // A file that does not exist is a success, not an error.
    EXPECT_TRUE(make_file_private(root_ / "absent").ok());
}

TEST_P(PrivateFiles, TighteningReachesEveryFolderAndFileButNoLinkedTarget) {
    const fs::path tree = root_ / "tree";
    fs::create_directories(tree / "backups" / "deeper");
    for (const fs::path& dir : {tree, tree / "backups", tree / "backups" / "deeper"})
        fs::permissions(dir, fs::perms(0755));
    // A folder the owner cannot even enter is opened up for the owner and closed to the rest.
    fs::create_directories(tree / "closed");
    // Written before the folder loses its owner bits, as 0055 would then keep an ordinary owner
    // out.
    make_file(tree / "closed" / "inside", 0644);
    fs::permissions(tree / "closed", fs::perms(0055));
    make_file(tree / "db", 0644);
    make_file(tree / "backups" / "one", 0666);
    make_file(tree / "backups" / "deeper" / "two", 0400);

    const fs::path elsewhere = root_ / "elsewhere";
    fs::create_directories(elsewhere);
    fs::permissions(elsewhere, fs::perms(0755));
    make_file(elsewhere / "theirs", 0644);
    // Following either link would change modes outside the tree; the targets must still be 0755
    // and 0644 afterwards.
    fs::create_symlink(elsewhere, tree / "linked-folder");
    fs::create_symlink(elsewhere / "theirs", tree / "linked-file");

    ASSERT_TRUE(tighten_private_tree(tree).ok());
    for (const fs::path& dir : {tree, tree / "backups", tree / "backups" / "deeper", tree / "closed"})
        EXPECT_EQ(mode_of(dir), 0700u) << dir;
    for (const fs::path& file : {tree / "db", tree / "backups" / "one", tree / "backups" / "deeper" / "two",
                                 tree / "closed" / "inside"})
        EXPECT_EQ(mode_of(file), 0600u) << file;
    EXPECT_EQ(mode_of(elsewhere), 0755u);
    EXPECT_EQ(mode_of(elsewhere / "theirs"), 0644u);

    EXPECT_TRUE(tighten_private_tree(root_ / "absent").ok());
}

// 022 is the usual one; 0 leaves every bit of the requested mode; 0777 clears every bit.
INSTANTIATE_TEST_SUITE_P(Umasks, PrivateFiles, ::testing::Values(mode_t{022}, mode_t{0}, mode_t{0777}));

}  // namespace
}  // namespace teroa
