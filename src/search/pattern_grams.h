#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// What the side index of the full-text table (store/search_grams.h) is asked for a LIKE pattern.
namespace teroa::search {

// What a LIKE pattern's literal runs (the parts between "%" and "_") need. `terms` are the grams
// every matching content holds; `longest_run_chars` counts the longest run's characters as the
// full-text module counts them when it narrows a LIKE (bytes that do not continue a sequence).
struct PatternGrams {
    std::vector<std::string> terms;
    std::size_t longest_run_chars = 0;
};
PatternGrams pattern_grams(std::string_view pattern);

}  // namespace teroa::search
