/*
 * Reads a PDF's text page by page through poppler, and turns a document that will not open, a
 * locked one or a standard exception into a failed Result.
 */
#include "text/pdf_library.h"

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page.h>

#include <exception>
#include <memory>
#include <mutex>

namespace teroa::text {
namespace {

// The library reports every recoverable oddity of a damaged file; callers only want the outcome.
void ignore_library_message(const std::string&, void*) {}

}  // namespace

Result<std::string> pdf_library_text(const std::filesystem::path& path) {
    static std::once_flag quiet;
    // The error function is process-wide, so it is installed once, even when several threads
    // arrive together, and before the first load can report anything.
    std::call_once(quiet, [] { poppler::set_debug_error_function(ignore_library_message, nullptr); });
    try {
        const std::unique_ptr<poppler::document> document(poppler::document::load_from_file(path.string()));
        if (!document) return fail("pdf library could not open the document");
        if (document->is_locked()) return fail("pdf document is encrypted");
        std::string text;
        const int pages = document->pages();
        for (int index = 0; index < pages; ++index) {
            const std::unique_ptr<poppler::page> page(document->create_page(index));
            // A page that cannot be created is left out and the rest are still read; one that
            // loads without text still adds its line feed.
            if (!page) continue;
            const poppler::byte_array utf8 = page->text().to_utf8();
            text.append(utf8.begin(), utf8.end());
            text.push_back('\n');
        }
        return text;
    } catch (const std::exception& error) {
        return fail(std::string("pdf library failed: ") + error.what());
    }
}

}  // namespace teroa::text
