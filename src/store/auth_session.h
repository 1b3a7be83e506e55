#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "core/record.h"
#include "core/result.h"
#include "store/local_db.h"

// The mirror of the pages' sign-in session: one row, the session text protected at rest.
namespace teroa::store {

struct AuthSessionStoreInput {
    std::string session_json;

    static constexpr std::string_view record_name = "AuthSessionStoreInput";
    static constexpr auto fields() {
        return std::tuple{record::field("sessionJson", &AuthSessionStoreInput::session_json)};
    }
};

struct AuthSessionRecord {
    std::string saved_at;
    std::string session_json;

    static constexpr std::string_view record_name = "AuthSessionRecord";
    static constexpr auto fields() {
        return std::tuple{record::field("savedAt", &AuthSessionRecord::saved_at),
                          record::field("sessionJson", &AuthSessionRecord::session_json)};
    }
};

// Checks the session's outline, protects it and writes the row. The checks and the protection run
// before the lock is taken. Also called by the sign-in completion with its own session text.
Result<AuthSessionRecord> persist_auth_session(LocalDbState& db, std::string_view session_text);

Result<AuthSessionRecord> store_tauri_auth_session(LocalDbState& db, const AuthSessionStoreInput& input);
// Nothing when no session is stored. A row in the clear form of older releases is read as it is.
Result<std::optional<AuthSessionRecord>> read_tauri_auth_session(LocalDbState& db);
Status clear_tauri_auth_session(LocalDbState& db);

}  // namespace teroa::store
