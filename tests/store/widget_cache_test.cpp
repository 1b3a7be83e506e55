/*
 * Covers two stores that keep JSON as text: the widget summary cache and the widget preferences.
 * Each fixture wraps store and read so that a value, a missing row ("null") and an error can be
 * compared as plain strings. In both stores the lock is taken before the input is checked, and
 * refused input leaves no row behind. They differ in their keys: a summary goes under one optional
 * key, a preference under a key and a kind, both required.
 */
#include <gtest/gtest.h>

#include "store/widget_pref.h"
#include "store/widget_summary_cache.h"
#include "store_fixture.h"

namespace teroa::store {
namespace {

using testing::StoreTest;

// Depth 2 gives "[[]]". The text is well-formed JSON at any depth, so only the parser's nesting
// limit can refuse it: 127 levels pass below and 128 do not.
std::string nested_arrays(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

class SummaryCacheTest : public StoreTest {
protected:
    std::string store(const std::optional<std::string>& key, const std::string& summary) {
        return reply(store_widget_summary_cache(db(), WidgetSummaryCacheStoreInput{key, summary}));
    }
    std::string read(std::string_view input_json) {
        // An empty string stands for a call with no input at all, which JSON text could not
        // express here.
        if (input_json.empty()) return reply(read_widget_summary_cache(db(), std::nullopt));
        return reply(read_widget_summary_cache(db(), input<WidgetSummaryCacheReadInput>(input_json)));
    }
};

// A missing or blank key means the shared row "summary". Other keys are trimmed at the ends only,
// so "a b" keeps its inner space.
TEST_F(SummaryCacheTest, RowIdRule) {
    struct Case {
        std::optional<std::string> key;
        const char* id;
    };
    const Case cases[] = {{std::nullopt, "summary"},
                          {"", "summary"},
                          {" \t\n", "summary"},
                          {"team-a", "summary:team-a"},
                          {"  team-a ", "summary:team-a"},
                          {"a b", "summary:a b"}};
    for (const auto& c : cases)
        EXPECT_EQ(widget_summary_row_id(c.key), c.id);
}

// The checks run in the order parse, object, context, bubbles, and the first fault is the one
// reported: `{}` lacks both members but names context. A null context counts as missing, and so
// does a bubbles member that is an object.
TEST_F(SummaryCacheTest, OutlineChecksInOrder) {
    struct Case {
        const char* summary;
        const char* error;
    };
    const Case cases[] = {
        {"", "error: widget summary json parse failed: EOF while parsing a value at line 1 column 0"},
        {"[]", "error: widget summary must be a JSON object"},
        {R"({"context":null,"bubbles":[]})", "error: widget summary missing context"},
        {R"({})", "error: widget summary missing context"},
        {R"({"context":{},"bubbles":{}})", "error: widget summary missing bubbles"},
        {R"({"context":{}})", "error: widget summary missing bubbles"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(store(std::nullopt, c.summary), c.error) << c.summary;
    EXPECT_EQ(column("SELECT count(*) FROM local_widget_display_cache"), std::vector<std::string>{"0"});
}

TEST_F(SummaryCacheTest, StoresTheTextExactlyAndReadsByKey) {
    // The outer spaces, the newline and the extra member would be lost or changed if the summary
    // were parsed and written again, so they show that the text is kept as given.
    const std::string summary = " {\"context\": {}, \"bubbles\": [], \"more\": 1}\n";
    const std::string expected =
        record::encode(WidgetSummaryCacheRecord{"2023-11-14T22:13:20.123+00:00", summary});
    // Storing replies with the same record that a later read returns.
    EXPECT_EQ(store(std::string("  team-a "), summary), expected);
    EXPECT_EQ(read(R"({"cacheKey":"team-a"})"), expected);
    EXPECT_EQ(read(R"(["team-a"])"), expected);
    // Only "team-a" has been stored so far, and a read without a key does not fall back to it.
    EXPECT_EQ(read(""), "null");
    EXPECT_EQ(read(R"({"cacheKey":"never"})"), "null");

    // No key and a blank key share the row "summary", so the second store replaces the first in
    // both text and time. With "team-a" that makes the two rows counted below.
    store(std::nullopt, R"({"context":{},"bubbles":[1]})");
    now_ms_ = 1700000000999;
    store(std::string(" "), R"({"context":{},"bubbles":[2]})");
    EXPECT_EQ(read(""), record::encode(WidgetSummaryCacheRecord{unix_millis_to_rfc3339(now_ms_),
                                                                R"({"context":{},"bubbles":[2]})"}));
    EXPECT_EQ(read(R"({"cacheKey":null})"), read(""));
    EXPECT_EQ(column("SELECT count(*) FROM local_widget_display_cache"), std::vector<std::string>{"2"});
}

TEST_F(SummaryCacheTest, PoisonedLockAndDecodingTexts) {
    db().poison_for_test();
    // The text is not JSON either, so getting the lock error shows that the lock comes before the
    // parse.
    EXPECT_EQ(store(std::nullopt, "not json"), "error: db lock failed");
    EXPECT_EQ(read(""), "error: db lock failed");
    // The array form needs an element for each field, even the optional key. Decoding does not
    // touch the database, so the poisoned lock plays no part.
    EXPECT_EQ(decode_input<WidgetSummaryCacheStoreInput>(R"(["k"])").error(),
              "invalid args `input` for command `command`: invalid length 1, expected struct "
              "WidgetSummaryCacheStoreInput with 2 elements");
}

class WidgetPrefTest : public StoreTest {
protected:
    std::string store(std::string_view input_json) {
        return reply(store_widget_pref(db(), input<WidgetPrefStoreInput>(input_json)));
    }
    // Builds the input directly, without the JSON decoding of the other overload, so awkward
    // values need no second layer of escaping.
    std::string store(const std::string& key, const std::string& kind, const std::string& value) {
        return reply(store_widget_pref(db(), WidgetPrefStoreInput{key, kind, value}));
    }
    std::string read(const std::string& key, const std::string& kind) {
        return reply(read_widget_pref(db(), WidgetPrefReadInput{key, kind}));
    }
};

TEST_F(WidgetPrefTest, InputChecksInOrder) {
    struct Case {
        std::string key, kind, value;
        std::string error;  // the reply, or its beginning for JSON faults
    };
    // The first case has both names blank and reports `cacheKey`, which fixes the order of the
    // checks. "1 2" and "null x" start with a complete value, so what is refused is the text after
    // it.
    const Case cases[] = {
        {" \t\n", " ", "1", "error: cacheKey is required to store a widget pref"},
        {"k", "  ", "1", "error: kind is required to store a widget pref"},
        {"k", "t", "", "error: valueJson must be valid JSON: EOF while parsing a value at line 1 column 0"},
        {"k", "t", "{\"a\":1", "error: valueJson must be valid JSON: "},
        {"k", "t", "1 2", "error: valueJson must be valid JSON: "},
        {"k", "t", "null x", "error: valueJson must be valid JSON: "},
        {"k", "t", nested_arrays(128), "error: valueJson must be valid JSON: recursion limit exceeded"},
    };
    for (const auto& c : cases) {
        const std::string got = store(c.key, c.kind, c.value);
        // Searching backwards from position 0 can match only at the start, so a result of 0 means
        // that the reply begins with the expected text.
        EXPECT_EQ(got.rfind(c.error, 0), 0u) << got;
    }
    EXPECT_EQ(column("SELECT count(*) FROM local_widget_pref"), std::vector<std::string>{"0"});
}

TEST_F(WidgetPrefTest, AnyJsonValueRoundTripsAsText) {
    for (const std::string& value : std::vector<std::string>{
             "42", "\"text\"", "null", " \n{\"mode\": \"pomodoro\"} \r\n", nested_arrays(127)}) {
        // The "null" here is the reply of a successful store, not the stored value. Each round
        // uses the same key and kind, which is why one row is left at the end.
        EXPECT_EQ(store("personal", "timer_mode", value), "null") << value;
        EXPECT_EQ(read("personal", "timer_mode"), record::encode(WidgetPrefRecord{value}));
    }
    // The value travels as a JSON string inside the record and is not embedded as JSON: the 14
    // characters end with its opening quote.
    EXPECT_EQ(read("personal", "timer_mode").substr(0, 14), "{\"valueJson\":\"");
    EXPECT_EQ(column("SELECT count(*) FROM local_widget_pref"), std::vector<std::string>{"1"});
}

TEST_F(WidgetPrefTest, StoreTrimsTheKeysAndReadTakesThemAsGiven) {
    EXPECT_EQ(store(R"({"cacheKey":" room-1 ","kind":" timer_mode\t","valueJson":"1"})"), "null");
    EXPECT_EQ(read("room-1", "timer_mode"), R"({"valueJson":"1"})");
    // The spelling used for storing finds nothing here, because the row was written under the
    // trimmed key and reads do not trim.
    EXPECT_EQ(read(" room-1 ", "timer_mode"), "null");
    EXPECT_EQ(read("never", "stored"), "null");
    now_ms_ = 1800000000000;
    // Names the same row as the first store did after trimming, so value and time are replaced and
    // no second row appears.
    store(R"(["room-1","timer_mode","2"])");
    EXPECT_EQ(column("SELECT value_json || '@' || updated_at FROM local_widget_pref"),
              std::vector<std::string>{"2@1800000000000"});
}

TEST_F(WidgetPrefTest, PoisonedLockComesFirst) {
    db().poison_for_test();
    // Blank names would fail the `cacheKey` check, so the lock error proves that the lock is tried
    // first.
    EXPECT_EQ(store("", "", ""), "error: db lock failed");
    EXPECT_EQ(read("k", "t"), "error: db lock failed");
}

}  // namespace
}  // namespace teroa::store
