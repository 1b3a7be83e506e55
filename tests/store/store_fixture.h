#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/command_args.h"
#include "core/json.h"
#include "core/record.h"
#include "core/time.h"
#include "store/local_db.h"
#include "store/schema.h"
#include "temp_dir.h"

namespace teroa::store::testing {

// A fresh database with the full schema in a temporary data folder, a key file in a config folder
// beside it, and a clock the test sets.
class StoreTest : public ::testing::Test {
protected:
    StoreTest() : clock_([this] { return instant_from_unix_millis(now_ms_); }) {}

    void SetUp() override {
        db_path_ = dir_ / "data/org.teroa.desktop/teroa-local.sqlite3";
        key_path_ = dir_ / "config/org.teroa.desktop/teroa-data-protection.key";
        auto path = resolve_local_db_path(Result<std::filesystem::path>(db_path_.parent_path()));
        ASSERT_TRUE(path.ok()) << path.error();
        auto connection = open_local_db_connection(*path);
        ASSERT_TRUE(connection.ok()) << connection.error();
        ASSERT_TRUE(run_schema(*connection).ok());
        state_ = std::make_unique<LocalDbState>(std::move(connection).value(), *path,
                                                platform::DataProtection(key_path_));
    }

    LocalDbState& db() { return *state_; }

    // Another store on its own database file, with the schema, for tests that need a second one.
    std::unique_ptr<LocalDbState> make_state(const std::filesystem::path& db_path) {
        auto path = resolve_local_db_path(Result<std::filesystem::path>(db_path.parent_path()));
        EXPECT_TRUE(path.ok()) << path.error();
        auto connection = open_local_db_connection(db_path);
        EXPECT_TRUE(connection.ok()) << connection.error();
        if (!connection.ok()) return nullptr;
        EXPECT_TRUE(run_schema(*connection).ok());
        return std::make_unique<LocalDbState>(std::move(connection).value(), db_path,
                                              platform::DataProtection(key_path_));
    }

    // Column 0 of every row of a query on the shared connection: integers in decimal, NULL as
    // "NULL", other values of the wrong class as "<Class>".
    std::vector<std::string> column(const std::string& sql) {
        std::vector<std::string> out;
        auto lock = db().lock();
        EXPECT_TRUE(lock.ok());
        if (!lock.ok()) return out;
        auto query = (*lock)->prepare(sql);
        EXPECT_TRUE(query.ok()) << query.error();
        if (!query.ok()) return out;
        while (*query->step()) {
            const std::string type = query->column_type_name(0);
            if (type == "Integer") {
                out.push_back(std::to_string(*query->integer(0)));
            } else if (type == "Null") {
                out.push_back("NULL");
            } else {
                auto text = query->text(0);
                out.push_back(text.ok() ? *text : "<" + type + ">");
            }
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
    static std::string reply(const Status& status) {
        return status.ok() ? "null" : "error: " + status.error();
    }

    TempDir dir_;
    std::filesystem::path db_path_;
    std::filesystem::path key_path_;
    std::int64_t now_ms_ = 1700000000123;  // 2023-11-14T22:13:20.123+00:00
    ScopedClock clock_;
    std::unique_ptr<LocalDbState> state_;
};

}  // namespace teroa::store::testing
