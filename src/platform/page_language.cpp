/*
 * Checks language tags by shape alone and keeps the last accepted one under a mutex. Both adopt
 * and primary_language rely on page_language_tag, where an empty result means rejection; no subtag
 * is looked up in a registry.
 */
#include "platform/page_language.h"

namespace teroa::platform {
namespace {

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string page_language_tag(std::string_view tag) {
    if (tag.empty() || tag.size() > 35) return {};
    std::size_t start = 0;
    bool first = true;
    // The bound includes tag.size() so that a trailing hyphen is caught: for "en-" start becomes
    // 3, the loop runs once more with an empty part, and the tag is refused.
    while (start <= tag.size()) {
        std::size_t end = tag.find('-', start);
        if (end == std::string_view::npos) end = tag.size();
        const std::string_view part = tag.substr(start, end - start);
        if (first) {
            if (part.size() < 2 || part.size() > 3) return {};
            for (const char c : part)
                if (!is_letter(c)) return {};
        } else {
            if (part.empty() || part.size() > 8) return {};
            for (const char c : part)
                if (!is_letter(c) && !is_digit(c)) return {};
        }
        first = false;
        if (end == tag.size()) break;
        start = end + 1;
    }
    return std::string(tag);
}

std::string PageLanguage::tag() const {
    std::lock_guard<std::mutex> held(mutex_);
    return tag_;
}

bool PageLanguage::adopt(std::string_view tag) {
    std::string valid = page_language_tag(tag);
    if (valid.empty()) return false;
    std::lock_guard<std::mutex> held(mutex_);
    // The comparison is case-sensitive and the tag is stored as given, so "en-us" after "en-US"
    // counts as a change.
    if (valid == tag_) return false;
    tag_ = std::move(valid);
    return true;
}

std::string primary_language(std::string_view tag) {
    std::string valid = page_language_tag(tag);
    if (valid.empty()) return {};
    std::string primary = valid.substr(0, valid.find('-'));
    for (char& c : primary)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return primary;
}

}  // namespace teroa::platform
