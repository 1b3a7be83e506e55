// Event times and image paths come from pages and from other processes: whatever the bytes, the
// day helpers must neither crash nor break their own promises.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "tracking/activity.h"
#include "tracking/usage_days.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = size == 0 ? 0 : data[0] % (size + 1);
    const std::string summary(text.substr(0, cut));
    const std::string_view occurred = text.substr(cut);

    const std::string stored = teroa::tracking::normalize_occurred_at(occurred, summary);
    if (teroa::tracking::is_date_shaped(summary) && stored.compare(0, summary.size(), summary) != 0)
        std::abort();

    if (const auto instant = teroa::tracking::parse_rfc3339(text)) {
        // The local form reads back as the same instant (unless the offset moved it out of the
        // four-digit years, which RFC 3339 cannot write).
        const std::string local = teroa::tracking::format_local_rfc3339(*instant);
        const auto again = teroa::tracking::parse_rfc3339(local);
        const bool four_digit_year = !local.empty() && local[0] >= '0' && local[0] <= '9';
        if (four_digit_year &&
            (!again || again->seconds != instant->seconds || again->nanos != instant->nanos))
            std::abort();
    }
    if (const auto next = teroa::tracking::next_calendar_day(text)) {
        if (next->size() == 10 && !teroa::tracking::is_date_shaped(*next)) std::abort();
    }
    (void)teroa::tracking::image_file_stem(text);
    return 0;
}
