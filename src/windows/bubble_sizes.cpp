/*
 * Holds the default size of each bubble type, the clamp built on it, and a locked table of sizes
 * the user chose. The clamp and the table are independent: the table neither checks nor changes
 * what it is given, so a caller clamps before it remembers. Lookups report a missing entry as no
 * value and do not substitute the default.
 */
#include "windows/bubble_sizes.h"

#include <cmath>

namespace teroa::windows {
namespace {

// Nearest whole number, halves away from zero; NaN stays NaN so that the clamp passes it through.
double round_half_away(double value) { return std::round(value); }

double clamp_axis(double requested, double minimum, double maximum) {
    double value = round_half_away(requested);
    // Both comparisons are false for NaN, which is why it comes out unchanged; an infinite request
    // ends at one of the bounds.
    if (value < minimum) value = minimum;
    if (value > maximum) value = maximum;
    return value;
}

}  // namespace

BubbleSize default_bubble_size(std::string_view bubble_type) {
    if (bubble_type == "resource") return {368, 374};
    if (bubble_type == "schedule") return {368, 384};
    if (bubble_type == "agent") return {376, 464};
    if (bubble_type == "timer") return {400, 444};
    if (bubble_type == "chat") return {380, 464};
    if (bubble_type == "memo") return {352, 364};
    // Any other text gets this size, including an empty or differently cased one.
    return {368, 404};
}

BubbleSize clamp_bubble_size(std::string_view bubble_type, double width, double height) {
    const BubbleSize base = default_bubble_size(bubble_type);
    // The default is also the minimum, so a bubble can grow but not shrink below it. For
    // "resource", 368 * 1.6 = 588.8 gives a maximum width of 589, and 374 * 1.6 = 598.4 a maximum
    // height of 598.
    const double max_width = round_half_away(base.width * 1.6);
    const double max_height = round_half_away(base.height * 1.6);
    return {clamp_axis(width, base.width, max_width), clamp_axis(height, base.height, max_height)};
}

void WidgetBubbleSizes::remember(std::string_view bubble_type, BubbleSize size) {
    auto held = sizes_.lock();
    if (!held.ok()) return;
    (**held).insert_or_assign(std::string(bubble_type), size);
}

std::optional<BubbleSize> WidgetBubbleSizes::find(std::string_view bubble_type) {
    auto held = sizes_.lock();
    if (!held.ok()) return std::nullopt;
    const auto& sizes = **held;
    // The map's transparent comparison lets the text be looked up without building a string.
    const auto it = sizes.find(bubble_type);
    if (it == sizes.end()) return std::nullopt;
    return it->second;
}

WidgetBubbleSizes& widget_bubble_sizes() {
    static WidgetBubbleSizes sizes;
    return sizes;
}

void remember_bubble_size(std::string_view bubble_type, BubbleSize size, WidgetBubbleSizes& sizes) {
    sizes.remember(bubble_type, size);
}

}  // namespace teroa::windows
