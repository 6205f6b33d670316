// Back to Cyrillic by the tables of Ukrainian, Belarusian, Bulgarian, Serbian and Macedonian:
// every row in every form both ways, the variants real records carry, the sequences with two
// readings, the keep-as-Latin layer and the dictionary per language, and words of each
// language romanized and read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "dictionary/hunspell_dictionary.hpp"
#include "tests/core/utf8_text.hpp"
#include "tests/support/kernels.hpp"
#include "transliteration/keep_latin.hpp"
#include "transliteration/languages.hpp"
#include "transliteration/reverse.hpp"
#include "transliteration/reverse_language_rules.hpp"
#include "transliteration/reverse_rules.hpp"

namespace tormel {
namespace {

using testing::utf16;
using testing::utf8;

constexpr std::array<Language, 5> kOthers = {Language::Ukrainian, Language::Belarusian, Language::Bulgarian,
                                             Language::Serbian, Language::Macedonian};

std::string name(Language language) {
    return std::string(language_info(language).code);
}

Reversed back(std::u16string_view latin, Language language) {
    return reverse_romanization(latin, language_table(language));
}

constexpr bool small_letter(char16_t u) {
    return detail::cyrillic_small(u) == u;
}

// What a letter reads back as: itself, or the letters read in its place where the one letter
// is of older texts (Belarusian щ, read back as шч).
std::u16string expected(Language language, char16_t letter) {
    const auto& all = detail::languages::ambiguities(language_table(language));
    const auto older = std::find_if(all.begin(), all.end(), [&](const detail::languages::Ambiguity& a) {
        return a.letters_first && a.letter == std::u16string(1, detail::cyrillic_small(letter));
    });
    if (older == all.end()) return std::u16string(1, letter);
    std::u16string out = older->alternative;
    if (!small_letter(letter)) out[0] = detail::cyrillic_capital(out[0]);
    return out;
}

std::u16string all_capitals(std::u16string_view s) {
    std::u16string out(s);
    for (char16_t& u : out) u = detail::cyrillic_capital(detail::cyrillic_small(u));
    return out;
}

bool is_sign(std::u16string_view latin) {
    return latin == u"\u02B9" || latin == u"\u02BA";
}

// Every letter of every table in every form, alone, inside a word and inside a word of
// capitals, romanized and read back. A sign alone or among small letters shows nothing of its
// case and comes back small.
TEST(LanguagesReverse, EveryRowInEveryForm) {
    for (const Language language : kOthers) {
        const LanguageTable& table = language_table(language);
        for (const OutputForm form : kOutputForms) {
            for (const TableRow& row : table.letters) {
                const char16_t letter = row.key;
                SCOPED_TRACE(name(language) + " form " + std::to_string(int(form)) + " letter " +
                             utf8(std::u16string(1, letter)));
                const bool capital = !small_letter(letter);
                const std::u16string want = expected(language, letter);
                const std::u16string small_want(1, detail::cyrillic_small(letter));
                const std::u16string one(1, letter);
                const std::u16string alone = romanize(one, language, form);
                EXPECT_EQ(utf8(back(alone, language).text), utf8(is_sign(alone) ? small_want : want));
                const std::u16string word = u"о" + one + u"о";
                const std::u16string inside = romanize(word, language, form);
                EXPECT_EQ(
                    utf8(back(inside, language).text),
                    utf8(u"о" + (is_sign(inside.substr(1, inside.size() - 2)) ? small_want : want) + u"о"));
                if (capital) {
                    const std::u16string caps = u"ОМ" + one + u"О";
                    EXPECT_EQ(utf8(back(romanize(caps, language, form), language).text),
                              utf8(u"ОМ" + all_capitals(want) + u"О"));
                }
            }
        }
    }
}

struct Case {
    Language language;
    const char* what;
    std::u16string latin;
    std::u16string cyrillic;
};

// clang-format off
const std::vector<Case> kCases = {
    {Language::Ukrainian, "one tie", u"i\u0361e z\u0361h t\u0361s i\u0361u i\u0361a", u"є ж ц ю я"},
    {Language::Ukrainian, "halves", u"i\uFE20e\uFE21 Z\uFE20H\uFE21 T\uFE20s\uFE21", u"є Ж Ц"},
    {Language::Ukrainian, "left half only", u"z\uFE20h i\uFE20a", u"ж я"},
    {Language::Ukrainian, "right half only", u"zh\uFE21 ia\uFE21", u"ж я"},
    {Language::Ukrainian, "tie with a right half", u"z\u0361h\uFE21 i\u0361u\uFE21", u"ж ю"},
    {Language::Ukrainian, "a tied capital's second letter small", u"I\u0361e Z\u0361h", u"Є Ж"},
    {Language::Ukrainian, "untied zh and ts are two letters", u"zhoda bratstvo", u"згода братство"},
    {Language::Ukrainian, "NFC and NFD in one word", u"i\u0308\u00EFi\u0306\u012D", u"їїйй"},
    {Language::Ukrainian, "apostrophe stays, the prime is the soft sign", u"m'i\u0361aso sim'i\u0361a, kinʹ", u"м'ясо сім'я, кінь"},
    {Language::Ukrainian, "an apostrophe typed otherwise passes", u"m\u02BCi\u0361aso m\u2019i\u0361aso", u"м\u02BCясо м\u2019ясо"},
    {Language::Ukrainian, "all capitals", u"KHARKIV SHCHUKA ZHOVTYI\u0306", u"ХАРКІВ ЩУКА ЗГОВТИЙ"},
    {Language::Ukrainian, "a soft sign among capitals", u"KINʹ Kinʹ", u"КІНЬ Кінь"},
    {Language::Ukrainian, "letters the table never writes pass", u"q w x c j 12 \u2116 \U0001F600", u"q w x c j 12 \u2116 \U0001F600"},
    {Language::Ukrainian, "a mark the table does not use stays after its letter", u"a\u0301 o\u0300", u"а\u0301 о\u0300"},
    {Language::Ukrainian, "Cyrillic passes", u"Kyi\u0308v — Київ", u"Київ — Київ"},
    {Language::Ukrainian, "a tie over no pair stays, its letter read", u"t\u0361 a\u0361 i\uFE20 s\u0361h", u"т\u0361 а\u0361 і\uFE20 с\u0361г"},
    {Language::Ukrainian, "shch and kh at the end of the text", u"borshch SHCH Kh", u"борщ Щ Х"},
    {Language::Belarusian, "ts before the soft sign", u"khodzitsʹ", u"ходзіць"},
    {Language::Belarusian, "t before shch", u"alimentshchyk", u"аліментшчык"},
    {Language::Belarusian, "i before ŭ is no tied pair", u"iu\u0306 i\u016D", u"іў іў"},
    {Language::Serbian, "dž precomposed after a letter", u"nad\u017Eiveti", u"наџивети"},
    {Language::Belarusian, "ė ŭ ī ě, decomposed and precomposed", u"e\u0307 \u0117 u\u0306 \u016D i\u0304 \u012B e\u030C \u011B", u"э э ў ў и и ѣ ѣ"},
    {Language::Belarusian, "ё tied", u"i\u0361olka I\uFE20O\uFE21", u"ёлка Ё"},
    {Language::Belarusian, "hard and soft signs", u"obʺem, sʹ", u"объем, сь"},
    {Language::Belarusian, "ts untied is ц", u"tsėntr", u"цэнтр"},
    {Language::Belarusian, "shch is the modern шч", u"shchastse SHCHASTSE", u"шчасце ШЧАСЦЕ"},
    {Language::Bulgarian, "ъ as ŭ and at the end of a word as ʺ", u"Bŭlgarii\u0361a gradʺ, \u016Dgŭl", u"България градъ, ъгъл"},
    {Language::Bulgarian, "a hard sign among capitals", u"GRADʺ", u"ГРАДЪ"},
    {Language::Bulgarian, "sht and its capitals", u"Shtit SHTIT vkŭshti", u"Щит ЩИТ вкъщи"},
    {Language::Bulgarian, "shch is ш and ч", u"pomeshchik", u"помешчик"},
    {Language::Bulgarian, "ѣ and ѫ", u"vi\u0361era u\u0310 U\u0310", u"вѣра ѫ Ѫ"},
    {Language::Serbian, "marked letters decomposed and precomposed", u"z\u030C \u017E c\u0301 \u0107 c\u030C \u010D s\u030C \u0161", u"ж ж ћ ћ ч ч ш ш"},
    {Language::Serbian, "đ is a letter of its own", u"\u0111ak \u0110ura\u0111", u"ђак Ђурађ"},
    {Language::Serbian, "lj nj dž and their capitals", u"Ljubljana LJUBLJANA konj Dz\u030Cep D\u017DEP d\u017Eep", u"Љубљана ЉУБЉАНА коњ Џеп ЏЕП џеп"},
    {Language::Serbian, "c h j alone", u"car hleb jaje", u"цар хлеб јаје"},
    {Language::Macedonian, "ѓ ќ precomposed and decomposed", u"\u01F5 g\u0301 \u1E31 k\u0301 \u01F4", u"ѓ ѓ ќ ќ Ѓ"},
    {Language::Macedonian, "ѕ and џ tied, with halves", u"d\u0361zvezda d\uFE20z\u030C\uFE21amija D\u0361\u017D", u"ѕвезда џамија Џ"},
    {Language::Macedonian, "dz and dž untied are two letters", u"nadzor nadz\u030Civee", u"надзор надживее"},
};
// clang-format on

TEST(LanguagesReverse, Variants) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(name(c.language) + ": " + c.what);
        EXPECT_EQ(utf8(back(c.latin, c.language).text), utf8(c.cyrillic));
    }
}

// Any sequence of the units the readers look at, cut anywhere: read to its end within the
// bounds (the sanitizer build checks every access), the places inside the text, and the reading
// of a text with no Latin letter in it the text itself.
TEST(LanguagesReverse, AnySequenceIsReadSafely) {
    const std::u16string alphabet =
        u"aAcCdDhHiIjJkKlLnNsStTzZuUeEoO '-\u0301\u0306\u0308\u030C\u0310\u0361\uFE20\uFE21"
        u"\u02B9\u02BA\u2032\u2033\u0111\u0110\u017E\u016D\u00EF\u012D\u01F5дж\U0001F600";
    std::mt19937 random(20261221);
    for (const Language language : kOthers) {
        for (int n = 0; n < 3000; ++n) {
            std::u16string text(random() % 24, u' ');
            for (char16_t& u : text) u = alphabet[random() % alphabet.size()];
            const Reversed r = back(text, language);
            for (const AmbiguousPlace& place : r.ambiguous) {
                ASSERT_LE(place.source + place.source_length, text.size()) << name(language);
                ASSERT_LE(place.target + place.target_length, r.text.size()) << name(language);
            }
            if (r.first_untied_pair) {
                ASSERT_LT(*r.first_untied_pair, text.size());
            }
            ReadBackOptions options;
            options.table = &language_table(language);
            (void)read_back(text, options);
        }
        const std::u16string plain = u"123 — «Київ», Љубљана; \u0301x";
        EXPECT_EQ(utf8(back(plain.substr(0, plain.size() - 1), language).text),
                  utf8(plain.substr(0, plain.size() - 1)));
    }
}

// The letters and apostrophes of a language's table, to make words of.
std::u16string letters_of(Language language) {
    std::u16string letters;
    for (const TableRow& row : language_table(language).letters) letters += row.key;
    for (const TableRow& row : language_table(language).apostrophes) letters += row.key;
    return letters;
}

// Words of one to nine of the letters at random, in capitals or as they come, a comma now and
// then between them.
std::u16string random_words(std::u16string_view letters, int words, bool capitals, std::mt19937& random) {
    std::u16string cyrillic;
    for (int word = 0; word < words; ++word) {
        const std::size_t size = 1 + random() % 9;
        for (std::size_t i = 0; i < size; ++i) {
            char16_t u = letters[random() % letters.size()];
            if (capitals) u = detail::cyrillic_capital(detail::cyrillic_small(u));
            cyrillic += u;
        }
        cyrillic += random() % 7 == 0 ? u", " : u" ";
    }
    return cyrillic;
}

// The runs that the wide scan reads alone against the reader going one unit at a time, on
// random words of each table's letters (all-capital words, apostrophes, signs) romanized in
// every form, some with stray units of the other forms and of no form among them: long enough
// for many 32-unit blocks, with stops at every place in a block.
TEST(LanguagesReverse, WideScanReadsAsUnitByUnit) {
    const std::u16string stray =
        u"'-.,0 \u0301\u0306\u0308\u030C\u0361\uFE20\uFE21\u02B9\u02BA\u2032\u0111\u017E\u00EFa\U0001F600";
    std::mt19937 random(20261221);
    for (const Language language : kOthers) {
        const LanguageTable& table = language_table(language);
        const std::u16string letters = letters_of(language);
        for (int n = 0; n < 300; ++n) {
            const OutputForm form = kOutputForms[1 + random() % 3];
            std::u16string latin = romanize(random_words(letters, 40, n % 5 == 0, random), language, form);
            if (n % 3 == 0)
                for (int k = 0; k < 12; ++k) latin[random() % latin.size()] = stray[random() % stray.size()];
            const Reversed want = detail::languages::read(latin, table, false);
            const Reversed got = detail::languages::read(latin, table, true);
            ASSERT_EQ(utf8(got.text), utf8(want.text)) << name(language) << " " << utf8(latin);
            ASSERT_EQ(got.ambiguous, want.ambiguous) << name(language) << " " << utf8(latin);
            ASSERT_EQ(got.ties_or_marks_seen, want.ties_or_marks_seen)
                << name(language) << " " << utf8(latin);
            ASSERT_EQ(got.first_untied_pair, want.first_untied_pair) << name(language) << " " << utf8(latin);
        }
    }
}

// Text built from a table's own spellings: every letter romanized alone in a form of its own
// (ties, their halves, marks decomposed and precomposed, capitals, the signs), with the units
// the simple readings stop at (shch, primes, a second mark, stray ties) mixed in, each piece
// placed just before, across or just after the end of a block of 32 or 64 units.
class SpellingTexts {
public:
    explicit SpellingTexts(Language language) {
        const LanguageTable& table = language_table(language);
        for (const OutputForm form : {OutputForm::LcMarc21, OutputForm::TieHalves, OutputForm::Precomposed}) {
            for (const TableRow& row : table.letters) {
                pieces_.push_back(romanize(std::u16string(1, row.key), language, form));
                pieces_.push_back(romanize(u"о" + std::u16string(1, row.key), language, form).substr(1));
                const char16_t capital = detail::cyrillic_capital(detail::cyrillic_small(row.key));
                pieces_.push_back(romanize(u"О" + std::u16string(1, capital) + u"О", language, form));
            }
            for (const TableRow& row : table.apostrophes)
                pieces_.push_back(romanize(std::u16string(1, row.key), language, form));
        }
        // Spellings cut short, a mark or a tie's second half missing.
        for (const std::u16string& piece : pieces_)
            for (std::size_t k = 1; k < piece.size(); ++k) cut_.push_back(piece.substr(0, k));
    }

    std::u16string make(std::mt19937& random) const {
        static const std::vector<std::u16string> stray = {
            u"shch",   u"SHCH",   u"sht",     u"tsh",          u"\u2032", u"\u2033", u"\u0301",
            u"\u0361", u"\uFE20", u"\uFE21",  u"\u0306\u0308", u"'",      u" ",      u", ",
            u"\u0111", u"\u017E", u"x\u0308", u"\U0001F600",   u"1",      u"\u0416"};
        const std::size_t size = random() % 201;
        std::u16string latin;
        while (latin.size() < size) {
            // Now and then, run up to just before a block's end with plain letters.
            if (random() % 4 == 0) {
                const std::size_t edge = random() % 2 == 0 ? 32 : 64;
                const std::size_t to = (latin.size() / edge + 1) * edge - random() % 4;
                while (latin.size() < to) latin += u"abdemoprvABDEMOPRV"[random() % 18];
            }
            const auto pick = random() % 12;
            latin += pick < 2   ? stray[random() % stray.size()]
                     : pick < 3 ? cut_[random() % cut_.size()]
                                : pieces_[random() % pieces_.size()];
        }
        latin.resize(size);
        return latin;
    }

private:
    std::vector<std::u16string> pieces_, cut_;
};

// A text in an allocation of its own size, so that the sanitizers see any read past its end.
class ExactText {
public:
    explicit ExactText(std::u16string_view text) : units_(new char16_t[text.size()]), size_(text.size()) {
        std::copy(text.begin(), text.end(), units_.get());
    }
    [[nodiscard]] std::u16string_view view() const { return {units_.get(), size_}; }

private:
    std::unique_ptr<char16_t[]> units_;
    std::size_t size_;
};

void expect_same_reading(const Reversed& got, const Reversed& want, const std::string& where) {
    ASSERT_EQ(utf8(got.text), utf8(want.text)) << where;
    ASSERT_EQ(got.ambiguous, want.ambiguous) << where;
    ASSERT_EQ(got.ties_or_marks_seen, want.ties_or_marks_seen) << where;
    ASSERT_EQ(got.first_untied_pair, want.first_untied_pair) << where;
}

// The blocks of every level against the reader going one unit at a time, on text built from
// each table's own spellings. The text sits in an allocation of its own size, so the
// sanitizers see any read past its end.
TEST(LanguagesReverse, BlocksReadAsUnitByUnit) {
    std::mt19937 random(20261222);
    for (const testing::Loop& loop : testing::loops_under_test()) {
        for (const Language language : kOthers) {
            const LanguageTable& table = language_table(language);
            const SpellingTexts texts(language);
            for (int n = 0; n < 400; ++n) {
                const std::u16string latin = texts.make(random);
                const ExactText own(latin);
                const std::u16string_view text = own.view();
                const Reversed want = detail::languages::read(text, table, false);
                const Reversed got = detail::languages::read_at_level(text, table, loop.info->name);
                expect_same_reading(got, want,
                                    std::string(loop.info->name) + " " + name(language) + " " + utf8(latin));
                if (::testing::Test::HasFatalFailure()) return;
            }
        }
    }
}

// Each letter's spelling and each sign set across a block's end (and in the second half of a
// 64-unit block), from a few units before it to just past it: every level reads it, and records
// its places, as the unit-by-unit reader does.
TEST(LanguagesReverse, SpellingsAcrossBlockEndsReadAsUnitByUnit) {
    const std::u16string plain = u"abdemoprvABDEMOPRV";
    const auto filler = [&](std::size_t n) {
        std::u16string out;
        for (std::size_t i = 0; i < n; ++i) out += plain[i % plain.size()];
        return out;
    };
    for (const testing::Loop& loop : testing::loops_under_test()) {
        for (const Language language : kOthers) {
            const LanguageTable& table = language_table(language);
            constexpr std::array<OutputForm, 3> kForms = {OutputForm::LcMarc21, OutputForm::TieHalves,
                                                          OutputForm::Precomposed};
            std::vector<std::u16string> pieces;
            for (const OutputForm form : kForms) {
                // (After a vowel, so that the spelling is the one inside a word; a sign after it.)
                for (const TableRow& row : table.letters)
                    pieces.push_back(
                        romanize(u"о" + std::u16string(1, row.key) + u"ь", language, form).substr(1));
                for (const TableRow& row : table.apostrophes)
                    pieces.push_back(
                        romanize(u"о" + std::u16string(1, row.key) + u"о", language, form).substr(1));
            }
            for (const std::u16string& piece : pieces) {
                for (const std::size_t edge : {32u, 64u, 96u}) {
                    for (std::size_t before = 0; before <= 6 && before < edge; ++before) {
                        const std::u16string latin = filler(edge - before) + piece + filler(150);
                        const Reversed want = detail::languages::read(latin, table, false);
                        const Reversed got = detail::languages::read_at_level(latin, table, loop.info->name);
                        expect_same_reading(got, want,
                                            std::string(loop.info->name) + " " + name(language) + " " +
                                                utf8(piece) + " at " + std::to_string(edge - before));
                        if (::testing::Test::HasFatalFailure()) return;
                    }
                }
            }
        }
    }
}

// The steps' table of the loop going one unit at a time against the closer look reading every
// unit, on the same texts and on words of each language in every form with the units of the
// other forms strewn among them: the table holds what the closer look would read wherever it
// reads at all, the places, the signs' case and what was seen included.
constexpr std::u16string_view kStrewn =
    u"'-.,0 \u0301\u0306\u0308\u030C\u0361\uFE20\uFE21\u02B9\u02BA\u2032\u0111\u017E\u00EF\u0419a\U0001F600";

TEST(LanguagesReverse, StepsReadAsTheCloserLook) {
    std::mt19937 random(20261223);
    for (const Language language : kOthers) {
        const LanguageTable& table = language_table(language);
        const SpellingTexts texts(language);
        const std::u16string letters = letters_of(language);
        for (int n = 0; n < 1200; ++n) {
            std::u16string latin = texts.make(random);
            if (n % 2 == 1) {
                const OutputForm form = kOutputForms[1 + random() % 3];
                latin = romanize(random_words(letters, 12, n % 7 == 1, random), language, form);
                for (int k = 0; k < 6 && n % 3 != 0; ++k)
                    latin[random() % latin.size()] = kStrewn[random() % kStrewn.size()];
            }
            const ExactText own(latin);
            const Reversed want = detail::languages::read_closely(own.view(), table);
            const Reversed got = detail::languages::read(own.view(), table, false);
            expect_same_reading(got, want, name(language) + " " + utf8(latin));
            if (::testing::Test::HasFatalFailure()) return;
        }
    }
}

// Every processor level's reverse hands another language's table to the same reader, with the
// words a predicate keeps left as they are.
TEST(LanguagesReverse, EveryLevelReadsTheOtherTablesAlike) {
    const KeepAsLatin keep = [](std::u16string_view word) { return word == u"Windows"; };
    for (const testing::Loop& loop : testing::loops_under_test()) {
        for (const Case& c : kCases) {
            const std::u16string text = c.latin + u" Windows " + c.latin;
            const Reversed want = reverse_romanization(text, language_table(c.language), keep);
            const Reversed got = loop.reverse(text, language_table(c.language), keep);
            EXPECT_EQ(utf8(got.text), utf8(c.cyrillic + u" Windows " + c.cyrillic))
                << loop.info->name << " " << c.what;
            EXPECT_EQ(got.ambiguous, want.ambiguous) << loop.info->name << " " << c.what;
        }
    }
}

// The places that two readings share, derived from each table: what each language reports.
struct AmbiguityCase {
    Language language;
    std::vector<std::u16string> readings;  // "sequence letter alternative"
};

TEST(LanguagesReverse, EachTableItsAmbiguities) {
    const std::vector<AmbiguityCase> cases = {
        {Language::Russian, {u"shch щ шч"}},
        {Language::Ukrainian, {u"shch щ шч", u"kh х кг", u"sh ш сг"}},
        {Language::Belarusian,
         {u"shch щ шч", u"kh х кг", u"ts ц тс", u"sh ш сг", u"tsh тш цг", u"tshch тшч цгч"}},
        {Language::Bulgarian, {u"sht щ шт"}},
        {Language::Serbian, {u"dz\u030C џ дж", u"lj љ лј", u"nj њ нј"}},
        {Language::Macedonian, {u"lj љ лј", u"nj њ нј"}},
    };
    for (const AmbiguityCase& c : cases) {
        std::set<std::u16string> got;
        for (const auto& a : detail::languages::ambiguities(language_table(c.language)))
            got.insert(a.sequence + u" " + a.letter + u" " + a.alternative);
        std::set<std::u16string> want(c.readings.begin(), c.readings.end());
        std::string got_text;
        for (const auto& g : got) got_text += utf8(g) + "; ";
        EXPECT_EQ(got, want) << name(c.language) << ": " << got_text;
    }
}

struct PlaceCase {
    Language language;
    std::u16string latin;
    std::u16string cyrillic;
    std::vector<AmbiguousPlace> places;
};

TEST(LanguagesReverse, PlacesReported) {
    // clang-format off
    const std::vector<PlaceCase> cases = {
        {Language::Serbian, u"injekcija konj", u"ињекција коњ", {{1, 2, 1, 1}, {12, 2, 11, 1}}},
        {Language::Serbian, u"Nadz\u030Civeti", u"Наџивети", {{2, 3, 2, 1}}},
        {Language::Serbian, u"LJ", u"Љ", {{0, 2, 0, 1}}},
        {Language::Ukrainian, u"blokhauz", u"блохауз", {{3, 2, 3, 1}}},
        {Language::Belarusian, u"Shchastse", u"Шчасце", {{0, 4, 0, 2}, {6, 2, 4, 1}}},
        {Language::Bulgarian, u"vkŭshti", u"вкъщи", {{3, 3, 3, 1}}},
        {Language::Macedonian, u"d\u0361z\u030Cep", u"џеп", {}},
        {Language::Belarusian, u"partshėz", u"партшэз", {{3, 3, 3, 2}}},
        {Language::Belarusian, u"Al\u02B9tsheĭmer", u"Альтшеймер", {{3, 3, 3, 2}}},
    };
    // clang-format on
    for (const PlaceCase& c : cases) {
        const Reversed r = back(c.latin, c.language);
        EXPECT_EQ(utf8(r.text), utf8(c.cyrillic)) << name(c.language);
        EXPECT_EQ(r.ambiguous, c.places) << name(c.language) << " " << utf8(c.latin);
    }
}

// Text typed without ties: read letter by letter, said once for the whole text.
TEST(LanguagesReverse, TiesSeemMissing) {
    const Reversed untied = back(u"Zhovtyi i\u0361a", Language::Ukrainian);
    EXPECT_FALSE(untied.ties_and_marks_seem_missing()) << "a tie elsewhere in the text";
    const Reversed plain = back(u"zhovtyi tsukor", Language::Ukrainian);
    EXPECT_TRUE(plain.ties_and_marks_seem_missing());
    EXPECT_EQ(plain.first_untied_pair, std::optional<std::size_t>(0));
    EXPECT_FALSE(back(u"konj", Language::Serbian).ties_and_marks_seem_missing());
    const Reversed mk = back(u"dzvezda", Language::Macedonian);
    EXPECT_TRUE(mk.ties_and_marks_seem_missing());
    EXPECT_FALSE(back(u"dieta", Language::Bulgarian).ties_and_marks_seem_missing()) << "ѣ is of older texts";
    EXPECT_FALSE(back(u"iu\u0306", Language::Belarusian).first_untied_pair.has_value());
}

// Every loop of the reverse reads another language's table the same: the registry's loops
// and the driver's keep-as-Latin split.
TEST(LanguagesReverse, KeepAsLatinByLanguage) {
    ReadBackOptions options;
    options.table = &kSerbian;
    const ReadBack sr = read_back(u"$a Windows i Ljubljana, t. XIV", options);
    EXPECT_EQ(utf8(sr.reversed.text), utf8(u"$a Windows и Љубљана, т. XIV"));
    ASSERT_EQ(sr.latin.size(), 3u);
    EXPECT_EQ(utf8(message(sr.latin[1], kSerbian)),
              "\"Windows\" left as Latin: it cannot be romanized Serbian");
    options.table = &kUkrainian;
    const ReadBack uk = read_back(u"Kharkiv : Vydavnyt\u0361stvo \u00ABFolio\u00BB, Linux", options);
    EXPECT_EQ(utf8(uk.reversed.text), utf8(u"Харків : Видавництво «Фоліо», Linux"));
    ASSERT_EQ(uk.latin.size(), 1u);
    EXPECT_EQ(uk.latin[0].word, u"Linux");
    // Serbian's c and j are letters of its table; Ukrainian's are not.
    options.table = &kSerbian;
    EXPECT_TRUE(read_back(u"jaje car", options).latin.empty());
    options.table = &kUkrainian;
    EXPECT_EQ(read_back(u"jaje car", options).latin.size(), 2u);
}

class FakeDictionary final : public Dictionary {
public:
    explicit FakeDictionary(std::set<std::u16string> words) : words_(std::move(words)) {}
    [[nodiscard]] bool knows(std::u16string_view word) const override {
        return words_.count(std::u16string(word)) != 0;
    }

private:
    std::set<std::u16string> words_;
};

// The dictionary settles a place per language: the other reading written where only it is a
// word, the place dropped where only the reading is, the verdict in the report otherwise.
TEST(LanguagesReverse, DictionarySettlesPlaces) {
    const FakeDictionary sr({u"инјекција", u"коњ", u"надживети", u"Љубљана", u"ИНЈЕКЦИЈА"});
    ReadBackOptions options;
    options.table = &kSerbian;
    options.dictionary = &sr;
    const ReadBack read = read_back(u"injekcija konj nadz\u030Civeti Ljubljana INJEKCIJA onljan", options);
    EXPECT_EQ(utf8(read.reversed.text), utf8(u"инјекција коњ надживети Љубљана ИНЈЕКЦИЈА онљан"));
    ASSERT_EQ(read.reversed.ambiguous.size(), 1u) << "the word in neither spelling";
    EXPECT_EQ(read.verdicts, std::vector<Verdict>{Verdict::NeitherWord});
    const std::vector<ReadBackReport> reports = tormel::reports(read, kSerbian);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(utf8(reports[0].message), utf8(u"\"lj\" read as љ; лј is also possible: neither is a word"));
    EXPECT_EQ(read.reversed.ambiguous[0].target, 44u) << "moved by the letters written before it";

    const FakeDictionary be({u"шчасце"});
    options.table = &kBelarusian;
    options.dictionary = &be;
    const ReadBack shch = read_back(u"shchastse", options);
    EXPECT_EQ(utf8(shch.reversed.text), utf8(u"шчасце"));
    EXPECT_TRUE(shch.reversed.ambiguous.empty()) << "ts read as ц is a word, тс not";
}

TEST(LanguagesReverse, ReportsNameEachLanguagesReading) {
    ReadBackOptions options;
    options.table = &kBulgarian;
    const ReadBack read = read_back(u"vkŭshti", options);
    ASSERT_EQ(read.reversed.ambiguous.size(), 1u);
    EXPECT_EQ(utf8(reports(read, kBulgarian)[0].message), utf8(u"\"sht\" read as щ; шт is also possible"));
    options.table = &kBelarusian;
    const ReadBack be = read_back(u"Shchastse", options);
    ASSERT_FALSE(be.reversed.ambiguous.empty());
    EXPECT_EQ(utf8(reports(be, kBelarusian)[0].message), utf8(u"\"shch\" read as шч; щ is also possible"));
    const ReadBack tsh = read_back(u"partshėz", options);
    ASSERT_EQ(tsh.reversed.ambiguous.size(), 1u);
    EXPECT_EQ(utf8(reports(tsh, kBelarusian)[0].message), utf8(u"\"tsh\" read as тш; цг is also possible"));
    options.table = &kSerbian;
    const ReadBack dz = read_back(u"nadz\u030Civeti", options);
    ASSERT_EQ(dz.reversed.ambiguous.size(), 1u);
    EXPECT_EQ(utf8(reports(dz, kSerbian)[0].message), utf8(u"\"d\u017E\" read as џ; дж is also possible"));
    const ReadBack ru = read_back(u"shchuka");
    EXPECT_EQ(utf8(reports(ru)[0].message), utf8(u"\"shch\" read as щ; шч is also possible"));
}

// Whether `got` is `want`, or becomes it where the other reading of some reported places is
// put in (compared in small letters there: the case of a place's letters is the reading's).
bool reads_back(const Reversed& got, std::u16string_view want, const LanguageTable& table, std::size_t g = 0,
                std::size_t w = 0, std::size_t k = 0) {
    const std::u16string& t = got.text;
    if (k == got.ambiguous.size())
        return t.size() - g == want.size() - w && t.compare(g, std::u16string::npos, want.substr(w)) == 0;
    const AmbiguousPlace& place = got.ambiguous[k];
    const std::size_t plain = place.target - g;
    if (want.size() - w < plain || t.compare(g, plain, want.substr(w, plain)) != 0) return false;
    g = place.target;
    w += plain;
    const std::u16string_view reading = std::u16string_view(t).substr(g, place.target_length);
    if (want.substr(w, reading.size()) == reading &&
        reads_back(got, want, table, g + reading.size(), w + reading.size(), k + 1))
        return true;
    const detail::languages::Ambiguity* a = detail::languages::ambiguity_read_as(table, reading);
    if (a == nullptr) return false;
    const std::u16string_view other = a->other();
    if (want.size() - w < other.size()) return false;
    for (std::size_t i = 0; i < other.size(); ++i)
        if (detail::cyrillic_small(want[w + i]) != other[i]) return false;
    return reads_back(got, want, table, g + reading.size(), w + other.size(), k + 1);
}

// Each word of a list (one a line, UTF-8) romanized in each Unicode form and read back:
// exactly, or with the other reading at places reported. Returns the words that were not.
std::vector<std::string> round_trip(const std::string& path, Language language, std::size_t& words) {
    std::ifstream in(path);
    std::vector<std::string> failed;
    std::string line;
    words = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const std::u16string word = utf16(line);
        // Words with a letter the table has no row for (Latin, another language's) are not
        // its romanization's to read back.
        if (!std::all_of(word.begin(), word.end(), [&](char16_t u) {
                return !spelling(language_table(language), u, OutputForm::LcMarc21).empty() ||
                       std::u16string_view(u"-'\u2019\u02BC").find(u) != std::u16string_view::npos;
            }))
            continue;
        ++words;
        for (const OutputForm form : {OutputForm::LcMarc21, OutputForm::TieHalves, OutputForm::Precomposed}) {
            const std::u16string latin = romanize(word, language, form);
            const Reversed r = back(latin, language);
            if (!reads_back(r, word, language_table(language))) {
                if (failed.size() < 20)
                    failed.push_back(line + " → " + utf8(latin) + " → " + utf8(r.text));
                else
                    failed.push_back(line);
                break;
            }
        }
    }
    return failed;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size() && i < 20; ++i) out += "\n  " + lines[i];
    return out;
}

TEST(LanguagesReverse, CommittedWordSamples) {
    for (const Language language : kOthers) {
        const std::string path = std::string(TORMEL_WORD_SAMPLES) + "/" + name(language) + ".txt";
        std::size_t words = 0;
        const std::vector<std::string> failed = round_trip(path, language, words);
        EXPECT_GE(words, 300u) << path;
        EXPECT_TRUE(failed.empty()) << name(language) << ": " << failed.size() << " of " << words
                                    << " words did not come back" << joined(failed);
    }
}

// The whole list of $TORMEL_WORD_LIST in $TORMEL_WORD_LANGUAGE, from the slow test's script.
TEST(LanguagesReverse, FullList) {
    const char* list = std::getenv("TORMEL_WORD_LIST");
    const char* code = std::getenv("TORMEL_WORD_LANGUAGE");
    if (!list || !code)
        GTEST_SKIP() << "no TORMEL_WORD_LIST and TORMEL_WORD_LANGUAGE (languages_round_trip_full)";
    const LanguageInfo* info = find_language(code);
    ASSERT_NE(info, nullptr) << code;
    std::size_t words = 0;
    const std::vector<std::string> failed = round_trip(list, info->language, words);
    EXPECT_GT(words, 0u);
    EXPECT_TRUE(failed.empty()) << code << ": " << failed.size() << " of " << words
                                << " words did not come back" << joined(failed);
    std::printf("%s: %zu words, %zu not read back\n", code, words, failed.size());
}

// With the installed dictionaries, the words of the sample where both readings of a place are
// possible: Serbian инјекција, конјункција and надживети are words.
TEST(LanguagesReverse, SerbianDictionary) {
    const std::unique_ptr<Dictionary> sr = find_hunspell(hunspell_name(kSerbian.name));
    if (!sr) GTEST_SKIP() << "hunspell-sr is not installed (sr_RS.aff/.dic)";
    for (const std::u16string_view word : {u"инјекција", u"конјункција", u"надживети", u"коњ", u"џеп"})
        EXPECT_TRUE(sr->knows(word)) << utf8(word);
    ReadBackOptions options;
    options.table = &kSerbian;
    options.dictionary = sr.get();
    const ReadBack read = read_back(u"injekcija konjunkcija nadz\u030Civeti konj dz\u030Cep", options);
    EXPECT_EQ(utf8(read.reversed.text), utf8(u"инјекција конјункција надживети коњ џеп"));
    EXPECT_TRUE(read.reversed.ambiguous.empty());
}

TEST(LanguagesReverse, DictionaryNames) {
    EXPECT_EQ(hunspell_name(kUkrainian.name), "uk_UA");
    EXPECT_EQ(hunspell_name(kBelarusian.name), "be_BY");
    EXPECT_EQ(hunspell_name(kBulgarian.name), "bg_BG");
    EXPECT_EQ(hunspell_name(kSerbian.name), "sr_RS");
    EXPECT_EQ(hunspell_name(kMacedonian.name), "");
}

}  // namespace
}  // namespace tormel
