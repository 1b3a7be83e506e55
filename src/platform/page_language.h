#pragma once

#include <mutex>
#include <string>
#include <string_view>

// The language the shell's own pages show, as their documents say it (the lang attribute of the
// root element). The backend hands it to the web engine, so that what the engine draws by itself
// (the text of a date or time field) follows the pages' language rather than the process's, and
// native texts the pages cause (a dialog's title) can be chosen by it.
namespace teroa::platform {

// `tag` when it is a plain language tag ("ko", "en-US", "zh-Hant-TW"): a primary subtag of two or
// three letters, then subtags of one to eight letters or digits after hyphens, 35 characters at
// most; empty for anything else (a page's text never reaches the engine unchecked).
std::string page_language_tag(std::string_view tag);

// The primary subtag of a valid tag in lower case ("ko" of "ko-KR"); empty otherwise.
std::string primary_language(std::string_view tag);

// The tag the pages last said, kept by each backend in its state registry; empty until one did.
class PageLanguage {
public:
    std::string tag() const;
    // Keeps `tag` when it is valid; true when that changed what is kept.
    bool adopt(std::string_view tag);

private:
    mutable std::mutex mutex_;
    std::string tag_;
};

}  // namespace teroa::platform
