#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

// A part of a LIKE pattern with "_" in it, read as where each of its characters stands: each
// character's places in the part fall into arithmetic progressions (a run of one letter, or a
// letter at every other place), and the part stands at a place when, for every progression,
// the text holds its character at each of its offsets from there. With a bitmap of the text's
// positions of a character, 64 positions a word, a progression of k offsets costs about log k
// shifted ANDs of bitmaps, shared by every progression of its character and step, plus two for
// itself: a part of few progressions is searched in a few words' work per 64 places, whatever
// its length, and exactly, with nothing to confirm.
namespace teroa::search {

struct Progression {
    std::size_t first = 0;  // the offset in the part of its first character
    std::size_t count = 1;  // offsets first, first + step, ...
};

struct ProgressionGroup {
    std::uint32_t character = 0;
    std::size_t step = 1;
    std::vector<Progression> progressions;  // by count, shortest first
};

struct ProgressionPlan {
    std::size_t part_size = 0;
    std::vector<ProgressionGroup> groups;  // those of one character next to each other
    // The words read and written per 64 places, bitmaps of the text counted as eight each.
    std::size_t cost = 0;
    // Whether it holds every literal of the part; else a place it passes may not hold the part.
    bool exact = true;
};

enum class Verdict { refused, accepted, given_up };

struct FilteredFind {
    std::size_t at = 0;
    bool given_up = false;  // `at` was refused, and the places after it not tried
};

// The progressions of a part that has "_" and a literal character, or none when they would cost
// more than `most_cost` words per 64 places.
std::optional<ProgressionPlan> plan_progressions(const std::vector<std::uint32_t>& part, std::size_t most_cost);

// Those of the part's progressions that cover the most offsets for at most `most_cost`: a test
// that every place where the part stands passes, exact when it holds them all. None when not
// even one fits.
std::optional<ProgressionPlan> filter_progressions(const std::vector<std::uint32_t>& part, std::size_t most_cost);

// The first i >= from such that the planned part stands at text[i]; text.size() when there is
// none. The plan is exact.
std::size_t find_by_progressions(const std::vector<std::uint32_t>& text, std::size_t from,
                                 const ProgressionPlan& plan);
// The same for a text of ASCII characters without NUL, letters folded: one byte a character.
std::size_t find_by_progressions(std::string_view folded_ascii, std::size_t from, const ProgressionPlan& plan);

// Each place from `from` on that the plan passes, in order, put to `confirm` until it accepts
// one or gives up: that place, or text.size() when none is accepted.
FilteredFind find_by_filter(const std::vector<std::uint32_t>& text, std::size_t from, const ProgressionPlan& plan,
                            const std::function<Verdict(std::size_t)>& confirm);
FilteredFind find_by_filter(std::string_view folded_ascii, std::size_t from, const ProgressionPlan& plan,
                            const std::function<Verdict(std::size_t)>& confirm);

}  // namespace teroa::search
