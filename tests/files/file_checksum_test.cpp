/*
 * Checks a file's checksum: SHA-256 in hexadecimal over at most the first checksum_byte_limit
 * bytes, or the system's error text when the path cannot be read. Each test works in a directory
 * of its own and compares digests with known values or with those of files that differ in a chosen
 * byte.
 */
#include "files/file_checksum.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <string>

namespace teroa::files {
namespace {

namespace fs = std::filesystem;

class FileChecksumTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name keep test processes that run side by side out of each other's
        // directory; leftovers under the same name are cleared first.
        dir_ = fs::temp_directory_path() / ("teroa-checksum-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string write(const std::string& name, const std::string& bytes) {
        const fs::path path = dir_ / name;
        // The stream is a temporary, closed at the end of this statement, so the bytes are in the
        // file before its path is returned for reading.
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }

    fs::path dir_;
};

constexpr const char* sha256_of_nothing = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
constexpr const char* sha256_of_abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

TEST_F(FileChecksumTest, KnownDigests) {
    EXPECT_EQ(file_checksum(write("empty", "")).value(), sha256_of_nothing);
    EXPECT_EQ(file_checksum(write("abc.txt", "abc")).value(), sha256_of_abc);
}

TEST_F(FileChecksumTest, OnlyTheFirstMebibyteCounts) {
    const std::string mebibyte(checksum_byte_limit, 'x');
    const std::string whole = file_checksum(write("exact", mebibyte)).value();
    // Thirty-two bytes of digest, written as two hexadecimal digits each.
    EXPECT_EQ(whole.size(), 64u);
    EXPECT_NE(whole, file_checksum(write("short", mebibyte.substr(1))).value());
    // Bytes past the first MiB change nothing, whatever they are.
    EXPECT_EQ(whole, file_checksum(write("plus-one", mebibyte + "y")).value());
    EXPECT_EQ(whole, file_checksum(write("plus-more", mebibyte + std::string(50'000, 'z'))).value());
    // A change inside the first MiB, at its very last byte, does count.
    std::string last_changed = mebibyte;
    last_changed.back() = 'y';
    EXPECT_NE(whole, file_checksum(write("last-changed", last_changed)).value());
}

TEST_F(FileChecksumTest, OddSizesAcrossReadPieces) {
    // 8,192-byte pieces: a size that is not a multiple of the piece must still hash every byte.
    std::string bytes;
    // 24,593 bytes: three full pieces and a tail of 17. The byte flipped below lies in that tail,
    // so dropping a short final read would give equal digests.
    for (int i = 0; i < 8192 * 3 + 17; ++i)
        bytes.push_back(static_cast<char>(i * 31));
    const std::string full = file_checksum(write("odd", bytes)).value();
    bytes.back() ^= 1;
    EXPECT_NE(full, file_checksum(write("odd2", bytes)).value());
}

TEST_F(FileChecksumTest, FailsWithTheSystemTextForWhatIsNotAReadableFile) {
    struct Case {
        std::string name;
        std::string path;
        std::string expected;
    };
    fs::create_directory(dir_ / "folder");
    // The link's target is not created, so opening through the link fails just as a missing file
    // does.
    fs::create_symlink(dir_ / "nowhere", dir_ / "dangling");
    const Case cases[] = {
        {"missing", (dir_ / "absent.txt").string(), "No such file or directory (os error 2)"},
        {"directory", (dir_ / "folder").string(), "Is a directory (os error 21)"},
        {"dangling link", (dir_ / "dangling").string(), "No such file or directory (os error 2)"},
    };
    for (const Case& c : cases) {
        const Result<std::string> result = file_checksum(c.path);
        ASSERT_FALSE(result.ok()) << c.name;
        EXPECT_EQ(result.error(), c.expected) << c.name;
    }
}

TEST_F(FileChecksumTest, FifoFailsAtOnceInsteadOfBlocking) {
    const fs::path fifo = dir_ / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Without a writer a blocking open would hang this test forever.
    const Result<std::string> result = file_checksum(fifo.string());
    ASSERT_FALSE(result.ok());
    // The path exists, so the error is EINVAL for the wrong kind of file rather than ENOENT.
    EXPECT_EQ(result.error(), "Invalid argument (os error 22)");
}

TEST_F(FileChecksumTest, FollowsLinksToRegularFiles) {
    const std::string target = write("target", "abc");
    fs::create_symlink(target, dir_ / "link");
    // The digest is that of the target's bytes; neither the link nor the file's name enters it.
    EXPECT_EQ(file_checksum((dir_ / "link").string()).value(), sha256_of_abc);
}

}  // namespace
}  // namespace teroa::files
