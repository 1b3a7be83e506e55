#include "app/command_wrappers.h"
#include "app/shared_state.h"
#include "files/file_checksum.h"
#include "store/local_db.h"
#include "text/local_file_key_sentences.h"

// The key-sentence summary: "state" is the shared connection; the checksum of a row without one
// comes from the file index's own checksum, the text from the program's extractor.
namespace teroa::app::wrappers {

CommandReply extract_local_file_key_sentences(CommandCall& call) {
    TEROA_TRY(auto db, call.state<store::LocalDbState>("state"));
    TEROA_TRY(text::LocalFileKeySentenceInput input, call.input<text::LocalFileKeySentenceInput>());
    return reply_with(text::extract_local_file_key_sentences(*db, input, files::file_checksum,
                                                             document_text_extractor(call.app())));
}

}  // namespace teroa::app::wrappers
