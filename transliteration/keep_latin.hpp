// Back to Cyrillic on real records: the reverse of reverse.hpp with what is not romanized
// text left as it is (words the table cannot spell, Roman numerals, MARC subfield codes,
// cataloguing phrases), each such word reported, and the places where "shch" may stand for
// шч settled by the language's dictionary where one is installed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "transliteration/dictionary.hpp"
#include "transliteration/reverse.hpp"
#include "transliteration/table.hpp"
#include "window/services.hpp"

namespace tormel {

// Why a word was left in Latin letters.
enum class LatinReason {
    NotRomanized,       // it holds a letter or a sequence the table never writes (Windows)
    RomanNumeral,       // XIV, MCMXC, or t. II
    SubfieldCode,       // $a, ‡b, ǂc, |d: the marker and its code
    CataloguingPhrase,  // [s.n.], et al., [publisher not identified]
};

// A word left as it is: where it stands in the romanized text and in the Cyrillic one.
struct LatinWord {
    std::size_t source = 0;  // its first unit in the romanized text
    std::size_t target = 0;  // its first unit in the Cyrillic text
    std::size_t length = 0;  // its units, the same in both
    std::u16string word;
    LatinReason reason = LatinReason::NotRomanized;

    friend bool operator==(const LatinWord&, const LatinWord&) = default;
};

// What is known of a place still reported as ambiguous.
enum class Verdict {
    Unchecked,    // no dictionary to ask
    BothWords,    // both spellings are words
    NeitherWord,  // neither spelling is a word
};

struct ReadBackOptions {
    const LanguageTable* table = &kRussian;
    // Off for text known to be wholly romanized: every word is read, as the plain reverse does.
    bool keep_latin = true;
    // Asked about the words at ambiguous places; nullptr reports every place, unchecked.
    const Dictionary* dictionary = nullptr;
};

struct ReadBack {
    // The text, the places still ambiguous and the note on missing ties, all in the Cyrillic
    // text as written here (after any шч the dictionary chose).
    Reversed reversed;
    std::vector<Verdict> verdicts;  // one per place of reversed.ambiguous, in its order
    std::vector<LatinWord> latin;   // in text order
};

// The romanized text read back with the rule and the dictionary of `options`.
[[nodiscard]] ReadBack read_back(std::u16string_view text, const ReadBackOptions& options = {});

namespace detail {
// How read_back finds the units whose words it looks at closer: the scan of the processor's
// registers where it has one, the same scan unit by unit, or no scan at all (every unit looked
// at closer, slow). What the tests hold the scans to.
enum class KeepLatinScan : std::uint8_t { Wide, UnitByUnit, EveryUnit };
[[nodiscard]] ReadBack read_back_with(KeepLatinScan scan, std::u16string_view text,
                                      const ReadBackOptions& options = {});
}  // namespace detail

// "Back to Cyrillic" as the window runs it: the output box's text read back with the rule and
// the dictionary of `options` into the input box, in one write, and onto the clipboard.
ReadBack read_back_into(const TextBox& output, TextBox& input, Clipboard& clipboard,
                        const ReadBackOptions& options = {});

// The English reason for the report, "it cannot be romanized Russian" (the language's name
// from its table), "it is a Roman numeral", ...
[[nodiscard]] std::u16string describe(LatinReason reason, const LanguageTable& table = kRussian);
// The report of a word left as Latin, as the filter prints it after FILE:LINE:COLUMN:
// "Windows" left as Latin: it cannot be romanized Russian
[[nodiscard]] std::u16string message(const LatinWord& word, const LanguageTable& table = kRussian);
// "both are words", "neither is a word"; empty for Unchecked.
[[nodiscard]] std::u16string_view describe(Verdict verdict);

// One report of a reading, at its first unit in the romanized text.
struct ReadBackReport {
    std::size_t source = 0;
    std::u16string message;  // "\"shch\" read as щ; шч is also possible: neither is a word"
};

// The places still ambiguous and the words left as Latin, in the order of the text, worded as
// the filter and the service report them.
[[nodiscard]] std::vector<ReadBackReport> reports(const ReadBack& read,
                                                  const LanguageTable& table = kRussian);

}  // namespace tormel
