#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "text/key_sentences_split.h"

// How central and how useful each candidate sentence of one document is.
namespace teroa::text {

struct KeySentenceKeyword {
    std::string_view keyword;
    double weight;
};

// Vocabulary of contracts and work orders, in the order it is tested.
std::span<const KeySentenceKeyword> key_sentence_keywords();

// One score per candidate, in candidate order: BM25 within the document (its sentences are the
// collection), a capped bonus for domain keywords and ASCII digits, and a lead bonus for the
// first three candidates. Pure; meant for two or more candidates.
std::vector<double> score_sentences(const std::vector<KeySentenceCandidate>& candidates);

}  // namespace teroa::text
