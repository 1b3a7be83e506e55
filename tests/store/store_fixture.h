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
#include "support/db_test_helpers.h"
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

    // Column 0 of every row of a query on the shared connection.
    std::vector<std::string> column(const std::string& sql) { return teroa::testing::query_rows(db(), sql); }

    void exec(const std::string& sql) { teroa::testing::exec_sql(db(), sql); }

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
    static std::string reply(const Status& status) { return teroa::testing::reply_text(status); }

    TempDir dir_;
    std::filesystem::path db_path_;
    std::filesystem::path key_path_;
    std::int64_t now_ms_ = 1700000000123;  // 2023-11-14T22:13:20.123+00:00
    ScopedClock clock_;
    std::unique_ptr<LocalDbState> state_;
};

}  // namespace teroa::store::testing
