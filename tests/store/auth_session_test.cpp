/*
 * Checks how a sign-in session is validated, protected, stored in a single row, read back and
 * cleared. The session travels as one text: its outline is checked first, then it is sealed with a
 * key kept in a file at key_path_, and a read returns the original text with the time of saving.
 * Some tests go through the command's JSON input and compare the reply, others call
 * persist_auth_session directly with the raw text. Several tests also change the row or the key
 * file behind the store's back to see which failures a read reports and what it leaves untouched.
 */
#include "store/auth_session.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <iterator>

#include "core/base64.h"
#include "store_fixture.h"

namespace teroa::store {
namespace {

using testing::StoreTest;

// Holds the six required fields plus savedAtMs, which is not required. The marker in the access
// token is what the tests search for in the column and in the database files.
const std::string valid_session =
    R"({"accessToken":"at-SECRET-123","refreshToken":"rt","expiresAt":"2030-01-01T00:00:00Z",)"
    R"("refreshTokenExpiresAt":"2030-02-01T00:00:00Z","tokenType":"Bearer","clientType":"TAURI","savedAtMs":1})";

class AuthSessionTest : public StoreTest {
protected:
    // The JSON writer escapes the quotes and line breaks of the session, so the text arrives
    // unchanged after decoding. The local variable hides the fixture's input function, which is
    // why the call needs this->.
    std::string store(const std::string& session_text) {
        json::Object input;
        input.emplace("sessionJson", session_text);
        return reply(store_tauri_auth_session(
            db(), this->input<AuthSessionStoreInput>(json::write(json::Value(input)))));
    }
    std::string read() { return reply(read_tauri_auth_session(db())); }
};

TEST_F(AuthSessionTest, StoreAndReadReturnTheTextByteForByte) {
    // The blanks around the object are legal JSON whitespace. They must come back too, which shows
    // that the text is kept as given and not written anew from the parsed value.
    const std::string spaced = "  \n" + valid_session + "\t ";
    const std::string expected = record::encode(AuthSessionRecord{"2023-11-14T22:13:20.123+00:00", spaced});
    EXPECT_EQ(store(spaced), expected);
    EXPECT_EQ(read(), expected);
    // The column holds the protected form: Base64 that never begins with a brace.
    auto stored = column("SELECT session_json FROM local_auth_session");
    // Stops the test on an empty result, since the next lines use the first element.
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_TRUE(base64::decode(stored[0]).has_value());
    EXPECT_EQ(stored[0].find("SECRET"), std::string::npos);
}

TEST_F(AuthSessionTest, OutlineFailuresInTheirOrder) {
    // Starts from an object with all six required fields set to "x" and removes the named ones, so
    // an empty list gives a complete session.
    auto without = [](std::initializer_list<const char*> keys) {
        json::Object o;
        for (const char* k :
             {"accessToken", "refreshToken", "expiresAt", "refreshTokenExpiresAt", "tokenType", "clientType"})
            o.emplace(k, "x");
        for (const char* k : keys)
            o.erase(k);
        return o;
    };
    // Changes one field of an otherwise complete session, so the expected error can come only from
    // that field.
    auto with = [&](const char* key, json::Value value) {
        json::Object o = without({});
        o[key] = std::move(value);
        return json::write(json::Value(o));
    };
    struct Case {
        std::string text;
        std::string error;
    };
    // Parsing comes first, then the object check, then the fields. With refreshToken and
    // clientType both absent, only the earlier one is named. A number, null, an object or a blank
    // string counts as missing, and key names are case-sensitive.
    const Case cases[] = {
        {"", "auth session json parse failed: EOF while parsing a value at line 1 column 0"},
        {valid_session + "x", "auth session json parse failed: trailing characters"},
        {"\xEF\xBB\xBF" + valid_session, "auth session json parse failed: expected value at line 1 column 1"},
        {"[1]", "auth session must be a JSON object"},
        {"\"text\"", "auth session must be a JSON object"},
        {json::write(json::Value(without({"refreshToken", "clientType"}))),
         "auth session missing refreshToken"},
        {with("expiresAt", 5), "auth session missing expiresAt"},
        {with("tokenType", "   "), "auth session missing tokenType"},
        {with("clientType", nullptr), "auth session missing clientType"},
        {with("accessToken", json::Object{}), "auth session missing accessToken"},
        {R"({"AccessToken":"a","refreshToken":"r","expiresAt":"e","refreshTokenExpiresAt":"f","tokenType":"t",)"
         R"("clientType":"c"})",
         "auth session missing accessToken"},
    };
    for (const auto& c : cases) {
        auto result = persist_auth_session(db(), c.text);
        ASSERT_FALSE(result.ok()) << c.text;
        // For parse failures only the fixed beginning is compared, as the rest is the parser's
        // wording; the other errors must match in full.
        if (c.error.find("parse failed") != std::string::npos) {
            EXPECT_EQ(result.error().rfind("auth session json parse failed: ", 0), 0u) << result.error();
        } else {
            EXPECT_EQ(result.error(), c.error) << c.text;
        }
    }
    EXPECT_EQ(persist_auth_session(db(), "").error(),
              "auth session json parse failed: EOF while parsing a value at line 1 column 0");
    // None of the refused texts left a row. The key file is absent as well, so the checks run
    // before anything is sealed.
    EXPECT_TRUE(column("SELECT id FROM local_auth_session").empty());
    EXPECT_FALSE(std::filesystem::exists(key_path_)) << "refused input made a key";
}

TEST_F(AuthSessionTest, DuplicateKeyIsJudgedByItsLastOccurrenceAndStoredUnchanged) {
    // Drops the closing brace and appends a second tokenType that is blank. The last occurrence
    // counts, so the session is refused although the first one is good.
    const std::string dup = valid_session.substr(0, valid_session.size() - 1) + R"(,"tokenType":" "})";
    EXPECT_EQ(persist_auth_session(db(), dup).error(), "auth session missing tokenType");
    // The reverse case: the blank tokenType comes first, and the good one later in the text
    // decides. substr(1) drops the opening brace that the new beginning already supplies.
    const std::string dup_ok = R"({"tokenType":" ",)" + valid_session.substr(1);
    auto stored = persist_auth_session(db(), dup_ok);
    ASSERT_TRUE(stored.ok()) << stored.error();
    // The duplicate is still in the stored text; parsing serves only to judge it.
    EXPECT_EQ(stored->session_json, dup_ok);
}

TEST_F(AuthSessionTest, PoisonedLockOnlyForValidInputAndRowSurvivesFailures) {
    ASSERT_EQ(store(valid_session).rfind("{", 0), 0u);
    db().poison_for_test();
    // Bad input gets its own error even with the lock poisoned, because validation runs before the
    // lock is taken. Only a valid session gets as far as the lock error.
    EXPECT_EQ(store("[]"), "error: auth session must be a JSON object");
    EXPECT_EQ(store(valid_session), "error: db lock failed");
    EXPECT_EQ(read(), "error: db lock failed");
    EXPECT_EQ(reply(clear_tauri_auth_session(db())), "error: db lock failed");
}

TEST_F(AuthSessionTest, ReadClearAndSecondStore) {
    // An empty table is not an error: a read gives null, and clearing when there is nothing to
    // clear succeeds.
    EXPECT_EQ(read(), "null");
    EXPECT_EQ(reply(clear_tauri_auth_session(db())), "null");
    store(valid_session);
    // Moves the clock so that the second store has a different time. The read below then proves
    // that both the text and the time were replaced.
    now_ms_ = 1700000999000;
    const std::string second =
        R"({"accessToken":"2","refreshToken":"2","expiresAt":"2","refreshTokenExpiresAt":"2",)"
        R"("tokenType":"2","clientType":"2"})";
    store(second);
    EXPECT_EQ(read(), record::encode(AuthSessionRecord{unix_millis_to_rfc3339(1700000999000), second}));
    // The second store replaced the row and did not add another.
    EXPECT_EQ(column("SELECT count(*) FROM local_auth_session"), std::vector<std::string>{"1"});
    EXPECT_EQ(reply(clear_tauri_auth_session(db())), "null");
    EXPECT_EQ(read(), "null");
}

TEST_F(AuthSessionTest, ClearFormRowOfAnOlderReleaseIsReadAsItIs) {
    // The text begins with blanks before its brace, so recognising the clear form must skip
    // leading whitespace. The saved time of 5 milliseconds appears as .005 in the reply.
    exec("INSERT INTO local_auth_session VALUES (1, ' \n{\"accessToken\":\"old\"}', 5)");
    // The session lacks five of the required fields and is still returned: the outline is checked
    // when storing, not when reading.
    EXPECT_EQ(read(), record::encode(AuthSessionRecord{"1970-01-01T00:00:00.005+00:00",
                                                       " \n{\"accessToken\":\"old\"}"}));
    // Reading does not convert the row to the protected form; only the next store replaces it.
    EXPECT_EQ(column("SELECT session_json FROM local_auth_session"),
              std::vector<std::string>{" \n{\"accessToken\":\"old\"}"});
    store(valid_session);
    EXPECT_NE(column("SELECT session_json FROM local_auth_session")[0].front(), ' ');
}

TEST_F(AuthSessionTest, UnreadableRowFailsAndStaysWhileStoreAndClearStillWork) {
    store(valid_session);
    const auto before = column("SELECT session_json FROM local_auth_session");
    // Another account or machine: this user's key is not the one the row was sealed with.
    std::filesystem::remove(key_path_);
    auto missing_key = read();
    EXPECT_EQ(missing_key.rfind("error: auth session read failed: data protection key ", 0), 0u)
        << missing_key;
    // A read must not create a key, since a new one could not open the existing row.
    EXPECT_FALSE(std::filesystem::exists(key_path_));
    ASSERT_TRUE(persist_auth_session(db(), valid_session).ok());  // makes a new key
    // Puts the old sealed text back beside the new key, so this time a key exists but does not
    // fit. Base64 contains no quote character, so the text can be placed in the statement
    // directly.
    exec("UPDATE local_auth_session SET session_json = '" + before[0] + "'");
    auto other_key = read();
    EXPECT_NE(other_key.find("does not open with this user's key"), std::string::npos) << other_key;
    // The failed read leaves the sealed text in place, so it could still be opened if the right
    // key came back.
    EXPECT_EQ(column("SELECT session_json FROM local_auth_session"), before);

    // The text does not start with a brace, so it is taken for the protected form and fails at the
    // Base64 step.
    exec("UPDATE local_auth_session SET session_json = 'not base64!'");
    EXPECT_EQ(read(), "error: auth session read failed: the stored session is not valid Base64");
    // The blob holds the bytes of "{}", but a blob is refused by its column type before its
    // content matters. Clearing still works, as it does not need a readable value.
    exec("UPDATE local_auth_session SET session_json = x'7b7d'");
    EXPECT_EQ(read(), "error: Invalid column type Blob at index: 0, name: session_json");
    EXPECT_EQ(reply(clear_tauri_auth_session(db())), "null");
}

TEST_F(AuthSessionTest, ClockBefore1970GivesZero) {
    // A negative clock value is stored as 0 and not as a negative time. At zero milliseconds the
    // formatted time has no fraction, unlike the .123 of the default clock.
    now_ms_ = -5000;
    store(valid_session);
    EXPECT_EQ(column("SELECT saved_at FROM local_auth_session"), std::vector<std::string>{"0"});
    EXPECT_EQ(read(), record::encode(AuthSessionRecord{"1970-01-01T00:00:00+00:00", valid_session}));
}

TEST_F(AuthSessionTest, DecodingNamesTheRecord) {
    // The second argument is the command name that appears in the error text. The array form needs
    // its one element, so an empty array is a length error while an empty object is a missing
    // field.
    EXPECT_EQ(
        decode_input<AuthSessionStoreInput>("[]", "store_tauri_auth_session").error(),
        "invalid args `input` for command `store_tauri_auth_session`: invalid length 0, expected struct "
        "AuthSessionStoreInput with 1 element");
    EXPECT_EQ(decode_input<AuthSessionStoreInput>("{}", "store_tauri_auth_session").error(),
              "invalid args `input` for command `store_tauri_auth_session`: missing field `sessionJson`");
    auto array = decode_input<AuthSessionStoreInput>("[\"x\"]");
    ASSERT_TRUE(array.ok());
    EXPECT_EQ(array->session_json, "x");
}

// The session text must never reach the disk in the clear, in the file or in its write-ahead log.
TEST_F(AuthSessionTest, SessionTextNeverAppearsInTheDatabaseFiles) {
    store(valid_session);
    // Storing again replaces the row, so the scan also covers what a replaced session leaves
    // behind.
    store(valid_session);
    auto bytes_of = [](const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string wal = bytes_of(db_path_.string() + "-wal");
    // Guards the scan: with an empty log, finding no clear text in it would prove nothing.
    EXPECT_FALSE(wal.empty()) << "the test expects the writes to sit in the WAL";
    {
        auto lock = db().lock();
        ASSERT_TRUE(lock.ok());
        // A full checkpoint copies the logged pages into the database file but does not truncate
        // the log, so both files can be searched afterwards. The null name selects all attached
        // databases, and the two output counts are not wanted.
        ASSERT_EQ(
            sqlite3_wal_checkpoint_v2((*lock)->handle(), nullptr, SQLITE_CHECKPOINT_FULL, nullptr, nullptr),
            SQLITE_OK);
    }
    for (const auto& file : {db_path_, std::filesystem::path(db_path_.string() + "-wal")}) {
        const std::string bytes = bytes_of(file);
        EXPECT_EQ(bytes.find("at-SECRET-123"), std::string::npos) << file;
        // Looks for a field name as well, which would reveal clear session text even if the token
        // value were missing.
        EXPECT_EQ(bytes.find("accessToken"), std::string::npos) << file;
    }
    // The protected form did reach the file, so the scan looked at the right bytes.
    EXPECT_NE(bytes_of(db_path_).find(column("SELECT session_json FROM local_auth_session")[0]),
              std::string::npos);
}

}  // namespace
}  // namespace teroa::store
