/*
 * Gives the tracking tests an in-memory database, a clock they control, and short helpers for SQL,
 * command input and replies, plus a guard that switches the time zone. The clock is in place from
 * construction, while the store exists only after SetUp. A derived fixture that overrides SetUp
 * must therefore call this one before it uses db().
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/command_args.h"
#include "core/json.h"
#include "core/record.h"
#include "core/time.h"
#include "store/local_db.h"
#include "store/schema.h"
#include "support/db_test_helpers.h"

namespace teroa::tracking::testing {

// A store in memory with the full schema and a clock the test moves.
class TrackingTest : public ::testing::Test {
protected:
    // The lambda reads now_ms_ on each call, so assigning to that member moves the time at once.
    TrackingTest() : clock_([this] { return instant_from_unix_millis(now_ms_); }) {}

    void SetUp() override {
        auto connection = sqlite::Connection::open(":memory:");
        ASSERT_TRUE(connection.ok()) << connection.error();
        ASSERT_TRUE(store::run_schema(*connection).ok());
        state_ = std::make_unique<store::LocalDbState>(std::move(connection).value(), std::filesystem::path(),
                                                       platform::DataProtection("/nonexistent/key"));
    }

    store::LocalDbState& db() { return *state_; }

    // Every row of a query, its columns joined by "|".
    std::vector<std::string> rows(const std::string& sql) { return teroa::testing::query_rows(db(), sql); }

    void exec(const std::string& sql) { teroa::testing::exec_sql(db(), sql); }

    // Keeps the Result, for tests that check the text of a decoding failure; input() gives the
    // bare value.
    template <class T>
    static Result<T> decode_input(std::string_view input_json, std::string_view command = "command") {
        return teroa::testing::decode_page_input<T>(input_json, command);
    }
    template <class T>
    static T input(std::string_view input_json) {
        return teroa::testing::page_input<T>(input_json);
    }

    template <class T>
    static std::string reply(const Result<T>& result) {
        return teroa::testing::reply_text(result);
    }

    std::int64_t now_ms_ = 1700000000123;  // 2023-11-14T22:13:20.123+00:00
    ScopedClock clock_;
    std::unique_ptr<store::LocalDbState> state_;
};

// The local time zone for the life of the object.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) {
        // Copied before setenv, which may invalidate the pointer that getenv returned.
        if (const char* old = std::getenv("TZ")) previous_ = old;
        had_previous_ = std::getenv("TZ") != nullptr;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ScopedTimeZone() {
        // A variable that was unset is removed again, because an empty TZ does not mean the same
        // as none.
        if (had_previous_) {
            ::setenv("TZ", previous_.c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }
    // A copy would restore the zone a second time, possibly in the middle of another guard's life.
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::string previous_;
    bool had_previous_ = false;
};

}  // namespace teroa::tracking::testing
