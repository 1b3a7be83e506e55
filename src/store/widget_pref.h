#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "core/record.h"
#include "core/result.h"
#include "store/local_db.h"

// Small widget settings that never leave the device, one JSON text per (cache key, kind).
namespace teroa::store {

struct WidgetPrefStoreInput {
    std::string cache_key;
    std::string kind;
    std::string value_json;

    static constexpr std::string_view record_name = "WidgetPrefStoreInput";
    static constexpr auto fields() {
        using R = WidgetPrefStoreInput;
        return std::tuple{record::field("cacheKey", &R::cache_key), record::field("kind", &R::kind),
                          record::field("valueJson", &R::value_json)};
    }
};

struct WidgetPrefReadInput {
    std::string cache_key;
    std::string kind;

    static constexpr std::string_view record_name = "WidgetPrefReadInput";
    static constexpr auto fields() {
        using R = WidgetPrefReadInput;
        return std::tuple{record::field("cacheKey", &R::cache_key), record::field("kind", &R::kind)};
    }
};

struct WidgetPrefRecord {
    std::string value_json;

    static constexpr std::string_view record_name = "WidgetPrefRecord";
    static constexpr auto fields() {
        return std::tuple{record::field("valueJson", &WidgetPrefRecord::value_json)};
    }
};

// Stores under the trimmed pair; the lock is taken before any test of the input.
Status store_widget_pref(LocalDbState& db, const WidgetPrefStoreInput& input);
// Looks the pair up exactly as given, untrimmed.
Result<std::optional<WidgetPrefRecord>> read_widget_pref(LocalDbState& db, const WidgetPrefReadInput& input);

}  // namespace teroa::store
