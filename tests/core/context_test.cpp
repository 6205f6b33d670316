// The rules of the Unicode forms that look past one letter: capitals in all-capital words and
// letters typed as a base and a combining mark. The private-use form keeps the table.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/support/reference.hpp"
#include "tests/support/report.hpp"
#include "transliteration/context.hpp"
#include "transliteration/dense.hpp"
#include "transliteration/table.hpp"
#include "transliteration/transliterate.hpp"

namespace tormel {
namespace {

constexpr OutputForm kUnicodeForms[] = {OutputForm::LcMarc21, OutputForm::TieHalves, OutputForm::Precomposed};

struct CapitalsCase {
    std::u16string in;
    std::u16string unicode;      // the same in the three Unicode forms
    std::u16string private_use;  // the table, unit by unit
};

// clang-format off
const std::vector<CapitalsCase> kCapitals = {
    {u"ЖУРНАЛ",           u"ZHURNAL",            u"ZhURNAL"},
    {u"МУЖ",              u"MUZH",               u"MUZh"},
    {u"ЩИ",               u"SHCHI",              u"ShchI"},
    {u"Щука",             u"Shchuka",            u"Shchuka"},
    {u"Ж. Иванов",        u"Zh. Ivanov",         u"Zh. Ivanov"},
    {u"Ж",                u"Zh",                 u"Zh"},
    {u"ЖЖ",               u"ZHZH",               u"ZhZh"},
    {u"ОБЩ.",             u"OBSHCH.",            u"OBShch."},
    // A stress mark inside the word, after the capital itself or after its neighbour.
    {u"ЖУ\u0301РНАЛ",     u"ZHU\u0301RNAL",      u"ZhU\u0301RNAL"},
    {u"Ж\u0301УК",        u"ZH\u0301UK",         u"Zh\u0301UK"},
    {u"Ж\u0301ук",        u"Zh\u0301uk",         u"Zh\u0301uk"},
    {u"МУЖ\u0301",        u"MUZH\u0301",         u"MUZh\u0301"},
    // A hyphen ends a word: each side is judged alone.
    {u"ШАХ-МАТ",          u"SHAKH-MAT",          u"ShAKh-MAT"},
    {u"ХОР-Х",            u"KHOR-Kh",            u"KhOR-Kh"},
    {u"Х-ray",            u"Kh-ray",             u"Kh-ray"},
    // Latin letters count as letters of the word.
    {u"ЖX",               u"ZHX",                u"ZhX"},
    {u"Жx",               u"Zhx",                u"Zhx"},
    {u"XЖ",               u"XZH",                u"XZh"},
    // The capital soft sign is a capital letter of the word.
    {u"ВЕЩЬ",             u"VESHCH\u02B9",       u"VEShch\uE064"},
    // Nothing but letters and marks joins a word: digits, breaks and spaces do not.
    {u"Ж1",               u"Zh1",                u"Zh1"},
    {u"А Ж",              u"A Zh",               u"A Zh"},
    {u"Ж\nУ",             u"Zh\nU",              u"Zh\nU"},
    // A neighbour outside the Basic Multilingual Plane: MATHEMATICAL BOLD CAPITAL A.
    {u"Ж\U0001D400",      u"ZH\U0001D400",       u"Zh\U0001D400"},
    {u"\U0001D400Ж",      u"\U0001D400ZH",       u"\U0001D400Zh"},
};
// clang-format on

TEST(Capitals, AllCapitalWordsInEveryForm) {
    for (std::size_t i = 0; i < kCapitals.size(); ++i) {
        const CapitalsCase& c = kCapitals[i];
        SCOPED_TRACE(::testing::Message() << "case " << i);
        for (const OutputForm form : kUnicodeForms)
            EXPECT_EQ(transliterate_text(c.in, form), c.unicode) << int(form);
        EXPECT_EQ(transliterate_text(c.in, OutputForm::PrivateUse), c.private_use);
    }
}

TEST(Capitals, LettersThatDifferByFormInsideAnAllCapitalWord) {
    const std::u16string word = u"ЧЁРТ ЦЕХ ЩЮ";
    EXPECT_EQ(transliterate_text(word, OutputForm::LcMarc21), u"CHE\u0308RT T\u0361SEKH SHCHI\u0361U");
    EXPECT_EQ(transliterate_text(word, OutputForm::TieHalves),
              u"CHE\u0308RT T\uFE20S\uFE21EKH SHCHI\uFE20U\uFE21");
    EXPECT_EQ(transliterate_text(word, OutputForm::Precomposed), u"CH\u00CBRT T\u0361SEKH SHCHI\u0361U");
    EXPECT_EQ(transliterate_text(word, OutputForm::PrivateUse),
              u"Ch\uE1FCRT \uE24A\uE25CEKh Shch\uE244\uE25E");
}

struct PairCase {
    std::u16string in;
    std::u16string lc, halves, precomposed, private_use;
};

// clang-format off
const std::vector<PairCase> kPairs = {
    {u"и\u0306",        u"i\u0306",  u"i\u0306",  u"\u012D",  u"i\u0306"},
    {u"И\u0306",        u"I\u0306",  u"I\u0306",  u"\u012C",  u"I\u0306"},
    {u"е\u0308",        u"e\u0308",  u"e\u0308",  u"\u00EB",  u"e\u0308"},
    {u"Е\u0308",        u"E\u0308",  u"E\u0308",  u"\u00CB",  u"E\u0308"},
    {u"вои\u0306на",    u"voi\u0306na", u"voi\u0306na", u"vo\u012Dna", u"voi\u0306na"},
    // Marks that make no pair pass through after their letter's romanization.
    {u"а\u0308",        u"a\u0308",  u"a\u0308",  u"a\u0308",  u"a\u0308"},
    {u"и\u0301",        u"i\u0301",  u"i\u0301",  u"i\u0301",  u"i\u0301"},
    {u"е\u0306",        u"e\u0306",  u"e\u0306",  u"e\u0306",  u"e\u0306"},
    {u"\u0306и",        u"\u0306i",  u"\u0306i",  u"\u0306i",  u"\u0306i"},
    {u"и\u0306\u0306",  u"i\u0306\u0306", u"i\u0306\u0306", u"\u012D\u0306", u"i\u0306\u0306"},
    {u"и\u0301\u0306",  u"i\u0301\u0306", u"i\u0301\u0306", u"i\u0301\u0306", u"i\u0301\u0306"},
    // A decomposed capital inside an all-capital word.
    {u"ЧЕ\u0308РТ",     u"CHE\u0308RT", u"CHE\u0308RT", u"CH\u00CBRT", u"ChE\u0308RT"},
};
// clang-format on

TEST(DecomposedInput, PairsRomanizeAsTheirLetter) {
    for (std::size_t i = 0; i < kPairs.size(); ++i) {
        const PairCase& c = kPairs[i];
        SCOPED_TRACE(::testing::Message() << "case " << i);
        EXPECT_EQ(transliterate_text(c.in, OutputForm::LcMarc21), c.lc);
        EXPECT_EQ(transliterate_text(c.in, OutputForm::TieHalves), c.halves);
        EXPECT_EQ(transliterate_text(c.in, OutputForm::Precomposed), c.precomposed);
        EXPECT_EQ(transliterate_text(c.in, OutputForm::PrivateUse), c.private_use);
    }
}

TEST(DecomposedInput, TheSameTitleTypedTwoWaysGivesOneRecord) {
    for (const OutputForm form : kUnicodeForms)
        EXPECT_EQ(transliterate_text(u"Ёжик и Йошкар-Ола", form),
                  transliterate_text(u"Е\u0308жик и И\u0306ошкар-Ола", form));
}

// The command works in blocks of 2,048 units, and a loop in groups of 32: a pair or a
// capital's neighbour on either side of such an edge is handled like any other.
TEST(Context, AcrossBlockAndGroupEdges) {
    for (const std::size_t edge : {std::size_t{31}, std::size_t{32}, std::size_t{2047}, std::size_t{2048},
                                   std::size_t{4095}, std::size_t{4096}}) {
        SCOPED_TRACE(edge);
        // The base as the last unit before the edge, its mark the first after it.
        const std::u16string filler(edge - 1, u'а');
        const std::u16string ascii_filler(edge - 1, u'a');
        EXPECT_EQ(transliterate_text(filler + u"и\u0306", OutputForm::Precomposed), ascii_filler + u"\u012D");
        // A capital on each side of the edge.
        const std::u16string caps(edge - 1, u'А');
        const std::u16string latin_caps(edge - 1, u'A');
        for (const OutputForm form : kUnicodeForms) {
            EXPECT_EQ(transliterate_text(caps + u"ЖУ", form), latin_caps + u"ZHU");
            EXPECT_EQ(transliterate_text(caps + u"УЖ", form), latin_caps + u"UZH");
            EXPECT_EQ(transliterate_text(caps + u"Жу", form), latin_caps + u"Zhu");
        }
    }
}

// The wide loop knows nothing of context and is run only on the long runs between context
// units, the per-unit loop on the rest. That split is tested here with the plain table loop in
// the wide loop's place, so it is tested on every processor; the wide loop itself is checked
// against the same reference where the processor has it.
TEST(Context, LongRunsAndDenseContextSplitBetweenTwoLoops) {
    std::mt19937 rng(20261220);
    const std::u16string pieces[] = {std::u16string(70, u'а'),
                                     std::u16string(63, u'б'),
                                     u"Ж",
                                     u"Щ",
                                     u"Х",
                                     u"ж",
                                     u"УЖ",
                                     u"и\u0306",
                                     u"е\u0308",
                                     u"Е\u0308",
                                     u"\u0306",
                                     u"\u0301",
                                     u" ",
                                     u"ЖУРНАЛ",
                                     u"Шх",
                                     u"ЦЕХ",
                                     u"x",
                                     u"\U0001D400",
                                     u"-",
                                     std::u16string(64, u'в')};
    for (int round = 0; round < 300; ++round) {
        std::u16string text;
        const std::size_t count = rng() % 40;
        for (std::size_t i = 0; i < count; ++i) text += pieces[rng() % std::size(pieces)];
        // The text and the output each in an allocation of exactly their size, so the
        // sanitizer sees a read past the text or a write past four units per unit.
        const auto input = std::make_unique<char16_t[]>(text.size());
        std::copy(text.begin(), text.end(), input.get());
        const char16_t* const begin = input.get();
        const char16_t* const end = begin + text.size();
        for (const OutputForm form : kUnicodeForms) {
            const auto output = std::make_unique<char16_t[]>(4 * text.size());
            char16_t* const written = detail::romanize_runs_with_context(begin, end, begin, end, output.get(),
                                                                         form, &detail::romanize_units);
            const std::u16string got(output.get(), static_cast<std::size_t>(written - output.get()));
            const std::string diff = testing::difference("the split loops' output",
                                                         testing::reference_romanization(text, form), got);
            ASSERT_TRUE(diff.empty()) << "round " << round << " form " << int(form) << ": " << diff;
        }
    }
}

}  // namespace
}  // namespace tormel
