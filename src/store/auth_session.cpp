/*
 * Keeps one sign-in session in the row with id 1 of local_auth_session. Storing goes from outline
 * check to protection to Base64 to an upsert; reading runs the same path backwards and also
 * accepts the unprotected form. The protection comes from the LocalDbState, so text sealed through
 * one state must be readable by the protection of the state that later opens it. The database lock
 * is held only around the SQL.
 */
#include "store/auth_session.h"

#include <array>

#include "core/base64.h"
#include "core/json.h"
#include "core/time.h"
#include "core/unicode.h"

namespace teroa::store {
namespace {

constexpr std::array<std::string_view, 6> required_keys = {
    "accessToken", "refreshToken", "expiresAt", "refreshTokenExpiresAt", "tokenType", "clientType",
};

// Looks only at the presence of the required keys, not at their meaning: an expired expiresAt
// still passes.
Status check_session_outline(std::string_view session_text) {
    Result<json::Value> parsed = json::parse(session_text);
    if (!parsed.ok()) return fail("auth session json parse failed: " + parsed.error());
    if (!parsed->is_object()) return fail("auth session must be a JSON object");
    for (std::string_view key : required_keys) {
        const json::Value* value = parsed->find(key);
        // An absent key and a value that is not a string both give null here, so an expiresAt
        // without string form is reported as missing, just like a blank one.
        const std::string* text = value != nullptr ? value->as_string() : nullptr;
        if (text == nullptr || unicode::is_blank(*text))
            return fail("auth session missing " + std::string(key));
    }
    return {};
}

// Older releases stored the session itself; Base64 never holds a brace, so the forms cannot mix.
bool is_clear_form(std::string_view stored) {
    for (char c : stored) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
        return c == '{';
    }
    return false;
}

// Each stage has its own failure text, so the message tells whether the Base64, the protection or
// the encoding of the stored text was at fault.
Result<std::string> recover_session_text(const LocalDbState& db, const std::string& stored) {
    if (is_clear_form(stored)) return stored;
    std::optional<std::string> sealed = base64::decode(stored);
    if (!sealed.has_value()) return fail("auth session read failed: the stored session is not valid Base64");
    Result<std::string> plain = db.protection().unprotect(*sealed);
    if (!plain.ok()) return fail("auth session read failed: " + plain.error());
    if (!unicode::is_valid_utf8(*plain))
        return fail("auth session read failed: the stored session is not UTF-8");
    return plain;
}

}  // namespace

Result<AuthSessionRecord> persist_auth_session(LocalDbState& db, std::string_view session_text) {
    TEROA_CHECK(check_session_outline(session_text));
    Result<std::string> sealed = db.protection().protect(session_text);
    if (!sealed.ok()) return fail("auth session protect failed: " + sealed.error());
    // The sealed bytes may hold any value, including zero, so they are turned into Base64 to fit
    // the text column.
    const std::string stored = base64::encode(*sealed);

    TEROA_TRY(LocalDbState::Lock connection, db.lock());
    const std::int64_t saved_at = now_unix_millis();
    // The fixed id 1 makes a second sign-in overwrite the first instead of adding a row.
    TEROA_CHECK(
        connection->execute("INSERT INTO local_auth_session (id, session_json, saved_at) VALUES (1, ?1, ?2) "
                            "ON CONFLICT(id) DO UPDATE "
                            "SET session_json = excluded.session_json, saved_at = excluded.saved_at",
                            stored, saved_at));
    // The caller gets back the clear text it passed in, not the sealed form, and the same instant
    // as the row, in RFC 3339 instead of milliseconds.
    return AuthSessionRecord{unix_millis_to_rfc3339(saved_at), std::string(session_text)};
}

Result<AuthSessionRecord> store_tauri_auth_session(LocalDbState& db, const AuthSessionStoreInput& input) {
    return persist_auth_session(db, input.session_json);
}

Result<std::optional<AuthSessionRecord>> read_tauri_auth_session(LocalDbState& db) {
    // Declared outside the block so that the values outlive the lock. Inside, query is declared
    // after connection and so is destroyed first, while the lock is still held.
    std::string stored;
    std::int64_t saved_at = 0;
    {
        TEROA_TRY(LocalDbState::Lock connection, db.lock());
        TEROA_TRY(sqlite::Statement query,
                  connection->prepare("SELECT session_json, saved_at FROM local_auth_session WHERE id = 1"));
        TEROA_TRY(const bool row, query.step());
        // An empty optional is a success that means nobody is signed in; failures to read or
        // unprotect come back as errors instead.
        if (!row) return std::optional<AuthSessionRecord>{};
        TEROA_TRY(stored, query.text(0));
        TEROA_TRY(saved_at, query.integer(1));
    }
    // Unprotecting runs after the lock is released, as protecting runs before it is taken.
    TEROA_TRY(std::string session_text, recover_session_text(db, stored));
    return std::optional<AuthSessionRecord>{
        AuthSessionRecord{unix_millis_to_rfc3339(saved_at), std::move(session_text)}};
}

// With no row stored the DELETE matches nothing, which SQL does not treat as an error, so clearing
// twice is fine.
Status clear_tauri_auth_session(LocalDbState& db) {
    TEROA_TRY(LocalDbState::Lock connection, db.lock());
    return connection->execute("DELETE FROM local_auth_session WHERE id = 1");
}

}  // namespace teroa::store
