// The chat page's people panel in the real shell against the fake service, in Korean and in
// English: someone is found by handle and asked to be a friend, a group of two friends is made
// and left again. Screenshots of the panel are kept for a look.
#include "real_shell.h"

#if __has_include(<gtk/gtk.h>) && defined(TEROA_TEST_WEB_DIR)

#include <gtest/gtest.h>

#include <string>

namespace teroa::testing {
namespace {

// The page's own controls are pressed from the page: the real pointer's clicks on the main
// window are taken by the widget windows that start with the signed-in shell.
std::string press(const std::string& selector) { return "document.querySelector(" + selector + ")?.click()"; }
std::string fill(const std::string& selector, const std::string& value) {
    return "(() => { const field = document.querySelector(" + selector + "); field.value = '" + value +
           "'; field.dispatchEvent(new Event('input', { bubbles: true })); })()";
}
bool found(RealShell& shell, const std::string& condition) {
    return !shell.wait_value("main", condition).empty();
}

class ChatPeopleInRealShell : public ::testing::TestWithParam<const char*> {};

TEST_P(ChatPeopleInRealShell, FindsSomeoneMakesAGroupAndLeavesIt) {
    const std::string locale = GetParam();
    ASSERT_TRUE(shared_fake_service().reset().ok());
    Result<std::unique_ptr<RealShell>> started = RealShell::start({.locale = locale});
    ASSERT_TRUE(started.ok()) << started.error();
    RealShell& shell = **started;

    ASSERT_TRUE(shell.navigate_main("/app/chat/?mode=direct&friends=1"));
    ASSERT_TRUE(shell.wait_selector("main", ".chat-people .chat-page-friend"));

    shell.run("main", fill("'.chat-people .chat-page-search input'", "@yuki"));
    shell.run("main", press("'.chat-people .chat-page-search button'"));
    ASSERT_TRUE(found(shell, "document.querySelector('.chat-people-found')?.textContent.includes('@yuki')"));
    shell.run("main", press("'.chat-people-found button'"));
    ASSERT_TRUE(found(shell, "document.querySelector('.chat-people-found button')?.disabled === true"));
    const std::string asked = shell.service().request_log();
    EXPECT_NE(asked.find("\"query\":\"?teroaId=yuki\""), std::string::npos);
    EXPECT_NE(asked.find("\"body\":{\"teroaId\":\"yuki\"}"), std::string::npos);

    shell.run(
        "main",
        "document.querySelectorAll('.chat-page-friend input[type=checkbox]').forEach((box) => box.click())");
    shell.run("main", fill("'.chat-people-group input'", "Launch crew"));
    ASSERT_TRUE(found(shell, "document.querySelector('.chat-people-group button')?.disabled === false"));
    shell.run("main", press("'.chat-people-group button'"));
    ASSERT_TRUE(
        found(shell, "document.querySelector('.chat-page-thread h2')?.textContent === 'Launch crew'"));
    EXPECT_NE(shell.service().request_log().find(
                  "\"memberUserIds\":[\"user-2\",\"user-3\"],\"name\":\"Launch crew\""),
              std::string::npos);
    ASSERT_TRUE(shell.wait_painted("main"));
    EXPECT_FALSE(shell.screenshot("chat-people-group-" + locale + ".png").empty());

    // Leaving takes a second press.
    shell.run("main", press("'.chat-people-leave'"));
    const std::string again = locale == "ko" ? "한 번 더 누르면 나갑니다" : "Press again to leave";
    ASSERT_TRUE(
        found(shell, "document.querySelector('.chat-people-leave')?.textContent === '" + again + "'"));
    shell.run("main", press("'.chat-people-leave'"));
    ASSERT_TRUE(
        found(shell,
              "document.querySelector('.chat-page-thread h2') && "
              "document.querySelector('.chat-page-thread h2').textContent !== 'Launch crew' && "
              "![...document.querySelectorAll('.chat-page-room')].some((room) => room.textContent === "
              "'Launch crew')"));
    EXPECT_NE(shell.service().request_log().find("/leave"), std::string::npos);
    ASSERT_TRUE(shell.wait_painted("main"));
    EXPECT_FALSE(shell.screenshot("chat-people-left-" + locale + ".png").empty());
}

INSTANTIATE_TEST_SUITE_P(Languages, ChatPeopleInRealShell, ::testing::Values("ko", "en"));

}  // namespace
}  // namespace teroa::testing

#endif
