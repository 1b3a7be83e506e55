#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "core/record.h"
#include "core/result.h"
#include "store/local_db.h"

// The last widget summary per cache key, shown while the service cannot be reached.
namespace teroa::store {

struct WidgetSummaryCacheStoreInput {
    std::optional<std::string> cache_key;
    std::string summary_json;

    static constexpr std::string_view record_name = "WidgetSummaryCacheStoreInput";
    static constexpr auto fields() {
        using R = WidgetSummaryCacheStoreInput;
        return std::tuple{record::field("cacheKey", &R::cache_key),
                          record::field("summaryJson", &R::summary_json)};
    }
};

struct WidgetSummaryCacheReadInput {
    std::optional<std::string> cache_key;

    static constexpr std::string_view record_name = "WidgetSummaryCacheReadInput";
    static constexpr auto fields() {
        return std::tuple{record::field("cacheKey", &WidgetSummaryCacheReadInput::cache_key)};
    }
};

struct WidgetSummaryCacheRecord {
    std::string cached_at;
    std::string summary_json;

    static constexpr std::string_view record_name = "WidgetSummaryCacheRecord";
    static constexpr auto fields() {
        using R = WidgetSummaryCacheRecord;
        return std::tuple{record::field("cachedAt", &R::cached_at),
                          record::field("summaryJson", &R::summary_json)};
    }
};

// "summary" for no key or a blank one, else "summary:" and the trimmed key.
std::string widget_summary_row_id(const std::optional<std::string>& cache_key);

Result<WidgetSummaryCacheRecord> store_widget_summary_cache(LocalDbState& db,
                                                            const WidgetSummaryCacheStoreInput& input);
// No input reads the row of no key. Nothing when no row has the id.
Result<std::optional<WidgetSummaryCacheRecord>> read_widget_summary_cache(
    LocalDbState& db, const std::optional<WidgetSummaryCacheReadInput>& input);

}  // namespace teroa::store
