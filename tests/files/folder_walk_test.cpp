#include "files/folder_walk.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "files_fixture.h"

namespace teroa::files {
namespace {

using ::testing::UnorderedElementsAre;
namespace fs = std::filesystem;

TEST(IgnoreRule, Names) {
    struct Case {
        const char* name;
        bool ignored;
    };
    const Case cases[] = {
        {"", false},
        {".", true},
        {"..", true},
        {".hidden.txt", true},
        {".git", true},
        {"node_modules", true},
        {"node_modules2", false},
        {"Node_Modules", false},
        {"~$", true},
        {"~$report.docx", true},
        {"~", false},
        {"~x", false},
        {"draft.tmp", true},
        {".tmp", true},
        {"tmp", false},
        {"b.TMP", false},
        {"draft.temp", true},
        {"build.tmp", true},
        {"x.sb-1234", true},
        {".sb-", true},
        {"a.sb-", true},
        {"a.sb", false},
        {"a.txt", false},
        {"보고서.hwpx", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_ignored_name(c.name), c.ignored) << "'" << c.name << "'";
}

TEST(IgnoreRule, Paths) {
    struct Case {
        const char* path;
        bool ignored;
    };
    const Case cases[] = {
        {"/home/ana/docs/a.txt", false},
        {"/home/ana/.config/notes/a.txt", true},
        {"/home/ana/docs/../a.txt", true},
        {"/home/ana/./docs/a.txt", false},  // an inner "." is no component
        {"/home//ana/docs/a.txt", false},   // nor is an empty one
        {"./docs/a.txt", true},             // a leading "." of a relative path is
        {"docs/a.txt", false},
        {"/srv/node_modules/lib/x.js", true},
        {"/srv/work/~$lock.docx", true},
        {"/srv/work/a.txt/", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_ignored_path(c.path), c.ignored) << c.path;
}

class FolderWalkTest : public testing::FilesTest {
protected:
    std::vector<std::string> names_of(const std::vector<fs::path>& files) {
        std::vector<std::string> names;
        for (const fs::path& file : files)
            names.push_back(fs::relative(file, docs_).string());
        return names;
    }
    std::vector<std::string> walk_names(const fs::path& folder) {
        std::vector<fs::path> files;
        const Status status = walk_managed_folder(folder, files);
        EXPECT_TRUE(status.ok()) << status.error();
        return names_of(files);
    }
};

TEST_F(FolderWalkTest, ListsOnlyNamesTheRuleKeeps) {
    for (const char* name : {"a.txt", ".hidden.txt", "~$report.docx", "draft.tmp", "draft.temp", "x.sb-1234",
                             "node_modules/lib.js", "b.TMP", "~$", "~", "build.tmp/in.txt", ".git/config",
                             "node_modules2/kept.js"})
        write(docs_ / name, "x");
    EXPECT_THAT(walk_names(docs_), UnorderedElementsAre("a.txt", "b.TMP", "~", "node_modules2/kept.js"));
}

TEST_F(FolderWalkTest, RegularFilesOnly) {
    write(docs_ / "plain.txt", "x");
    fs::create_directories(root_ / "outside");
    write(root_ / "outside/far.txt", "x");
    fs::create_directory_symlink(root_ / "outside", docs_ / "linked-dir");
    fs::create_symlink(docs_ / "plain.txt", docs_ / "linked-file.txt");
    fs::create_symlink(docs_ / "gone.txt", docs_ / "dangling.txt");
    ASSERT_EQ(::mkfifo((docs_ / "pipe.txt").c_str(), 0600), 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socket_path = (docs_ / "s.sock").string();
    ASSERT_LT(socket_path.size(), sizeof(address.sun_path));
    std::copy(socket_path.begin(), socket_path.end(), address.sun_path);
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    EXPECT_THAT(walk_names(docs_), UnorderedElementsAre("plain.txt"));
    ::close(sock);
}

TEST_F(FolderWalkTest, NestedFoldersDepthFirst) {
    for (const char* name : {"one/a.txt", "one/deeper/b.txt", "one/deeper/c.txt", "two/d.txt", "e.txt"})
        write(docs_ / name, "x");
    const std::vector<std::string> names = walk_names(docs_);
    EXPECT_THAT(names, UnorderedElementsAre("one/a.txt", "one/deeper/b.txt", "one/deeper/c.txt", "two/d.txt",
                                            "e.txt"));
    // Every file of a subdirectory comes together, before the entries after it.
    for (const std::string prefix : {"one/", "one/deeper/", "two/"}) {
        std::vector<std::size_t> at;
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i].starts_with(prefix)) at.push_back(i);
        ASSERT_FALSE(at.empty());
        EXPECT_EQ(at.back() - at.front() + 1, at.size()) << prefix;
    }
}

TEST_F(FolderWalkTest, FolderBelowAnIgnoredNameYieldsNothing) {
    write(docs_ / ".archive/docs/a.txt", "x");
    write(docs_ / "~$own/a.txt", "x");
    EXPECT_TRUE(walk_names(docs_ / ".archive/docs").empty());
    EXPECT_TRUE(walk_names(docs_ / "~$own").empty());
    EXPECT_TRUE(walk_names(docs_).empty());  // neither directory is entered from above
}

TEST_F(FolderWalkTest, Failures) {
    EXPECT_TRUE(walk_names(docs_).empty());  // empty folder: success
    write(docs_ / "file.txt", "x");
    std::vector<fs::path> files;
    EXPECT_EQ(walk_managed_folder(docs_ / "file.txt", files).error(), "Not a directory (os error 20)");
    EXPECT_EQ(walk_managed_folder(docs_ / "missing", files).error(),
              "No such file or directory (os error 2)");
    EXPECT_TRUE(files.empty());
}

}  // namespace
}  // namespace teroa::files
