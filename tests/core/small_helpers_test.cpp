/*
 * Tests four independent helpers: id making with a replaceable source, system error texts, strict
 * base64, and a value behind a lock that refuses further use once a holder has failed.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <regex>
#include <set>
#include <stdexcept>
#include <thread>

#include "core/base64.h"
#include "core/guarded.h"
#include "core/ids.h"
#include "core/io_error.h"

namespace teroa {
namespace {

TEST(Ids, UuidV4Form) {
    // The form fixes the version digit at 4 and the variant digit at 8, 9, a or b.
    const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string id = new_uuid_v4();
        EXPECT_TRUE(std::regex_match(id, form)) << id;
        seen.insert(id);
    }
    // The set drops repeats, so a size of 200 means that all ids differed.
    EXPECT_EQ(seen.size(), 200u);
    // While this object lives, ids come from its function and are returned unchanged.
    ScopedIdSource fixed([] { return std::string("fixed-id"); });
    EXPECT_EQ(new_uuid_v4(), "fixed-id");
}

TEST(IoError, OsErrorText) {
    EXPECT_EQ(io_error_text(ENOENT), "No such file or directory (os error 2)");
    EXPECT_EQ(io_error_text(std::error_code(EISDIR, std::generic_category())),
              "Is a directory (os error 21)");
}

TEST(Base64, RoundTripAndRejects) {
    struct Case {
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {std::string("\xFF\x00\x10", 3), "/wAQ"}};
    for (const Case& c : cases) {
        EXPECT_EQ(base64::encode(c.bytes), c.text);
        EXPECT_EQ(base64::decode(c.text), c.bytes);
    }
    // Padding must be exact and unused bits zero: "Zh==" fails because h leaves a set bit behind
    // the single byte, where the g of "Zg==" leaves none.
    for (const char* bad : {"Zg=", "Zg", "Z===", "Zh==", "Zm9v!A==", "=Zm9"})
        EXPECT_EQ(base64::decode(bad), std::nullopt) << bad;
}

TEST(Guarded, PoisonedLockGivesTheFixedText) {
    Guarded<int> state("db lock failed", 1);
    {
        Result<Guarded<int>::Lock> lock = state.lock();
        ASSERT_TRUE(lock.ok());
        **lock = 2;
    }
    {
        Result<Guarded<int>::Lock> lock = state.lock();
        ASSERT_TRUE(lock.ok());
        EXPECT_EQ(**lock, 2);
    }
    state.poison_for_test();
    Result<Guarded<int>::Lock> again = state.lock();
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error(), "db lock failed");
}

// The lock is local to the try block, so unwinding destroys it while the exception is in flight,
// and that poisons the state.
TEST(Guarded, HolderLeavingByExceptionPoisons) {
    Guarded<int> state("widget state lock failed", 0);
    try {
        Result<Guarded<int>::Lock> lock = state.lock();
        ASSERT_TRUE(lock.ok());
        throw std::runtime_error("boom");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(state.lock().error(), "widget state lock failed");
}

// Four threads add 10000 each. Without mutual exclusion some increments would be lost and the sum
// would fall short of 40000.
TEST(Guarded, SerialisesHolders) {
    Guarded<int> counter("counter lock failed", 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                auto lock = counter.lock();
                ++**lock;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(**counter.lock(), 40000);
}

}  // namespace
}  // namespace teroa
