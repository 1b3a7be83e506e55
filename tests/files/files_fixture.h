#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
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

namespace teroa::files::testing {

namespace fs = std::filesystem;

// A database with the full schema, a folder tree to index beside it, and a clock the test sets.
class FilesTest : public ::testing::Test {
protected:
    FilesTest() : clock_([this] { return instant_from_unix_millis(now_ms_); }) {}

    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "teroa-files-XXXXXX").string();
        root_ = ::mkdtemp(pattern.data());
        docs_ = root_ / "docs";
        fs::create_directories(docs_);
        auto path = store::resolve_local_db_path(Result<fs::path>(root_ / "data"));
        ASSERT_TRUE(path.ok()) << path.error();
        auto connection = store::open_local_db_connection(*path);
        ASSERT_TRUE(connection.ok()) << connection.error();
        ASSERT_TRUE(store::run_schema(*connection).ok());
        state_ = std::make_unique<store::LocalDbState>(std::move(connection).value(), *path,
                                                       platform::DataProtection(root_ / "config/key"));
    }

    void TearDown() override {
        state_.reset();
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    store::LocalDbState& db() { return *state_; }

    fs::path write(const fs::path& path, std::string_view bytes) {
        fs::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    // Column 0 of every row: integers in decimal, NULL as "NULL".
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
    std::string value(const std::string& sql) {
        auto values = column(sql);
        return values.size() == 1 ? values[0] : "<" + std::to_string(values.size()) + " rows>";
    }
    std::int64_t count(const std::string& sql) { return std::stoll(value(sql)); }

    void exec(const std::string& sql) {
        auto lock = db().lock();
        ASSERT_TRUE(lock.ok());
        auto status = (*lock)->execute_batch(sql);
        ASSERT_TRUE(status.ok()) << status.error();
    }

    // Decodes a page's "input" as the command wrapper does.
    template <class T>
    static Result<T> decode_input(std::string_view input_json) {
        Result<json::Value> input = json::parse(input_json);
        if (!input.ok()) return fail("test input does not parse: " + input.error());
        json::Object args;
        args.emplace("input", std::move(input).value());
        return decode_command_input<T>(CommandArgs{json::Value(std::move(args))}, "command", "input");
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

    fs::path root_;
    fs::path docs_;
    std::int64_t now_ms_ = 1700000000123;  // 2023-11-14T22:13:20.123+00:00
    ScopedClock clock_;
    std::unique_ptr<store::LocalDbState> state_;
};

}  // namespace teroa::files::testing
