#include "search/phrase_snippet.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "store/fts5_api.h"

namespace teroa::search {
namespace {

// Sentence-start bonuses of snippet()'s scoring: a window that begins a sentence is preferred,
// the text's first one most.
constexpr int first_match_score = 1000;
constexpr int text_start_bonus = 120;
constexpr int sentence_start_bonus = 100;

bool continues(unsigned char byte) { return (byte & 0xC0) == 0x80; }
bool blank(unsigned char byte) { return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r'; }

constexpr std::uint64_t high_bits = 0x8080808080808080ull;
constexpr std::uint64_t low_bits = 0x7F7F7F7F7F7F7F7Full;

std::uint64_t word_at(const unsigned char* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// Characters beginning in eight bytes of a text where every continuation byte follows a lead
// byte: the bytes that are neither NUL nor a continuation.
int starts_in_word(std::uint64_t word) {
    const std::uint64_t nonzero = (((word & low_bits) + low_bits) | word) & high_bits;
    const std::uint64_t continuation = word & ~(word << 1) & high_bits;
    const std::uint64_t starts = nonzero & ~continuation;
    return static_cast<int>(((starts >> 7) * 0x0101010101010101ull) >> 56);
}

#if defined(__SSE2__)
// The same count for `blocks` (at most 255) blocks of sixteen bytes: each lane counts the bytes
// that begin no character, and the lanes are summed once at the end.
int starts_in_blocks(const unsigned char* bytes, int blocks) {
    const __m128i zero = _mm_setzero_si128();
    __m128i others = zero;
    for (int k = 0; k < blocks; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * k));
        const __m128i continuation = _mm_cmpeq_epi8(_mm_and_si128(v, _mm_set1_epi8(static_cast<char>(0xC0))),
                                                    _mm_set1_epi8(static_cast<char>(0x80)));
        others = _mm_sub_epi8(others, _mm_or_si128(continuation, _mm_cmpeq_epi8(v, zero)));
    }
    const __m128i sums = _mm_sad_epu8(others, zero);
    return 16 * blocks - (_mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
}
#endif

// A continuation byte that no lead byte takes: at the start, or after an ASCII byte or NUL.
bool has_lone_continuation(const unsigned char* bytes, int n) {
    if (n > 0 && continues(bytes[0])) return true;
    int i = 1;
#if defined(__SSE2__)
    __m128i lone = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i - 1));
        const __m128i continuation = _mm_cmpeq_epi8(_mm_and_si128(v, _mm_set1_epi8(static_cast<char>(0xC0))),
                                                    _mm_set1_epi8(static_cast<char>(0x80)));
        const __m128i ascii_before = _mm_cmpgt_epi8(before, _mm_set1_epi8(-1));
        lone = _mm_or_si128(lone, _mm_and_si128(continuation, ascii_before));
    }
    if (_mm_movemask_epi8(lone) != 0) return true;
#endif
    std::uint64_t found = 0;
    for (; i + 8 <= n; i += 8) {
        const std::uint64_t word = word_at(bytes + i);
        const std::uint64_t before = word_at(bytes + i - 1);
        found |= word & ~(word << 1) & ~before & high_bits;
    }
    for (; i < n; ++i)
        found |= continues(bytes[i]) && bytes[i - 1] < 0x80;
    return found != 0;
}

// The characters of a column's text as the trigram tokenizer steps through it: a lead byte from
// 0xC0 up takes every continuation byte after it, any other byte stands alone, and NUL bytes are
// skipped. Token k of the column begins at character k and ends where character k + 3 begins.
// Most texts are read forward by counting, eight bytes at a time; a text with a lone
// continuation byte gets a table of every character's offset instead.
struct Characters {
    const unsigned char* bytes = nullptr;
    int size = 0;
    bool counted = true;
    std::vector<int> table;
    // The forward reader: `next` characters begin before byte `at`.
    int at = 0;
    int next = 0;

    Characters(const unsigned char* text, int n) : bytes(text), size(n) {
        if (!has_lone_continuation(bytes, size)) return;
        counted = false;
        for (int i = 0; i < size;) {
            if (bytes[i] == 0) {
                ++i;
                continue;
            }
            table.push_back(i);
            const bool lead = bytes[i] >= 0xC0;
            ++i;
            if (lead)
                while (i < size && continues(bytes[i]))
                    ++i;
        }
    }

    bool begins(int i) const { return bytes[i] != 0 && !continues(bytes[i]); }

    // The byte offset of character p, or the text's size when it has fewer characters.
    int offset(int p) {
        if (!counted) return p < static_cast<int>(table.size()) ? table[static_cast<std::size_t>(p)] : size;
        if (p < next) at = next = 0;
#if defined(__SSE2__)
        // Long strides first, then single blocks up to the one where character p begins.
        for (const int blocks : {16, 1}) {
            while (at + 16 * blocks <= size) {
                const int here = starts_in_blocks(bytes + at, blocks);
                if (next + here > p) break;
                next += here;
                at += 16 * blocks;
            }
        }
#endif
        while (at + 8 <= size) {
            const int here = starts_in_word(word_at(bytes + at));
            if (next + here > p) break;
            next += here;
            at += 8;
        }
        for (; at < size; ++at) {
            if (!begins(at)) continue;
            if (next == p) return at;
            ++next;
        }
        return size;
    }

    // The byte offset of the character before the one at `offset` (character p > 0).
    int before(int offset, int p) {
        if (!counted) return table[static_cast<std::size_t>(p - 1)];
        int i = offset - 1;
        while (!begins(i))
            --i;
        return i;
    }
};

// Whether the token at character p (at byte `offset`) begins a sentence as snippet() sees it:
// the first token, or one after white space that follows a full stop or a colon. `run` caches
// the last stretch of white space looked through, so that a backward walk through a long one
// stays linear.
struct BlankRun {
    int low = -1;   // the byte before the stretch (-1: the text's start)
    int high = -1;  // its last byte; high < low + 1 when empty
};

bool sentence_starts(const unsigned char* bytes, int offset, int p, BlankRun& run) {
    if (p == 0) return true;
    const int last = offset - 1;
    if (last < 0 || !blank(bytes[last])) return false;
    int i = 0;
    if (last > run.low && last <= run.high) {
        i = run.low;
    } else {
        i = last;
        while (i >= 0 && blank(bytes[i]))
            --i;
        run = BlankRun{i, last};
    }
    return i >= 0 && (bytes[i] == '.' || bytes[i] == ':');
}

// The groups of overlapping matches that snippet()'s highlighter walks, in order.
struct MatchGroups {
    const std::vector<int>& matches;
    int phrase_tokens;
    std::size_t next = 0;
    int start = -1;
    int end = -1;

    void advance() {
        start = end = -1;
        while (next < matches.size()) {
            const int at = matches[next];
            const int last = at - 1 + phrase_tokens;
            if (start < 0) {
                start = at;
                end = last;
            } else if (at <= end) {
                end = std::max(end, last);
            } else {
                break;
            }
            ++next;
        }
    }
};

// Appends as SQLite's "%.*s" does: at most n bytes (a negative n counts as its size), never past
// a NUL.
void append(std::string& out, const char* text, int n, const char* end) {
    if (n < 0) n = -n;
    const char* stop = std::min(text + n, end);
    const char* nul = static_cast<const char*>(std::memchr(text, 0, static_cast<std::size_t>(stop - text)));
    out.append(text, static_cast<std::size_t>((nul != nullptr ? nul : stop) - text));
}

void append(std::string& out, std::string_view text) {
    append(out, text.data(), static_cast<int>(text.size()), text.data() + text.size());
}

// The first token of the window snippet() chooses, scored as it scores them: for each match in
// turn, a window around it, then the window from the sentence start before it. A window scores
// 1000 for its first match and 1 for each further one, plus the sentence bonus; the first of
// the highest wins.
struct Best {
    int score = 0;
    int start = 0;
    bool needs_every_match = false;  // the matches were cut before the search could end
};

// Whether any token from byte `from` on can begin a sentence (see sentence_starts): each one
// follows white space after a full stop or a colon, so none does when the last of those stands
// before the white space that ends right before `from`. `last_stop` is the last full stop or
// colon of the text (-1: none).
bool sentence_start_from(const unsigned char* bytes, int from, int last_stop) {
    int i = from - 1;
    while (i >= 0 && blank(bytes[i]))
        --i;
    return last_stop >= std::max(i, 0);
}

// The last full stop or colon of a text; -1 when it has neither.
int last_stop_of(const unsigned char* bytes, int size) {
    int last = -1;
    for (const int stop : {'.', ':'}) {
        const void* found = ::memrchr(bytes, stop, static_cast<std::size_t>(size));
        if (found != nullptr) last = std::max(last, static_cast<int>(static_cast<const unsigned char*>(found) - bytes));
    }
    return last;
}

// The score of the window of `tokens` tokens from `start`; `last` gets its last match.
int window_score(const std::vector<int>& matches, int start, int tokens, int* last) {
    int score = 0;
    for (auto it = std::lower_bound(matches.begin(), matches.end(), start);
         it != matches.end() && *it < start + tokens; ++it) {
        score += score == 0 ? first_match_score : 1;
        if (last != nullptr) *last = *it;
    }
    return score;
}

Best best_window(const PhraseSnippetRequest& request, Characters& characters) {
    const std::vector<int>& matches = request.matches;
    const int tokens = request.tokens;
    const int column_tokens = request.column_tokens;
    const auto* bytes = reinterpret_cast<const unsigned char*>(request.text);
    Best best;
    int previous = -1;
    bool previous_starts = false;
    BlankRun run;
    // No window scores more than a match on every token and a sentence start (the text's own
    // start only within the first window): once the best reaches that, no later one beats it,
    // and a text of millions of matches is not walked to its end.
    const int full_window = first_match_score + tokens - 1;
    // Once the best scores as a full window, only a window from a sentence start can beat it:
    // where no sentence starts after the last match looked at, the rest are not walked either.
    std::optional<int> last_stop;
    int previous_offset = 0;
    const int kept_last = matches.empty() ? -1 : matches.back();
    for (const int at : matches) {
        if (best.score >= full_window + text_start_bonus) break;
        if (at >= tokens && best.score >= full_window + sentence_start_bonus) break;
        if (best.score >= full_window) {
            if (column_tokens <= tokens) break;  // no window from a sentence start is scored
            if (!last_stop.has_value()) last_stop = last_stop_of(bytes, request.text_bytes);
            // (The text's first token always begins a sentence.)
            if (previous > 0 && *last_stop < previous_offset &&
                !sentence_start_from(bytes, previous_offset, *last_stop))
                break;
        }
        // The windows from here reach past the matches kept.
        if (request.matches_cut && at + tokens > kept_last) {
            best.needs_every_match = true;
            return best;
        }
        int last = at;
        const int score = window_score(matches, at, tokens, &last);
        std::int64_t start = at - (tokens - (last + request.phrase_tokens - at)) / 2;
        if (start + tokens > column_tokens) start = column_tokens - tokens;
        if (start < 0) start = 0;
        if (score > best.score) best = Best{score, static_cast<int>(start)};
        if (column_tokens <= tokens) continue;

        // The sentence start before this match, looked for only as far back as it can matter:
        // one further back holds no match in its window (its score cannot win) or is the same
        // start an earlier match already scored, unless that match stood at the start itself.
        const int floor =
            previous >= 0 && previous_starts ? previous : std::max({previous + 1, at - tokens + 1, 0});
        int offset = characters.offset(at);
        const bool here_starts = sentence_starts(bytes, offset, at, run);
        for (int p = at; p >= floor; --p) {
            if (p < at) offset = characters.before(offset, p + 1);
            if (p < at ? !sentence_starts(bytes, offset, p, run) : !here_starts) continue;
            if (p < at) {
                const int sentence = window_score(matches, p, tokens, nullptr) +
                                     (p == 0 ? text_start_bonus : sentence_start_bonus);
                if (sentence > best.score) best = Best{sentence, p};
            }
            break;
        }
        previous = at;
        previous_offset = characters.offset(at);
        previous_starts = here_starts;
    }
    if (request.matches_cut && matches.empty()) best.needs_every_match = true;
    return best;
}

}  // namespace

PhraseSnippet compute_phrase_snippet(const PhraseSnippetRequest& request) {
    PhraseSnippet answer;
    if (request.text == nullptr) {
        answer.null = true;
        return answer;
    }
    for (const int at : request.matches)
        if (at > request.column_tokens) {
            answer.code = SQLITE_CORRUPT_VTAB;
            return answer;
        }
    if (request.matches_cut && request.last_match > request.column_tokens) {
        answer.code = SQLITE_CORRUPT_VTAB;
        return answer;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(request.text);
    const char* text_end = request.text + request.text_bytes;
    Characters characters(bytes, request.text_bytes);
    const Best best = best_window(request, characters);
    // The highlighter merges the window's matches with any that overlap them.
    if (best.needs_every_match ||
        (request.matches_cut && request.matches.back() <= best.start + request.tokens - 1 + request.phrase_tokens)) {
        answer.needs_every_match = true;
        return answer;
    }

    // The highlighter over the chosen window, as snippet() runs it.
    const int range_start = best.start;
    const int range_end = best.start + request.tokens - 1;
    std::string& out = answer.text;
    if (range_start > 0) append(out, request.ellipsis);
    MatchGroups groups{request.matches, request.phrase_tokens};
    groups.advance();
    while (groups.start >= 0 && groups.start < range_start)
        groups.advance();
    // Where the window's characters begin, and the three after it.
    std::vector<int> begins;
    for (int p = range_start; p <= range_end + 3; ++p)
        begins.push_back(characters.offset(p));
    int copied = 0;
    bool open = false;
    for (int p = range_start; p <= range_end; ++p) {
        const std::size_t i = static_cast<std::size_t>(p - range_start);
        if (begins[i + 2] >= request.text_bytes) break;  // the text has no token p
        const int token_start = begins[i];
        const int token_end = begins[i + 3];
        if (range_start != 0 && p == range_start) copied = token_start;
        if (open && (p <= groups.start || groups.start < 0) && token_start > copied) {
            append(out, request.close);
            open = false;
        }
        if (p == groups.start && !open) {
            append(out, request.text + copied, token_start - copied, text_end);
            append(out, request.open);
            copied = token_start;
            open = true;
        }
        if (p == groups.end) {
            if (!open) {
                append(out, request.open);
                open = true;
            }
            append(out, request.text + copied, token_end - copied, text_end);
            copied = token_end;
            groups.advance();
        }
        if (p == range_end) {
            if (open) {
                if (groups.start >= 0 && p >= groups.start) {
                    append(out, request.text + copied, token_end - copied, text_end);
                    copied = token_end;
                }
                append(out, request.close);
                open = false;
            }
            append(out, request.text + copied, token_end - copied, text_end);
            copied = token_end;
        }
    }
    if (open) append(out, request.close);
    if (range_end >= request.column_tokens - 1) {
        append(out, request.text + copied, request.text_bytes - copied, text_end);
    } else {
        append(out, request.ellipsis);
    }
    return answer;
}

Result<std::optional<std::string>> phrase_snippet_of_row(
    sqlite::Statement& text_query, std::int64_t rowid, PhraseSnippetRequest request,
    const std::function<Result<std::vector<int>>()>& every_match) {
    using Found = std::optional<std::string>;
    TEROA_CHECK(text_query.reset());
    TEROA_CHECK(text_query.bind(1, rowid));
    TEROA_TRY(const bool found, text_query.step());
    if (!found) return Found{};
    request.text = reinterpret_cast<const char*>(sqlite3_column_text(text_query.handle(), 0));
    request.text_bytes = sqlite3_column_bytes(text_query.handle(), 0);
    if (request.text == nullptr && sqlite3_column_type(text_query.handle(), 0) != SQLITE_NULL)
        return fail("out of memory");
    PhraseSnippet answer = compute_phrase_snippet(request);
    if (answer.needs_every_match) {
        // Read while the text is still the statement's: the other statement reads its own copy.
        TEROA_TRY(request.matches, every_match());
        request.matches_cut = false;
        answer = compute_phrase_snippet(request);
    }
    if (answer.code != SQLITE_OK) return fail(sqlite3_errstr(answer.code));
    if (answer.null) return Found{};
    return Found{std::move(answer.text)};
}

namespace {

std::string_view value_text(sqlite3_value* value) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    return text != nullptr ? std::string_view(text) : std::string_view();
}

void phrase_snippet(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* context, int argc,
                    sqlite3_value** argv) {
    if (argc != 5) {
        sqlite3_result_error(context, "wrong number of arguments to function phrase_snippet()", -1);
        return;
    }
    if (api->xPhraseCount(fts) != 1) {
        sqlite3_result_error(context, "phrase_snippet() serves a query of one phrase", -1);
        return;
    }
    try {
        PhraseSnippetRequest request;
        const int column = sqlite3_value_int(argv[0]);
        request.open = value_text(argv[1]);
        request.close = value_text(argv[2]);
        request.ellipsis = value_text(argv[3]);
        request.tokens = sqlite3_value_int(argv[4]);
        if (request.tokens < 1 || request.tokens > 64) {
            sqlite3_result_error(context, "phrase_snippet() takes 1 to 64 tokens", -1);
            return;
        }
        request.phrase_tokens = api->xPhraseSize(fts, 0);
        int count = 0;
        int rc = api->xInstCount(fts, &count);
        for (int i = 0; rc == SQLITE_OK && i < count; ++i) {
            int phrase = 0;
            int in_column = 0;
            int offset = 0;
            rc = api->xInst(fts, i, &phrase, &in_column, &offset);
            if (rc == SQLITE_OK && in_column == column) request.matches.push_back(offset);
        }
        if (rc == SQLITE_OK) rc = api->xColumnSize(fts, column, &request.column_tokens);
        if (rc == SQLITE_OK) rc = api->xColumnText(fts, column, &request.text, &request.text_bytes);
        if (rc != SQLITE_OK) {
            sqlite3_result_error_code(context, rc);
            return;
        }
        const PhraseSnippet answer = compute_phrase_snippet(request);
        if (answer.code != SQLITE_OK) {
            sqlite3_result_error_code(context, answer.code);
        } else if (answer.null) {
            sqlite3_result_null(context);
        } else {
            sqlite3_result_text(context, answer.text.data(), static_cast<int>(answer.text.size()),
                                SQLITE_TRANSIENT);
        }
    } catch (const std::bad_alloc&) {
        sqlite3_result_error_nomem(context);
    }
}

}  // namespace

Status ensure_phrase_snippet(sqlite::Connection& db) {
    return store::ensure_fts5_function(db, phrase_snippet_function, phrase_snippet);
}

}  // namespace teroa::search
