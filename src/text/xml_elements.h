#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Element scanning by plain substring search, for the office XML members: no parser, no
// namespaces, no nesting. A start tag of X is '<' X followed by white space, '/' or '>'; it ends at
// the first '>'. Self-closing tags are passed over; content runs to the first "</X>".
namespace teroa::text {

struct XmlElement {
    std::string_view start_tag;  // from '<' to '>' inclusive
    std::string_view content;    // between the start tag and the close tag, raw
    std::size_t end = 0;         // offset just past the close tag, where the next search starts
};

// The next element named `name` with content at or after `from`; nothing when no start tag
// follows, or when the next one lacks its '>' or its close tag (the scan of the region ends there).
std::optional<XmlElement> next_xml_element(std::string_view xml, std::string_view name, std::size_t from);

// Contents of all elements named `name` in the region, entity-decoded, joined with nothing between.
std::string concat_text_elements(std::string_view region, std::string_view name);

// Content of the first element named `name` in the region, entity-decoded.
std::optional<std::string> first_element_text(std::string_view region, std::string_view name);

}  // namespace teroa::text
