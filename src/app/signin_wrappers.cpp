#include "app/command_wrappers.h"
#include "signin/auth_client.h"
#include "signin/signin_commands.h"
#include "store/local_db.h"

// The sign-in commands: they block their worker for the whole exchange and hold no lock while
// they wait; the completion takes the store ("db") only for its one write.
namespace teroa::app::wrappers {

CommandReply callback_tauri_google_oauth(CommandCall& call) {
    TEROA_TRY(signin::TauriGoogleCallbackInput input, call.input<signin::TauriGoogleCallbackInput>());
    return reply_with(signin::callback_tauri_google_oauth(input));
}

CommandReply complete_tauri_google_oauth(CommandCall& call) {
    TEROA_TRY(auto db, call.state<store::LocalDbState>("db"));
    TEROA_TRY(signin::TauriGoogleCompleteOauthInput input,
              call.input<signin::TauriGoogleCompleteOauthInput>());
    return reply_with(signin::complete_tauri_google_oauth(input, *db, call.app()));
}

CommandReply get_tauri_google_authorization_url(CommandCall& call) {
    TEROA_TRY(signin::TauriGoogleApiInput input, call.input<signin::TauriGoogleApiInput>());
    return reply_with(signin::get_tauri_google_authorization_url(input));
}

CommandReply start_tauri_google_oauth_loopback(CommandCall& call) {
    TEROA_TRY(signin::TauriGoogleOauthLoopbackInput input,
              call.input<signin::TauriGoogleOauthLoopbackInput>());
    return reply_with(signin::start_tauri_google_oauth_loopback(input, call.app()));
}

}  // namespace teroa::app::wrappers
