// The language the pages show reaches the web engine of the real shell: a date field draws its
// date in that language's order (Korean year, month, day), follows a change of the language made
// in the page without a reload, and the shell knows the language for its own texts. Screenshots go
// to build/screenshots.
#include "real_shell.h"

#if __has_include(<gtk/gtk.h>) && defined(TEROA_TEST_WEB_DIR)

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/page_language.h"
#include "support/pump_until.h"

namespace teroa::testing {
namespace {

const std::string main_label = "main";

// What the shell keeps of the language the pages show.
std::string shown_language(RealShell& shell) {
    auto kept = shell.app().states().get<platform::PageLanguage>();
    return kept ? kept->tag() : "";
}

// The date field of the new-room form, given a date, and its box on the screen: x, y, width, height.
std::vector<int> shown_date_field(RealShell& shell) {
    const std::string box = shell.wait_value(main_label, R"JS((() => {
  const field = document.querySelector('input[type="date"]');
  if (!field) return false;
  field.value = "2026-12-17";
  const r = field.getBoundingClientRect();
  return r.width > 0 && [Math.round(r.left), Math.round(r.top), Math.round(r.width), Math.round(r.height)].join(",");
})())JS");
    const std::vector<int> origin = shell.content_origin(main_label);
    int x = 0, y = 0, w = 0, h = 0;
    if (origin.size() != 2 || std::sscanf(box.c_str(), "%d,%d,%d,%d", &x, &y, &w, &h) != 4) return {};
    // Two frames drawn with the value.
    shell.wait_value(main_label,
                     "new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(true))))");
    return {origin[0] + x, origin[1] + y, w, h};
}

// The field's pixels cut out of a screenshot, as a file of their own.
std::string cut(const std::string& screenshot, const std::vector<int>& box, const std::string& name) {
    const std::string out = screenshot.substr(0, screenshot.rfind('/') + 1) + name;
    const std::string geometry = std::to_string(box[2]) + "x" + std::to_string(box[3]) + "+" +
                                 std::to_string(box[0]) + "+" + std::to_string(box[1]);
    return run_program({"convert", screenshot, "-crop", geometry, "+repage", out}) == 0 ? out : "";
}

TEST(PageLanguageX11, DateFieldsFollowTheLanguageThePagesShow) {
    Result<std::unique_ptr<RealShell>> started = RealShell::start({.locale = "ko"});
    ASSERT_TRUE(started.ok()) << started.error();
    RealShell& shell = **started;

    // The Korean pages made Korean the engine's language: the page's default locale says so.
    ASSERT_TRUE(shell.navigate_main("/app/project-rooms/new/"));
    EXPECT_EQ(shell.wait_value(main_label,
                               "document.documentElement.lang === 'ko' && navigator.language === 'ko' && "
                               "new Intl.DateTimeFormat().resolvedOptions().locale"),
              "ko");
    EXPECT_TRUE(pump_until([&] { return shown_language(shell) == "ko"; }));
    const std::vector<int> korean_box = shown_date_field(shell);
    ASSERT_EQ(korean_box.size(), 4u);
    const std::string korean_shot = shell.screenshot("date-field-ko.png");
    ASSERT_FALSE(korean_shot.empty());
    const std::string korean = cut(korean_shot, korean_box, "date-field-ko-crop.png");
    ASSERT_FALSE(korean.empty());

    // English chosen on the account tab, without a reload: the engine follows.
    ASSERT_TRUE(shell.navigate_main("/app/settings/#account"));
    ASSERT_FALSE(shell
                     .wait_value(main_label,
                                 "(() => { const select = document.querySelector('.settings-select'); if (!select "
                                 "|| select.disabled) return false; select.value = 'en'; select.dispatchEvent(new "
                                 "Event('change', { bubbles: true })); return true; })()")
                     .empty());
    EXPECT_EQ(shell.wait_value(main_label, "document.documentElement.lang === 'en' && navigator.language"), "en");
    EXPECT_TRUE(pump_until([&] { return shown_language(shell) == "en"; }));
    ASSERT_TRUE(shell.navigate_main("/app/project-rooms/new/"));
    const std::vector<int> english_box = shown_date_field(shell);
    ASSERT_EQ(english_box.size(), 4u);
    const std::string english_shot = shell.screenshot("date-field-en.png");
    ASSERT_FALSE(english_shot.empty());
    const std::string english = cut(english_shot, english_box, "date-field-en-crop.png");
    ASSERT_FALSE(english.empty());

    // The same date drawn in another order: the fields differ in size or pixels (compare exits 1).
    const bool resized = korean_box[2] != english_box[2] || korean_box[3] != english_box[3];
    EXPECT_TRUE(resized || run_program({"compare", "-metric", "AE", korean, english, "null:"}) == 1);
}

}  // namespace
}  // namespace teroa::testing

#endif
