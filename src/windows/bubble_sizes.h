#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/guarded.h"

// The sizes that the user gave widget bubbles by dragging a corner, and the limits they are kept in.
namespace teroa::windows {

struct BubbleSize {
    double width = 0;
    double height = 0;
    friend bool operator==(const BubbleSize&, const BubbleSize&) = default;
};

// The size a bubble opens at when the user has not resized it; compared on the whole text.
BubbleSize default_bubble_size(std::string_view bubble_type);

// Rounds each axis to the nearest whole number (halves away from zero), then keeps it between the
// default and 1.6 times the default (rounded the same way). A NaN request stays NaN.
BubbleSize clamp_bubble_size(std::string_view bubble_type, double width, double height);

// The process-wide table, keyed by the bubble type text exactly. Entries are added or replaced,
// never removed. A poisoned lock reads as an empty table and stores nothing.
class WidgetBubbleSizes {
public:
    WidgetBubbleSizes() : sizes_("widget bubble sizes lock failed") {}

    void remember(std::string_view bubble_type, BubbleSize size);
    std::optional<BubbleSize> find(std::string_view bubble_type);

    void poison_for_test() { sizes_.poison_for_test(); }
    // Empties the table, so that a test leaves the process's table as it found it.
    void forget_all_for_test() {
        if (auto held = sizes_.lock(); held.ok()) (*held)->clear();
    }

private:
    Guarded<std::map<std::string, BubbleSize, std::less<>>> sizes_;
};

// The one table of the process, created empty on first use.
WidgetBubbleSizes& widget_bubble_sizes();

// Stores the size unchanged (callers clamp first).
void remember_bubble_size(std::string_view bubble_type, BubbleSize size,
                          WidgetBubbleSizes& sizes = widget_bubble_sizes());

}  // namespace teroa::windows
