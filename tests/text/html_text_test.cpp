/*
 * Checks how HTML is turned into plain text: script, style and noscript elements go first with
 * their content, then the remaining tags, then entities are decoded and white space is tidied.
 * Tables of small inputs pin the odd cases, and the decoding tests show that bytes are read as
 * UTF-8 unless a byte-order mark says otherwise. Element removal is also compared with a slow
 * reference on random input, because the real function scans forward once. The last test goes
 * through files and their failures.
 */
#include "text/html_text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "text_test_files.h"

namespace teroa::text {
namespace {

// Failures become a string too, so one table can hold both expected texts and expected errors.
std::string text_of(std::string_view html) {
    const auto result = extract_html_text_from_bytes(html);
    return result.ok() ? *result : "failure: " + result.error();
}

struct Case {
    std::string_view html;
    std::string_view text;
};

TEST(HtmlText, RemovesScriptsStylesAndTags) {
    // A tag ends at the first '>', even inside a quoted attribute, which leaves 2 and a quote
    // before the word link. A '<' that is never closed swallows the rest, so x < y gives x.
    // Entities are decoded once and by exact name, so neither the upper-case NBSP nor the numeric
    // form changes.
    const Case cases[] = {
        {"<p>Hello <b>world</b></p>", "Hello world"},
        {"<SCRIPT>alert(1)</Script>Text", "Text"},
        {"<script>x</script >Tail", "failure: EMPTY"},
        {"<noscript>Enable scripts</noscript>Body", "Body"},
        {"<style>p{color:red}</style><p>Styled</p>", "Styled"},
        {"<script src=a.js></script>one<script>two</script>three", "one three"},
        {"<scripts>x</scripts>y", "failure: EMPTY"},  // an opening by prefix, never closed
        {"a<script>1</script>b<style>2</style>c<noscript>3</noscript>d", "a b c d"},
        {"<script>var s = '<style>';</script>shown</style>", "shown"},
        {"a<br>b", "a b"},
        {"line one<br>\nline two", "line one\nline two"},
        {"x > y", "x y"},
        {"x < y", "x"},
        {"<a title=\"1>2\">link</a>", "2\" link"},
        {"Tom&nbsp;&amp;&nbsp;Jerry", "Tom & Jerry"},
        {"&NBSP;&#160;&lt;b&gt;", "&NBSP;&#160;<b>"},
        {"&amp;lt;", "&lt;"},
        {"<html><head><script>s()</script></head><body></body></html>", "failure: EMPTY"},
        {"", "failure: EMPTY"},
        {"<ul><li>- item</li></ul>", "item"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text_of(c.html), c.text) << c.html;
}

TEST(HtmlText, DecodesAsUtf8WithoutHonouringTheCharset) {
    // Neither byte is followed by a UTF-8 continuation byte, so each becomes its own replacement
    // character; the declared charset is not used.
    EXPECT_EQ(text_of("<meta charset=\"euc-kr\">\xC7\xD1"), "\uFFFD\uFFFD");
    EXPECT_EQ(text_of("<p>\xED\x95\x9C\xEA\xB8\x80</p>"), "\uD55C\uAE00");
    EXPECT_EQ(text_of(std::string("\xFF\xFE<\0p\0>\0A\0", 10)), "A");
}

TEST(HtmlText, EndsWithWhitespace) {
    EXPECT_FALSE(ends_with_whitespace(""));
    EXPECT_TRUE(ends_with_whitespace("a "));
    EXPECT_TRUE(ends_with_whitespace("a\n"));
    EXPECT_TRUE(ends_with_whitespace("a\u3000"));
    EXPECT_TRUE(ends_with_whitespace("\u00A0"));
    // U+200B has zero width but is not white space in Unicode, unlike U+3000 and U+00A0.
    EXPECT_FALSE(ends_with_whitespace("a\u200B"));
    EXPECT_FALSE(ends_with_whitespace("\uD55C"));
    EXPECT_FALSE(ends_with_whitespace(" a"));
}

// The removal as first described: a fresh lower-cased copy and a search from the start after
// every removal. The forward scan must give the same text.
std::string remove_element_by_rescanning(std::string text, const std::string& name) {
    // There is no closing '>' in the pattern, so tags with attributes match, and so do longer
    // names such as scripts.
    const std::string opening = "<" + name;
    const std::string closing = "</" + name + ">";
    while (true) {
        // ASCII folding replaces one byte by one byte, so positions found in the copy are valid in
        // the original text.
        std::string lower = text;
        for (char& c : lower) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        const auto open = lower.find(opening);
        if (open == std::string::npos) return text;
        const auto close = lower.find(closing, open);
        // An element that is never closed takes the rest of the text with it.
        if (close == std::string::npos) return text.substr(0, open);
        // The blank keeps neighbouring words apart. It also stops the two remaining halves from
        // joining into a new opening tag, and without it a single forward scan could miss a match
        // that this loop finds.
        text = text.substr(0, open) + " " + text.substr(close + closing.size());
    }
}

TEST(HtmlText, ForwardRemovalMatchesRescanningOnRandomInputs) {
    // The pieces include halves of tags, mixed case and near misses, so random joins build
    // complete, broken and nested tags.
    const std::string fragments[] = {
        "<script", "</script>", "<SCRIPT", "</Script>", "</script >", "<scripts", "<",     ">",    "</",
        "script",  "x",         " ",       "\uD55C",    "<style",     "</style>", "</scr", "ipt>", "<sc"};
    // The fixed seed repeats the same sequence on each run, so a failing input can be reproduced.
    std::mt19937 random(20261215);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(fragments) - 1);
    std::uniform_int_distribution<int> length(0, 40);
    for (int round = 0; round < 20000; ++round) {
        std::string input;
        for (int n = length(random); n > 0; --n)
            input += fragments[pick(random)];
        for (const std::string name : {"script", "style"}) {
            ASSERT_EQ(remove_html_element(input, name), remove_element_by_rescanning(input, name))
                << name << " in " << input;
        }
    }
}

TEST(HtmlText, RemovesThousandsOfScripts) {
    std::string page;
    for (int i = 0; i < 5000; ++i)
        page += "<p>w" + std::to_string(i) + "</p><script>s()</script>";
    const auto text = remove_html_element(page, "script");
    EXPECT_EQ(text.find("script"), std::string::npos);
    // w4999 is in the last paragraph, so finding it shows that the scan reached the end without
    // dropping text.
    EXPECT_NE(text.find("w4999"), std::string::npos);
}

TEST(HtmlText, FileChecks) {
    test::TempDir docs;
    const auto ok = extract_html_text(docs.write("page.html", "<h1>Title</h1>\n<p>Body</p>"));
    ASSERT_TRUE(ok.ok());
    EXPECT_EQ(*ok, "Title\nBody");
    const auto directory = docs.path() / "dir.htm";
    std::filesystem::create_directory(directory);
    EXPECT_EQ(extract_html_text(directory).error(), "MISSING");
    EXPECT_EQ(extract_html_text(docs.write("big.html", std::string(1'048'577, 'a'))).error(), "TOO_LARGE");
    // The file is read without trouble, but nothing remains once the tags are gone, which is
    // reported as a failure and not as an empty text.
    EXPECT_EQ(extract_html_text(docs.write("tags.html", "<br><hr>")).error(), "EMPTY");
}

}  // namespace
}  // namespace teroa::text
