// What a hunspell dictionary's own files rule out before hunspell is asked: a word holding a
// pair of letters that few stems hold, where neither a stem, nor an affix's added text, nor the
// seam between them can put that pair there.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tormel::detail {

class WordFilter {
public:
    // A filter that rules nothing out.
    WordFilter() = default;

    // The filter of a dictionary by the text of its .aff and .dic, decoded from their encoding.
    // Where the .aff uses what the filter does not model (compounding, affixes on affixes,
    // BREAK on letters, CHECKSHARPS, the casing of Turkic languages), it rules nothing out.
    [[nodiscard]] static WordFilter build(std::u16string_view aff, std::u16string_view dic);

    // False only where hunspell answers that `word` is none of the dictionary's words; true
    // wherever only hunspell can tell.
    [[nodiscard]] bool may_be_word(std::u16string_view word) const;

    // The pairs it rules words out by, each two lowercase letters.
    [[nodiscard]] std::vector<std::u16string> pairs() const;

private:
    // What can put one pair into a word.
    struct PairFacts {
        std::vector<std::u16string> stems;     // the folded stems that hold it
        std::vector<std::u16string> suffixes;  // the added texts of suffixes that hold it
        std::vector<std::u16string> prefixes;  // of prefixes
    };

    [[nodiscard]] bool possible_at(std::u16string_view word, std::size_t at, const PairFacts& facts) const;

    // Each unit's lowercase where it is a letter whose case hunspell and ICU agree on and no
    // ICONV or IGNORE of the dictionary touches; 0 for every other unit, which leaves the word
    // to hunspell.
    std::vector<char16_t> fold_;
    // Each folded letter's number in `facts_of_`, 0 for a letter no stem or affix holds.
    std::vector<std::uint16_t> letter_;
    std::size_t letters_ = 0;
    // By the pair's two numbers: an index into `facts_`, or -1 for a pair too common to rule on.
    std::vector<std::int32_t> facts_of_;
    std::vector<PairFacts> facts_;
    // Every affix's added text, folded and sorted.
    std::vector<std::u16string> suffixes_, prefixes_;
    std::size_t longest_prefix_strip_ = 0;
};

}  // namespace tormel::detail
