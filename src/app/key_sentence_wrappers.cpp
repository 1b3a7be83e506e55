#include "app/command_wrappers.h"
#include "app/shared_state.h"
#include "files/file_checksum.h"
#include "store/local_db.h"
#include "text/analysis_ledger.h"
#include "text/local_file_key_sentences.h"

// The key-sentence summary and the ledger of analysis requests: "state" is the shared connection;
// the checksum of a row without one comes from the file index's own checksum, the text from the
// program's extractor.
namespace teroa::app::wrappers {

CommandReply extract_local_file_key_sentences(CommandCall& call) {
    TEROA_TRY(auto db, call.state<store::LocalDbState>("state"));
    TEROA_TRY(text::LocalFileKeySentenceInput input, call.input<text::LocalFileKeySentenceInput>());
    return reply_with(text::extract_local_file_key_sentences(*db, input, files::file_checksum,
                                                             document_text_extractor(call.app())));
}

CommandReply get_local_file_analysis_status(CommandCall& call) {
    TEROA_TRY(auto db, call.state<store::LocalDbState>("state"));
    TEROA_TRY(std::optional<text::LocalFileAnalysisStatusInput> input,
              call.optional_input<text::LocalFileAnalysisStatusInput>());
    return reply_with(text::get_local_file_analysis_status(*db, input));
}

CommandReply mark_local_file_analyses_sent(CommandCall& call) {
    TEROA_TRY(auto db, call.state<store::LocalDbState>("state"));
    TEROA_TRY(text::LocalFileAnalysesMarkInput input, call.input<text::LocalFileAnalysesMarkInput>());
    return reply_with(text::mark_local_file_analyses_sent(*db, input));
}

CommandReply stage_local_file_analysis_backfill(CommandCall& call) {
    TEROA_TRY(auto db, call.state<store::LocalDbState>("state"));
    TEROA_TRY(std::optional<text::LocalFileAnalysisBackfillStageInput> input,
              call.optional_input<text::LocalFileAnalysisBackfillStageInput>());
    return reply_with(text::stage_local_file_analysis_backfill(*db, input));
}

}  // namespace teroa::app::wrappers
