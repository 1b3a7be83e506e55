/*
 * Checks the key-sentence command from its JSON input to its reply, for a file known to the local
 * index and for input that cannot be accepted. The app must be started first, and a file is found
 * by the id of its index row, not by its path. Failures are compared as whole strings, so any
 * change in wording breaks these tests.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "files/file_checksum.h"
#include "shell_fixture.h"
#include "store/local_db.h"

// The key-sentence command as the pages reach it: through the channel, the table and its wrapper.
namespace teroa::app {
namespace {

using testing::ShellTest;

json::Value args(const std::string& text) { return *json::parse(text); }

class KeySentenceCommandsTest : public ShellTest {
protected:
    // Writes the index row directly, so no managed folder has to be selected or scanned first.
    void index_file(const std::string& id, const std::filesystem::path& path) { insert_file_row(id, path); }
};

TEST_F(KeySentenceCommandsTest, RoutedWithItsInputRecord) {
    ASSERT_TRUE(start().ok());
    const std::filesystem::path file = root() / "brief.txt";
    std::ofstream(file) << "Alphaword betaword. Gammaword deltaword 7.";
    index_file("f1", file);

    // The array form needs all four fields in order, with null for those left out; the object form
    // below may simply omit them.
    platform::CallOutcome outcome =
        app().call("extract_local_file_key_sentences", args(R"({"input":["f1",null,null,null]})"));
    ASSERT_TRUE(outcome.ok) << outcome.body;
    const json::Value reply = *json::parse(outcome.body);
    EXPECT_EQ(*reply.find("status")->as_string(), "READY");
    EXPECT_EQ(*reply.find("checksum")->as_string(), files::file_checksum(file.string()).value());
    // Sentences are joined by a newline in place of the space between them in the file.
    EXPECT_EQ(*reply.find("combinedText")->as_string(), "Alphaword betaword.\nGammaword deltaword 7.");
    EXPECT_EQ(reply.find("keySentences")->as_array()->size(), 2u);

    // No row was inserted for f2, so the input decodes and the lookup fails.
    outcome = app().call("extract_local_file_key_sentences", args(R"({"input":{"localFileId":"f2"}})"));
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.body, "local file not found in managed index: f2");
}

TEST_F(KeySentenceCommandsTest, ArgumentFailuresNameTheCommand) {
    ASSERT_TRUE(start().ok());
    const std::string prefix = "invalid args `input` for command `extract_local_file_key_sentences`: ";
    struct Case {
        const char* args;
        std::string error;
    };
    // No row for f1 exists in this test, so getting these messages instead of the not-found one
    // shows that decoding comes before the lookup.
    const Case cases[] = {
        {R"({"input":{}})", prefix + "missing field `localFileId`"},
        {R"({"input":["f1",null,null]})",
         prefix + "invalid length 3, expected struct LocalFileKeySentenceInput with 4 elements"},
        {R"({"input":{"localFileId":"f1","maxChars":-5}})",
         prefix + "invalid value: integer `-5`, expected u64"},
        {R"({"input":{"localFileId":"f1","maxSentences":2.5}})",
         prefix + "invalid type: floating point `2.5`, expected u64"},
    };
    for (const Case& c : cases) {
        platform::CallOutcome outcome = app().call("extract_local_file_key_sentences", args(c.args));
        EXPECT_FALSE(outcome.ok) << c.args;
        EXPECT_EQ(outcome.body, c.error) << c.args;
    }
}

}  // namespace
}  // namespace teroa::app
