// The chat page's messages in the real shell against the fake service, in Korean and in English: a
// file goes up as a resource and then out as a file message, a reply carries the message it
// answers, emojis splash over the thread (the grapheme rule as WebKit segments text), and an agent
// reply lists its sources. The page is driven through its own elements: real pointer clicks on the
// main window are taken by the widget windows the sign-in launches. Screenshots are kept for a look.
#include "real_shell.h"

#if __has_include(<gtk/gtk.h>) && defined(TEROA_TEST_WEB_DIR)

#include <gtest/gtest.h>

#include <string>

namespace teroa::testing {
namespace {

// Types into the composer as the page hears typing, then presses its send button.
void send_text(RealShell& shell, const std::string& text_literal) {
    shell.run("main", "(() => { const box = document.querySelector('.chat-page-composer textarea'); box.focus(); "
                      "box.value = " +
                          text_literal +
                          "; box.dispatchEvent(new Event('input', { bubbles: true })); "
                          "setTimeout(() => document.querySelector('.chat-page-composer "
                          "button[type=submit]').click(), 0); })()");
}

bool logged(RealShell& shell, const std::string& fragment) {
    return shell.service().request_log().find(fragment) != std::string::npos;
}

class ChatMessagesInRealShell : public ::testing::TestWithParam<const char*> {};

TEST_P(ChatMessagesInRealShell, AFileAReplyASplashAndSources) {
    const std::string locale = GetParam();
    ASSERT_TRUE(shared_fake_service().reset().ok());
    Result<std::unique_ptr<RealShell>> started = RealShell::start({.locale = locale});
    ASSERT_TRUE(started.ok()) << started.error();
    RealShell& shell = **started;

    ASSERT_TRUE(shell.navigate_main("/app/chat/?mode=room&roomId=room-1"));
    ASSERT_TRUE(shell.wait_selector("main", ".chat-page-message"));
    // The sample agent reply's sources.
    EXPECT_FALSE(shell
                     .wait_value("main",
                                 "[...document.querySelectorAll('.chat-page-citation')].some((node) => "
                                 "node.textContent.includes('[1]') && node.textContent.includes('용역 계약서 "
                                 "초안.pdf'))")
                     .empty());

    // A file chosen without text: uploaded first, then sent as a file message.
    shell.run("main", R"JS((() => {
  const input = document.querySelector(".chat-page-composer input[type=file]");
  const files = new DataTransfer();
  files.items.add(new File(["%PDF-1.4 sample"], "견적서-v2.pdf", { type: "application/pdf" }));
  input.files = files.files;
  input.dispatchEvent(new Event("change", { bubbles: true }));
})())JS");
    ASSERT_TRUE(shell.wait_selector("main", ".chat-page-chosen-file"));
    shell.run("main", "document.querySelector('.chat-page-composer button[type=submit]').click()");
    EXPECT_FALSE(shell
                     .wait_value("main",
                                 "[...document.querySelectorAll('.chat-page-attachment')].some((node) => "
                                 "node.textContent.includes('견적서-v2.pdf'))")
                     .empty());
    const std::string log = shell.service().request_log();
    const std::size_t upload = log.find("\"path\":\"/api/resources\"");
    const std::size_t message = log.find("\"messageType\":\"FILE\"");
    ASSERT_NE(upload, std::string::npos) << log;
    ASSERT_NE(message, std::string::npos) << log;
    EXPECT_LT(upload, message);
    EXPECT_NE(log.find("ROOM_SHARED"), std::string::npos);
    EXPECT_NE(log.find("\"attachmentName\":\"견적서-v2.pdf\""), std::string::npos);

    // A reply to Mina's first message.
    shell.run("main", "document.querySelector('.chat-page-reply-button').click()");
    ASSERT_TRUE(shell.wait_selector("main", ".chat-page-replying"));
    ASSERT_TRUE(shell.wait_painted("main"));
    EXPECT_FALSE(shell.screenshot("chat-messages-replying-" + locale + ".png").empty());
    send_text(shell, "'금요일 전에 볼게요'");
    ASSERT_TRUE(shell.wait_selector("main", ".chat-page-quoted"));
    EXPECT_TRUE(logged(shell, "\"replyTo\":{\"messageId\":\"message-chat-room-room-1-1\",\"senderName\":\"김민아\""));

    // Emojis only: they rise over the thread; text with an emoji does not.
    send_text(shell, "'🎉 👨‍👩‍👧 🇰🇷'");
    EXPECT_FALSE(shell
                     .wait_value("main",
                                 "[...document.querySelectorAll('.chat-page-splash-emoji')].map((node) => "
                                 "node.textContent).join(',') === '🎉,👨‍👩‍👧,🇰🇷'")
                     .empty());
    EXPECT_FALSE(shell
                     .wait_value("main",
                                 "[...document.querySelectorAll('.chat-page-splash-emoji')].some((node) => "
                                 "Number(getComputedStyle(node).opacity) > 0.5)")
                     .empty());
    ASSERT_TRUE(shell.wait_painted("main"));
    EXPECT_FALSE(shell.screenshot("chat-messages-splash-" + locale + ".png").empty());
    ASSERT_FALSE(
        shell.wait_value("main", "document.querySelectorAll('.chat-page-splash-emoji').length === 0").empty());
    send_text(shell, "'좋아요 🎉'");
    ASSERT_FALSE(shell
                     .wait_value("main",
                                 "[...document.querySelectorAll('.chat-page-text')].some((node) => "
                                 "node.textContent === '좋아요 🎉')")
                     .empty());
    // The sent message is on screen and drawn; a splash would have started with it.
    ASSERT_TRUE(shell.wait_painted("main"));
    EXPECT_EQ(shell.wait_value("main", "String(document.querySelectorAll('.chat-page-splash-emoji').length)"), "0");
}

INSTANTIATE_TEST_SUITE_P(Languages, ChatMessagesInRealShell, ::testing::Values("ko", "en"));

}  // namespace
}  // namespace teroa::testing

#endif
