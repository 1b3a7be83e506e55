/*
 * Exercises DataProtection on a key file inside a temporary folder made anew for each test.
 * Protecting creates the key when there is none, while unprotecting only reads it. Many checks
 * build a new instance from the path, so the key file is all that the instances share. Failures
 * come back as results, and their error texts are searched for a telling phrase.
 */
#include "platform/os/data_protection.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace teroa::platform {
namespace {

namespace fs = std::filesystem;

class DataProtectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so it needs a string of its own
        // that it may change.
        std::string pattern = (fs::temp_directory_path() / "teroa-protect-XXXXXX").string();
        root_ = ::mkdtemp(pattern.data());
        // The folders above the key are not created here, so the first protect has to make them
        // along with the file.
        key_ = root_ / "config" / "teroa" / std::string(data_protection_key_file_name);
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path root_;
    fs::path key_;
};

TEST_F(DataProtectionTest, RoundTripCreatesAPrivateKeyOnFirstProtect) {
    DataProtection protection(key_);
    ASSERT_FALSE(fs::exists(key_));
    const std::string plain = R"({"accessToken":"secret-token"})";
    auto sealed = protection.protect(plain);
    ASSERT_TRUE(sealed.ok()) << sealed.error();
    EXPECT_EQ(sealed->find("secret-token"), std::string::npos);

    struct stat info {};
    ASSERT_EQ(::stat(key_.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, 32);
    // Nothing of the temporary file is left beside the key.
    EXPECT_EQ(std::distance(fs::directory_iterator(key_.parent_path()), fs::directory_iterator()), 1);

    // A second instance, as after a restart, reads the same key.
    auto opened = DataProtection(key_).unprotect(*sealed);
    ASSERT_TRUE(opened.ok()) << opened.error();
    EXPECT_EQ(*opened, plain);
}

TEST_F(DataProtectionTest, EachProtectUsesAFreshNonceAndEmptyTextRoundTrips) {
    DataProtection protection(key_);
    auto a = protection.protect("same");
    auto b = protection.protect("same");
    // Both texts are sealed under one key, so only the nonce can make the results differ.
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_NE(*a, *b);
    auto empty = protection.protect("");
    ASSERT_TRUE(empty.ok());
    auto back = protection.unprotect(*empty);
    // Success has to be read from ok(), since an empty text is a valid result.
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(*back, "");
}

TEST_F(DataProtectionTest, UnprotectWithoutAKeyFailsAndCreatesNone) {
    DataProtection protection(key_);
    auto sealed = protection.protect("text");
    ASSERT_TRUE(sealed.ok());
    // Without its key the sealed text is lost. A newly made key could not open it, so unprotect
    // has to report the loss and leave the path empty.
    fs::remove(key_);
    auto opened = protection.unprotect(*sealed);
    ASSERT_FALSE(opened.ok());
    EXPECT_NE(opened.error().find("is missing"), std::string::npos) << opened.error();
    EXPECT_FALSE(fs::exists(key_));
}

TEST_F(DataProtectionTest, AnotherKeyOrAlteredBytesAreRefused) {
    auto sealed = DataProtection(key_).protect("text");
    ASSERT_TRUE(sealed.ok());

    // Protecting once at this path creates a second key. Without that step unprotect would fail
    // because the key is missing, not because it is the wrong one.
    const fs::path other_key = root_ / "other" / "key";
    ASSERT_TRUE(DataProtection(other_key).protect("x").ok());
    auto foreign = DataProtection(other_key).unprotect(*sealed);
    ASSERT_FALSE(foreign.ok());
    EXPECT_NE(foreign.error().find("does not open with this user's key"), std::string::npos)
        << foreign.error();

    std::string altered = *sealed;
    // Flipping one bit in the middle keeps the length, so the refusal has to come from the
    // content.
    altered[altered.size() / 2] ^= 0x01;
    EXPECT_FALSE(DataProtection(key_).unprotect(altered).ok());
    EXPECT_FALSE(DataProtection(key_).unprotect("short").ok());
    EXPECT_FALSE(DataProtection(key_).unprotect(std::string(40, '\x02')).ok());
}

TEST_F(DataProtectionTest, DamagedOrUnusableKeyFileFailsWithItsPath) {
    fs::create_directories(key_.parent_path());
    // Nine bytes, where a key file made by protect has 32. The call fails instead of sealing under
    // a replacement key. The unnamed stream closes at the end of the statement, so the bytes are
    // in the file before protect reads it.
    std::ofstream(key_) << "too short";
    auto damaged = DataProtection(key_).protect("text");
    ASSERT_FALSE(damaged.ok());
    EXPECT_NE(damaged.error().find("is damaged"), std::string::npos) << damaged.error();

    fs::remove(key_);
    fs::create_directory(key_);  // a folder where the key file belongs
    auto folder = DataProtection(key_).protect("text");
    ASSERT_FALSE(folder.ok());
    EXPECT_NE(folder.error().find(key_.string()), std::string::npos) << folder.error();
}

TEST_F(DataProtectionTest, ConcurrentFirstProtectsShareOneKey) {
    // Each thread has its own instance and may find no key yet. If two of them sealed under
    // different keys, only one key would remain in the file, and the other thread's text could not
    // be opened below.
    constexpr int writers = 8;
    std::vector<std::string> sealed(writers);
    std::vector<std::thread> threads;
    for (int i = 0; i < writers; ++i) {
        threads.emplace_back([&, i] {
            auto result = DataProtection(key_).protect("value " + std::to_string(i));
            // Each thread writes only its own element of a vector that is already full size, so no
            // lock is needed. A failure leaves the element empty, which the main thread checks
            // after the join.
            if (result.ok()) sealed[i] = *result;
        });
    }
    for (auto& t : threads)
        t.join();
    for (int i = 0; i < writers; ++i) {
        ASSERT_FALSE(sealed[i].empty()) << i;
        auto opened = DataProtection(key_).unprotect(sealed[i]);
        ASSERT_TRUE(opened.ok()) << i << ": " << opened.error();
        EXPECT_EQ(*opened, "value " + std::to_string(i));
    }
}

}  // namespace
}  // namespace teroa::platform
