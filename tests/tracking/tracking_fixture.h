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

namespace teroa::tracking::testing {

// A store in memory with the full schema and a clock the test moves.
class TrackingTest : public ::testing::Test {
protected:
    TrackingTest() : clock_([this] { return instant_from_unix_millis(now_ms_); }) {}

    void SetUp() override {
        auto connection = sqlite::Connection::open(":memory:");
        ASSERT_TRUE(connection.ok()) << connection.error();
        ASSERT_TRUE(store::run_schema(*connection).ok());
        state_ = std::make_unique<store::LocalDbState>(std::move(connection).value(), std::filesystem::path(),
                                                       platform::DataProtection("/nonexistent/key"));
    }

    store::LocalDbState& db() { return *state_; }

    // Every row of a query, its columns joined by "|": integers in decimal, NULL as "NULL".
    std::vector<std::string> rows(const std::string& sql) {
        std::vector<std::string> out;
        auto lock = db().lock();
        EXPECT_TRUE(lock.ok());
        if (!lock.ok()) return out;
        auto query = (*lock)->prepare(sql);
        EXPECT_TRUE(query.ok()) << query.error();
        if (!query.ok()) return out;
        while (*query->step()) {
            std::string line;
            for (int i = 0; i < query->column_count(); ++i) {
                if (i > 0) line += "|";
                const std::string type = query->column_type_name(i);
                if (type == "Integer") {
                    line += std::to_string(*query->integer(i));
                } else if (type == "Null") {
                    line += "NULL";
                } else {
                    auto text = query->text(i);
                    line += text.ok() ? *text : "<" + type + ">";
                }
            }
            out.push_back(line);
        }
        return out;
    }

    void exec(const std::string& sql) {
        auto lock = db().lock();
        ASSERT_TRUE(lock.ok());
        auto status = (*lock)->execute_batch(sql);
        ASSERT_TRUE(status.ok()) << status.error();
    }

    // Decodes a page's "input" the way the command wrapper does.
    template <class T>
    static Result<T> decode_input(std::string_view input_json, std::string_view command = "command") {
        Result<json::Value> input = json::parse(input_json);
        if (!input.ok()) return fail("test input does not parse: " + input.error());
        json::Object args;
        args.emplace("input", std::move(input).value());
        return decode_command_input<T>(CommandArgs{json::Value(std::move(args))}, command, "input");
    }
    template <class T>
    static T input(std::string_view input_json) {
        Result<T> decoded = decode_input<T>(input_json);
        EXPECT_TRUE(decoded.ok()) << decoded.error();
        return decoded.ok() ? std::move(decoded).value() : T{};
    }

    // The reply as the page receives it: the encoded value, or "error: " and the text.
    template <class T>
    static std::string reply(const Result<T>& result) {
        if (!result.ok()) return "error: " + result.error();
        return record::encode(*result);
    }

    std::int64_t now_ms_ = 1700000000123;  // 2023-11-14T22:13:20.123+00:00
    ScopedClock clock_;
    std::unique_ptr<store::LocalDbState> state_;
};

// The local time zone for the life of the object.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) previous_ = old;
        had_previous_ = std::getenv("TZ") != nullptr;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ScopedTimeZone() {
        if (had_previous_) {
            ::setenv("TZ", previous_.c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::string previous_;
    bool had_previous_ = false;
};

}  // namespace teroa::tracking::testing
