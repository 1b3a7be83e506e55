// The chat page and the chat bubble in the real shell against the fake service, in Korean and in
// English: a project room's command reaches its agent through a real click and real typing, and
// the bubble shows a chat's thread. Screenshots of both are kept for a look.
#include "real_shell.h"

#if __has_include(<gtk/gtk.h>) && defined(TEROA_TEST_WEB_DIR)

#include <gtest/gtest.h>

#include <string>

namespace teroa::testing {
namespace {

class ChatInRealShell : public ::testing::TestWithParam<const char*> {};

TEST_P(ChatInRealShell, TheRoomAgentAnswersOnThePageAndTheBubbleShowsAThread) {
    const std::string locale = GetParam();
    ASSERT_TRUE(shared_fake_service().reset().ok());
    Result<std::unique_ptr<RealShell>> started = RealShell::start({.locale = locale});
    ASSERT_TRUE(started.ok()) << started.error();
    RealShell& shell = **started;

    ASSERT_TRUE(shell.navigate_main("/app/chat/?mode=room&roomId=room-1"));
    ASSERT_TRUE(shell.wait_selector("main", ".chat-page-message"));
    // Keys go to the window the window manager gives the focus.
    ASSERT_EQ(xdotool({"search", "--name", "Teroa main", "windowactivate", "--sync"}), 0);
    ASSERT_TRUE(shell.click("main", ".chat-page-composer textarea"));
    ASSERT_FALSE(shell.wait_value("main", "document.activeElement?.tagName === 'TEXTAREA'").empty());
    ASSERT_TRUE(shell.type("/teroa review the schedule", "main"));
    ASSERT_FALSE(shell
                     .wait_value("main",
                                 "document.querySelector('.chat-page-composer textarea').value === '/teroa "
                                 "review the schedule'")
                     .empty())
        << shell.wait_value("main",
                            "'value=' + document.querySelector('.chat-page-composer textarea').value");
    ASSERT_TRUE(shell.click("main", ".chat-page-composer button[type=submit]"));
    // The fake agent answers with the mode and the message it was given.
    EXPECT_FALSE(shell
                     .wait_value("main",
                                 "[...document.querySelectorAll('.chat-page-text')].some((node) => "
                                 "node.textContent === '(SUGGEST) review the schedule')")
                     .empty());
    EXPECT_NE(shell.service().request_log().find("/api/project-rooms/room-1/agent/commands"),
              std::string::npos);
    ASSERT_TRUE(shell.wait_painted("main"));
    EXPECT_FALSE(shell.screenshot("chat-page-" + locale + ".png").empty());

    ASSERT_TRUE(shell.open_widget("chat").ok());
    const std::string bubble = RealShell::widget_label("chat");
    ASSERT_TRUE(shell.wait_selector(bubble, ".teroa-chat-room"));
    ASSERT_TRUE(shell.click(bubble, ".teroa-chat-room"));
    EXPECT_FALSE(shell
                     .wait_value(bubble,
                                 "[...document.querySelectorAll('.teroa-chat-text')].some((node) => "
                                 "node.textContent.includes('10'))")
                     .empty());
    ASSERT_TRUE(shell.wait_painted(bubble));
    EXPECT_FALSE(shell.screenshot("chat-bubble-" + locale + ".png").empty());
}

INSTANTIATE_TEST_SUITE_P(Languages, ChatInRealShell, ::testing::Values("ko", "en"));

}  // namespace
}  // namespace teroa::testing

#endif
