#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/command_args.h"
#include "core/json.h"
#include "core/record.h"
#include "store/local_db.h"

// What the database-backed tests share: reading rows back, running SQL, decoding a page's input
// the way the command wrapper does, and writing a reply as the page receives it.
namespace teroa::testing {

// Every row of a query, its columns joined by "|": integers in decimal, NULL as "NULL", values
// that are not text as "<Class>".
inline std::vector<std::string> query_rows(store::LocalDbState& db, const std::string& sql) {
    std::vector<std::string> out;
    auto lock = db.lock();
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

inline void exec_sql(store::LocalDbState& db, const std::string& sql) {
    auto lock = db.lock();
    ASSERT_TRUE(lock.ok());
    auto status = (*lock)->execute_batch(sql);
    ASSERT_TRUE(status.ok()) << status.error();
}

template <class T>
Result<T> decode_page_input(std::string_view input_json, std::string_view command = "command") {
    Result<json::Value> input = json::parse(input_json);
    if (!input.ok()) return fail("test input does not parse: " + input.error());
    json::Object args;
    args.emplace("input", std::move(input).value());
    return decode_command_input<T>(CommandArgs{json::Value(std::move(args))}, command, "input");
}

template <class T>
T page_input(std::string_view input_json) {
    Result<T> decoded = decode_page_input<T>(input_json);
    EXPECT_TRUE(decoded.ok()) << decoded.error();
    return decoded.ok() ? std::move(decoded).value() : T{};
}

// The reply as the page receives it: the encoded value, "null" for none, or "error: " and the text.
template <class T>
std::string reply_text(const Result<T>& result) {
    if (!result.ok()) return "error: " + result.error();
    return record::encode(*result);
}
inline std::string reply_text(const Status& status) {
    return status.ok() ? "null" : "error: " + status.error();
}

}  // namespace teroa::testing
