#include "text/xml_elements.h"

#include "core/unicode.h"
#include "text/text_helpers.h"

namespace teroa::text {

namespace {

// Whether the character at `pos` ends a tag name: white space, '/' or '>'.
bool ends_tag_name(std::string_view xml, std::size_t pos) {
    if (pos >= xml.size()) return false;
    if (xml[pos] == '/' || xml[pos] == '>') return true;
    return unicode::is_white_space(unicode::next_char(xml, pos));
}

bool is_self_closing(std::string_view start_tag) {
    // start_tag ends with '>'; look at what stands before it, past any white space.
    const std::string_view inner = unicode::trim_end(start_tag.substr(0, start_tag.size() - 1));
    return !inner.empty() && inner.back() == '/';
}

}  // namespace

std::optional<XmlElement> next_xml_element(std::string_view xml, std::string_view name, std::size_t from) {
    std::size_t pos = from;
    while (pos < xml.size()) {
        const std::size_t open = xml.find('<', pos);
        if (open == std::string_view::npos) return std::nullopt;
        if (xml.substr(open + 1, name.size()) != name || !ends_tag_name(xml, open + 1 + name.size())) {
            pos = open + 1;
            continue;
        }
        const std::size_t close = xml.find('>', open + 1 + name.size());
        if (close == std::string_view::npos) return std::nullopt;
        const std::string_view start_tag = xml.substr(open, close - open + 1);
        if (is_self_closing(start_tag)) {
            pos = close + 1;
            continue;
        }
        const std::size_t content_begin = close + 1;
        std::string close_tag;
        close_tag.reserve(name.size() + 3);
        close_tag.append("</").append(name).append(">");
        const std::size_t close_at = xml.find(close_tag, content_begin);
        if (close_at == std::string_view::npos) return std::nullopt;
        return XmlElement{start_tag, xml.substr(content_begin, close_at - content_begin),
                          close_at + close_tag.size()};
    }
    return std::nullopt;
}

std::string concat_text_elements(std::string_view region, std::string_view name) {
    std::string out;
    std::size_t pos = 0;
    while (auto element = next_xml_element(region, name, pos)) {
        out += decode_xml_entities(element->content);
        pos = element->end;
    }
    return out;
}

std::optional<std::string> first_element_text(std::string_view region, std::string_view name) {
    const auto element = next_xml_element(region, name, 0);
    if (!element) return std::nullopt;
    return decode_xml_entities(element->content);
}

}  // namespace teroa::text
