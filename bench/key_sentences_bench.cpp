// Key-sentence summary of generated Korean documents: one long text at the largest request, and
// many short documents as a folder backfill would send them.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "core/unicode.h"
#include "text/key_sentence_scoring.h"
#include "text/key_sentence_selection.h"
#include "text/local_file_key_sentences.h"

namespace {

using namespace teroa;

// Builds Korean-looking text from seeded random draws and times the key-sentence summary over it,
// both as the whole call and as its separate stages. Word lists feed a sentence builder, which
// feeds a text builder that cuts to an exact character count. The long-text benchmarks share one
// text, built on first use, so their times can be set against each other. The stage benchmarks
// prepare the output of earlier stages before their loops, so only the named stage is timed.
const char* const words[] = {
    "프로젝트", "일정은",   "다음",   "주까지",   "확정한다", "디자인",   "시안을", "검토하고", "의견을",
    "정리한다", "회의록에", "따르면", "개발",     "범위는",   "로그인과", "결제",   "화면이다", "담당자는",
    "매주",     "금요일에", "진행",   "상황을",   "공유한다", "고객",     "요청에", "따라",     "일부",
    "기능을",   "조정할",   "수",     "있다",     "예산",     "집행",     "내역을", "월말에",   "보고한다",
    "테스트",   "환경은",   "별도로", "준비한다", "문서",
};
const char* const domain_words[] = {"계약조건",  "납품일",    "검수",     "착수금",     "잔금",
                                    "지급 조건", "업무 범위", "손해배상", "API 명세서", "deadline"};

// Every draw comes from the caller's generator in a fixed order, so adding, dropping or moving one
// changes all the text after it, and new figures no longer compare with old ones.
std::string korean_sentence(std::mt19937& random) {
    std::string sentence;
    // 6 to 17 words; the numbers added below do not count towards this.
    const int length = 6 + static_cast<int>(random() % 12);
    for (int w = 0; w < length; ++w) {
        if (w > 0) sentence += ' ';
        if (random() % 9 == 0) {
            sentence += domain_words[random() % std::size(domain_words)];
        } else {
            sentence += words[random() % std::size(words)];
        }
        if (random() % 25 == 0) sentence += " " + std::to_string(random() % 5000);
    }
    // The ending joins the last word or number without a space. About one sentence in ten also
    // closes a paragraph with a blank line.
    sentence += random() % 10 == 0 ? "다.\n\n" : "다. ";
    return sentence;
}

std::string korean_text(std::size_t chars, unsigned seed) {
    std::mt19937 random(seed);
    std::string text;
    std::size_t count = 0;
    // Whole sentences are added, so the text usually overshoots; reaching at least `chars` gives
    // the cut below enough characters to step over.
    while (count < chars) {
        const std::string sentence = korean_sentence(random);
        count += unicode::char_count(sentence);
        text += sentence;
    }
    // Exactly `chars` characters, as after the request's cut.
    std::size_t pos = 0;
    for (std::size_t i = 0; i < chars; ++i)
        unicode::next_char(text, pos);
    // `pos` is a byte offset just past the last kept character, so the cut never splits a
    // multi-byte Korean character.
    text.resize(pos);
    return text;
}

const std::string& long_korean_text() {
    static const std::string text = korean_text(120'000, 7);
    return text;
}

void BM_KeySentences_Korean120k_40(benchmark::State& state) {
    const std::string& text = long_korean_text();
    for (auto _ : state)
        benchmark::DoNotOptimize(text::key_sentences_of_text(text, 700, 40));
    // Items are characters, not calls, so the reported rate is characters per second.
    state.SetItemsProcessed(state.iterations() * 120'000);
    state.SetLabel("chars/s");
}
BENCHMARK(BM_KeySentences_Korean120k_40)->Unit(benchmark::kMillisecond);

// The stages of the long text on their own, to see where the time goes.
void BM_KeySentences_Korean120k_SplitOnly(benchmark::State& state) {
    const std::string& text = long_korean_text();
    for (auto _ : state)
        benchmark::DoNotOptimize(text::split_key_sentence_candidates(text));
    state.SetItemsProcessed(state.iterations() * 120'000);
}
BENCHMARK(BM_KeySentences_Korean120k_SplitOnly)->Unit(benchmark::kMillisecond);

void BM_KeySentences_Korean120k_ScoreOnly(benchmark::State& state) {
    const auto candidates = text::split_key_sentence_candidates(long_korean_text());
    for (auto _ : state)
        benchmark::DoNotOptimize(text::score_sentences(candidates));
    state.counters["candidates"] = static_cast<double>(candidates.size());
}
BENCHMARK(BM_KeySentences_Korean120k_ScoreOnly)->Unit(benchmark::kMillisecond);

void BM_KeySentences_Korean120k_SelectOnly40(benchmark::State& state) {
    const auto candidates = text::split_key_sentence_candidates(long_korean_text());
    const std::vector<double> scores = text::score_sentences(candidates);
    for (auto _ : state)
        benchmark::DoNotOptimize(text::select_key_sentences(candidates, scores, 40));
}
BENCHMARK(BM_KeySentences_Korean120k_SelectOnly40)->Unit(benchmark::kMillisecond);

void BM_KeySentences_1000ShortDocuments(benchmark::State& state) {
    std::vector<std::string> documents;
    std::size_t total_chars = 0;
    for (unsigned i = 0; i < 1000; ++i) {
        // Lengths run from 300 to 1199 characters: document 25 gets 300 + 925 % 900 = 325. Each
        // document has its own seed, 1000 to 1999.
        documents.push_back(korean_text(300 + (i * 37) % 900, 1000 + i));
        total_chars += unicode::char_count(documents.back());
    }
    for (auto _ : state) {
        for (const std::string& document : documents)
            benchmark::DoNotOptimize(text::key_sentences_of_text(document, 700, 18));
    }
    // One iteration goes through all the documents, so it counts their summed characters.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(total_chars));
    state.counters["documents"] = 1000;
}
BENCHMARK(BM_KeySentences_1000ShortDocuments)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
