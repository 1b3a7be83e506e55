// How the GTK backend reads a page's call text and writes the page's reply; a build without GTK
// compiles nothing here.
#if __has_include(<gtk/gtk.h>)

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/json.h"
#include "platform/gtk/page_bridge.h"

namespace teroa::platform::gtk {
namespace {

struct CallCase {
    std::string text;
    bool is_call;
    std::string name;
    std::string args;
};

TEST(PageBridge, ReadsOnlyTheCallTextsThePageSideSends) {
    const CallCase cases[] = {
        {R"({"id":7,"name":"echo","args":"{\"input\":{\"n\":1}}"})", true, "echo", R"({"input":{"n":1}})"},
        // The page side's text for an argument JSON cannot express reaches the shell, which answers it.
        {R"({"args":"undefined","name":"x","id":1})", true, "x", "undefined"},
        {R"({"id":2.5,"name":"plugin:event|listen","args":"{}","extra":true})", true, "plugin:event|listen", "{}"},
        // The isolated side's own messages are objects, never texts: such a text is no call.
        {R"({"kind":"language","language":"fr"})", false, "", ""},
        {R"({"kind":"ready"})", false, "", ""},
        {R"({"id":"7","name":"echo","args":"{}"})", false, "", ""},
        {R"({"id":null,"name":"echo","args":"{}"})", false, "", ""},
        {R"({"id":1,"name":5,"args":"{}"})", false, "", ""},
        {R"({"id":1,"name":"echo","args":{}})", false, "", ""},
        {R"({"id":1,"args":"{}"})", false, "", ""},
        {R"({"id":1,"name":"echo"})", false, "", ""},
        {R"([1,"echo","{}"])", false, "", ""},
        {"[object Object]", false, "", ""},
        {"", false, "", ""},
    };
    for (const CallCase& c : cases) {
        SCOPED_TRACE(c.text);
        std::optional<BridgeCall> call = read_bridge_call(c.text);
        ASSERT_EQ(call.has_value(), c.is_call);
        if (!call) continue;
        EXPECT_EQ(call->name, c.name);
        EXPECT_EQ(call->args, c.args);
    }
}

TEST(PageBridge, TheReplyCarriesTheCallsIdAndTheBodyUnchanged) {
    struct ReplyCase {
        json::Value id;
        bool ok;
        std::string body;
        std::string written;
    };
    const ReplyCase cases[] = {
        {json::Value(std::uint64_t{7}), true, "null", R"({"id":7,"ok":true,"body":"null"})"},
        {json::Value(2.5), true, R"({"a":"\"</script>"})", R"({"id":2.5,"ok":true,"body":"{\"a\":\"\\\"</script>\"}"})"},
        {json::Value(std::uint64_t{3}), false, "boom:\n\xC3\xA9", "{\"id\":3,\"ok\":false,\"body\":\"boom:\\n\xC3\xA9\"}"},
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.body);
        const std::string reply = bridge_reply(c.id, c.ok, c.body);
        EXPECT_EQ(reply, c.written);
        Result<json::Value> read = json::parse(reply);
        ASSERT_TRUE(read.ok()) << read.error();
        EXPECT_EQ(*read->find("id"), c.id);
        EXPECT_EQ(*read->find("ok"), json::Value(c.ok));
        EXPECT_EQ(*read->find("body"), json::Value(c.body));
    }
}

}  // namespace
}  // namespace teroa::platform::gtk

#endif
