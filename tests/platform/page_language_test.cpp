#include "platform/page_language.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace teroa::platform {
namespace {

struct TagCase {
    std::string tag;
    std::string valid;    // what page_language_tag gives
    std::string primary;  // what primary_language gives
};

// Only a plain language tag reaches the web engine: anything a page could put in its root's lang
// attribute beside one (a list, a weight, markup, spaces, an overlong text) is refused whole.
TEST(PageLanguage, TakesPlainLanguageTagsOnly) {
    const std::vector<TagCase> cases = {
        {"ko", "ko", "ko"},
        {"en", "en", "en"},
        {"ja-JP", "ja-JP", "ja"},
        {"KO-kr", "KO-kr", "ko"},
        {"zh-Hant-TW", "zh-Hant-TW", "zh"},
        {"fil", "fil", "fil"},
        {"de-1996", "de-1996", "de"},
        {"", "", ""},
        {"k", "", ""},
        {"kore", "", ""},
        {"ko_KR", "", ""},
        {"ko-", "", ""},
        {"-ko", "", ""},
        {"ko--KR", "", ""},
        {"ko-abcdefghi", "", ""},
        {"ko,en", "", ""},
        {"ko;q=0.9", "", ""},
        {"ko KR", "", ""},
        {"1a", "", ""},
        {"<b>", "", ""},
        {"en-" + std::string(40, 'a'), "", ""},
        // 35 characters at most.
        {"en-aaaaaaaa-bbbbbbbb-cccccccc-ddddd", "en-aaaaaaaa-bbbbbbbb-cccccccc-ddddd", "en"},
        {"en-aaaaaaaa-bbbbbbbb-cccccccc-dddddd", "", ""},
    };
    for (const TagCase& c : cases) {
        EXPECT_EQ(page_language_tag(c.tag), c.valid) << "\"" << c.tag << "\"";
        EXPECT_EQ(primary_language(c.tag), c.primary) << "\"" << c.tag << "\"";
    }
}

}  // namespace
}  // namespace teroa::platform
