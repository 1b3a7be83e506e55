/*
 * Gives the file tests a real SQLite database and a real folder tree, both under one temporary
 * directory per test. SetUp makes the directory, opens the database and runs the schema before it
 * hands the connection to state_. Tests then put files in docs_ with write, change the database
 * with exec and read it back as text with column, value and count. A derived class that overrides
 * SetUp must call this one first, since db() needs state_.
 */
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
#include "files/file_index.h"
#include "store/local_db.h"
#include "store/schema.h"
#include "support/db_test_helpers.h"

namespace teroa::files::testing {

namespace fs = std::filesystem;

// A database with the full schema, a folder tree to index beside it, and a clock the test sets.
class FilesTest : public ::testing::Test {
protected:
    // Reads now_ms_ whenever it is called, so a test changes the time by assigning to that field.
    // The member order matters: now_ms_ has its value before clock_ is built.
    FilesTest() : clock_([this] { return instant_from_unix_millis(now_ms_); }) {}

    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "teroa-files-XXXXXX").string();
        // mkdtemp writes the unique name over the XXXXXX in place, which is why pattern is a
        // mutable string.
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
        // The database state goes first, so that it has let go of its files before the directory
        // is deleted.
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

    // Column 0 of every row.
    std::vector<std::string> column(const std::string& sql) { return teroa::testing::query_rows(db(), sql); }
    std::string value(const std::string& sql) {
        auto values = column(sql);
        // Any other number of rows gives a text that names it, which then shows in the failed
        // comparison; count hands that text to std::stoll, which throws.
        return values.size() == 1 ? values[0] : "<" + std::to_string(values.size()) + " rows>";
    }
    std::int64_t count(const std::string& sql) { return std::stoll(value(sql)); }

    void exec(const std::string& sql) { teroa::testing::exec_sql(db(), sql); }

    // A file row of folder "f" at /docs/<id>.txt with its full-text row, written on `db` as it is.
    static void add_indexed_file(sqlite::Connection& db, const std::string& id, std::int64_t updated,
                                 const std::string& content) {
        // No file is written: id a gives just the database rows for /docs/a.txt.
        const std::string path = "/docs/" + id + ".txt";
        ASSERT_TRUE(db.execute("INSERT INTO local_files (id, local_folder_id, file_name, local_path, "
                               "sync_status, updated_at) VALUES (?1, 'f', ?2, ?3, 'LOCAL_ONLY', ?4)",
                               id, id + ".txt", path, updated)
                        .ok());
        ASSERT_TRUE(write_fts_row(db, id, id + ".txt", path, content).ok());
    }

    template <class T>
    static Result<T> decode_input(std::string_view input_json) {
        return teroa::testing::decode_page_input<T>(input_json);
    }
    template <class T>
    static T input(std::string_view input_json) {
        return teroa::testing::page_input<T>(input_json);
    }

    template <class T>
    static std::string reply(const Result<T>& result) {
        return teroa::testing::reply_text(result);
    }

    fs::path root_;
    fs::path docs_;
    std::int64_t now_ms_ = 1700000000123;  // 2023-11-14T22:13:20.123+00:00
    ScopedClock clock_;
    std::unique_ptr<store::LocalDbState> state_;
};

}  // namespace teroa::files::testing
