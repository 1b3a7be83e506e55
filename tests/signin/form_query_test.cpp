/*
 * Checks the reader and the writer of form-encoded query text against tables of exact inputs and
 * outputs. Decoding, lookup by key and encoding are tested apart, and one round trip at the end
 * ties the writer to the reader. The functions take plain strings, so no fixture or shared state
 * is needed.
 */
#include "signin/form_query.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace teroa::signin {
namespace {

TEST(DecodeFormComponent, DecodesEscapesAndKeepsMalformedPercentSigns) {
    struct Case {
        std::string encoded;
        std::string decoded;
    };
    // A percent sign starts an escape only with two hex digits after it; otherwise it stays and
    // reading goes on at the next byte, so "%%41" gives "%A".
    const Case cases[] = {
        {"%41", "A"},
        {"%4", "%4"},
        {"%zz", "%zz"},
        {"%%41", "%A"},
        {"%2B", "+"},
        {"+", " "},
        {"%+F", "% F"},
        {"%C3%A9", "\xC3\xA9"},
        {"%C3", "\xEF\xBF\xBD"},
        {"%\xC3\xA9", "%\xC3\xA9"},
        {"a%2", "a%2"},
        {"%", "%"},
        {"", ""},
        {"%e2%82%ac", "\xE2\x82\xAC"},
        {"\xFF", "\xEF\xBF\xBD"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decode_form_component(c.encoded), c.decoded) << c.encoded;
}

TEST(FindQueryParam, FirstDecodedKeyWins) {
    struct Case {
        std::string query;
        std::string name;
        std::optional<std::string> value;
    };
    // An empty value differs from nullopt: "code" without an equals sign is found with "", while
    // an absent key gives nullopt.
    const Case cases[] = {
        {"code=abc&state=xyz", "state", "xyz"},
        {"code=abc&state=xyz", "missing", std::nullopt},
        {"code", "code", ""},
        {"code=a=b=c", "code", "a=b=c"},
        {"code=first&code=second", "code", "first"},
        {"redirect%5Furi=x", "redirect_uri", "x"},
        {"a+b=c+d", "a b", "c d"},
        {"&&code=1", "", ""},
        {"", "", ""},
        {"", "code", std::nullopt},
        {"x=1&code=%20", "code", " "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(find_query_param(c.query, c.name), c.value) << c.query << " / " << c.name;
}

TEST(FormUrlencode, WritesTheWhatwgFormSerialisation) {
    EXPECT_EQ(form_urlencode("http://127.0.0.1:3791/auth/callback"),
              "http%3A%2F%2F127.0.0.1%3A3791%2Fauth%2Fcallback");
    EXPECT_EQ(form_urlencode("a b*-._~+&="), "a+b*-._%7E%2B%26%3D");
    EXPECT_EQ(form_urlencode("\xC3\xA9"), "%C3%A9");
    EXPECT_EQ(form_urlencode(""), "");
    // What the writer produces, the reader gives back.
    const std::string text = "state with spaces & symbols = \xEA\xB0\x80 %41";
    EXPECT_EQ(decode_form_component(form_urlencode(text)), text);
}

}  // namespace
}  // namespace teroa::signin
