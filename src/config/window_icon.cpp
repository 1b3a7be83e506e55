/*
 * Turns a character drawing into RGBA bytes at compile time, so the icon needs no file and no
 * decoding at run time. pixel picks four channel bytes for a character, paint_icon lays them end
 * to end, and callers get a reference to the one constant result.
 */
#include "config/window_icon.h"

#include <string_view>

namespace teroa {

namespace {

// A pale blue speech bubble on a transparent ground: "." ground, "o" outline, "b" body,
// "h" highlight.
constexpr std::string_view kBubble[WindowIcon::kHeight] = {
    "....oooooooo....",  //
    "..oobbbbbbbboo..",  //
    ".obhhbbbbbbbbbo.",  //
    ".obhbbbbbbbbbbo.",  //
    "obhbbbbbbbbbbbbo",  //
    "obbbbbbbbbbbbbbo",  //
    "obbbbbbbbbbbbbbo",  //
    "obbbbbbbbbbbbbbo",  //
    "obbbbbbbbbbbbbbo",  //
    "obbbbbbbbbbbbbbo",  //
    ".obbbbbbbbbbbbo.",  //
    ".oobbbbbbbbbboo.",  //
    "...oobbbbbboo...",  //
    "...obbooooooo...",  //
    "...obo..........",  //
    "...oo...........",  //
};

// Any character without a case of its own becomes a fully transparent pixel.
constexpr std::array<std::uint8_t, 4> pixel(char c) {
    switch (c) {
        case 'o':
            return {0x5b, 0x9b, 0xd5, 0xff};
        case 'b':
            return {0xb9, 0xdf, 0xfa, 0xff};
        case 'h':
            return {0xf4, 0xfb, 0xff, 0xff};
        default:
            return {0, 0, 0, 0};
    }
}

constexpr WindowIcon paint_icon() {
    WindowIcon icon{};
    // Runs on across rows: the pixel at row r, column c starts at (r * 16 + c) * 4, so row 1,
    // column 2 starts at byte 72.
    std::size_t at = 0;
    for (const std::string_view row : kBubble) {
        for (const char c : row) {
            for (const std::uint8_t channel : pixel(c))
                icon.rgba[at++] = channel;
        }
    }
    return icon;
}

// The array type fixes the number of rows but not their widths. A short row would shift every
// pixel after it; a row left out is an empty view and fails here too.
constexpr bool rows_are_whole() {
    for (const std::string_view row : kBubble) {
        if (row.size() != WindowIcon::kWidth) return false;
    }
    return true;
}
static_assert(rows_are_whole());

constexpr WindowIcon kDefaultIcon = paint_icon();

}  // namespace

const WindowIcon& default_window_icon() { return kDefaultIcon; }

}  // namespace teroa
