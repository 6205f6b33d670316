// What the check looks for, as data: the kinds of finding with their messages, and the Latin
// and Cyrillic letters that look alike, with the uses each pair has. The window's marks, its
// fixes and the command-line filter's report all read these tables, so a new pair or a
// reworded message is one edit here.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tormel {

enum class Finding : std::uint8_t {
    LatinInCyrillicWord,  // a Latin letter among Cyrillic ones, joined across hyphens
    CyrillicInLatinWord,  // the other way round
    Unromanized,          // a Cyrillic letter the output form has no row for
    CyrillicNumeral,      // a Cyrillic letter in a word that reads as a Roman numeral
    LeftInOutput,         // a Cyrillic character in a romanized text
};

struct FindingRule {
    Finding finding;
    std::string_view id;  // a stable name, for scripts that read the filter's report
    // English, with %1 the character, %2 its code point (U+XXXX), %3 what it romanizes to,
    // %4 the word it stands in. The window translates it under the context "tormel::Check".
    std::string_view message;
};

inline constexpr std::array<FindingRule, 5> kFindingRules = {{
    {Finding::LatinInCyrillicWord, "latin-in-cyrillic",
     "Latin %1 (%2) in a Cyrillic word: it stays \"%3\" in the romanization"},
    {Finding::CyrillicInLatinWord, "cyrillic-in-latin",
     "Cyrillic %1 (%2) in a Latin word: it becomes \"%3\" in the romanization"},
    {Finding::Unromanized, "unromanized",
     "Cyrillic %1 (%2) has no romanization in this output form: it stays Cyrillic"},
    {Finding::CyrillicNumeral, "cyrillic-numeral",
     "Cyrillic %1 (%2) in \"%4\", which reads as a Roman numeral: it becomes \"%3\" in the romanization"},
    {Finding::LeftInOutput, "left-cyrillic", "Cyrillic %1 (%2) left in the romanization"},
}};

static_assert(
    [] {
        for (std::size_t i = 0; i < kFindingRules.size(); ++i)
            if (static_cast<std::size_t>(kFindingRules[i].finding) != i) return false;
        return true;
    }(),
    "kFindingRules lists the findings in the order of their values");

[[nodiscard]] constexpr const FindingRule& rule_of(Finding finding) {
    return kFindingRules[static_cast<std::size_t>(finding)];
}

// What a pair of letters is used for.
enum PairUse : std::uint8_t {
    kLookAlike = 1,  // swapped by the fix of mixed words
    kNumeral = 2,    // a letter of Roman numerals; the fix of numerals writes the Latin one
};

struct LetterPair {
    char16_t latin;
    char16_t cyrillic;
    std::uint8_t uses;
};

// clang-format off
inline constexpr std::array<LetterPair, 20> kLetterPairs = {{
    {u'A', u'А', kLookAlike},           {u'B', u'В', kLookAlike},
    {u'C', u'С', kLookAlike | kNumeral}, {u'E', u'Е', kLookAlike},
    {u'H', u'Н', kLookAlike},           {u'K', u'К', kLookAlike},
    {u'M', u'М', kLookAlike | kNumeral}, {u'O', u'О', kLookAlike},
    {u'P', u'Р', kLookAlike},           {u'T', u'Т', kLookAlike},
    {u'X', u'Х', kLookAlike | kNumeral}, {u'Y', u'У', kLookAlike},
    {u'a', u'а', kLookAlike},           {u'c', u'с', kLookAlike},
    {u'e', u'е', kLookAlike},           {u'o', u'о', kLookAlike},
    {u'p', u'р', kLookAlike},           {u'x', u'х', kLookAlike},
    {u'y', u'у', kLookAlike},
    // The Ukrainian and pre-1918 І, the usual stand-in for I in numerals typed in Cyrillic.
    {u'I', u'І', kNumeral},
}};
// clang-format on

// The Latin letters of Roman numerals; a word of two or more of them (or of their Cyrillic
// look-alikes above) that reads as a valid numeral and holds a Cyrillic Х or І is flagged.
inline constexpr std::u16string_view kNumeralLetters = u"IVXLCDM";
// The Cyrillic letters whose presence makes a numeral suspect rather than a Cyrillic word.
inline constexpr std::u16string_view kNumeralTells = u"ХІ";

}  // namespace tormel
