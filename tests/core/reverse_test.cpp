#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "input/editor.hpp"
#include "tests/support/fakes.hpp"
#include "tests/support/prose.hpp"
#include "transliteration/reverse.hpp"
#include "transliteration/reverse_rules.hpp"
#include "transliteration/table.hpp"
#include "transliteration/transliterate.hpp"

namespace tormel {
namespace {

std::string hex(std::u16string_view t) {
    std::string out;
    char buf[8];
    for (const char16_t c : t) {
        std::snprintf(buf, sizeof buf, "%s%04X", out.empty() ? "" : " ", static_cast<unsigned>(c));
        out += buf;
    }
    return out;
}

void expect_reverse(std::u16string_view latin, std::u16string_view cyrillic) {
    const std::u16string got = reverse_romanization(latin).text;
    EXPECT_EQ(got, cyrillic) << "from " << hex(latin) << "\n got  " << hex(got) << "\n want "
                             << hex(cyrillic);
}

const std::u16string kLetters = u"АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдеёжзийклмнопрстуфхцчшщъыьэюяІіѢѣѲѳѴѵ";

const char* reverse_runs_wide_name() {
    return detail::reverse_runs_wide() ? "wide loop" : "table loop (no wide loop in this build)";
}

void expect_same_reading(const Reversed& got, const Reversed& want, std::u16string_view text,
                         const char* loop) {
    ASSERT_EQ(hex(got.text), hex(want.text)) << loop << " from " << hex(text);
    ASSERT_EQ(got.ambiguous, want.ambiguous) << loop << " from " << hex(text);
    ASSERT_EQ(got.ties_or_marks_seen, want.ties_or_marks_seen) << loop << " from " << hex(text);
    ASSERT_EQ(got.first_untied_pair, want.first_untied_pair) << loop << " from " << hex(text);
}

// Every letter alone in every form. On its own a capital sign shows nothing of its case, so
// Ъ and Ь come back small.
TEST(Reverse, EveryLetterInEveryForm) {
    for (const OutputForm form : kOutputForms) {
        for (const char16_t letter : kLetters) {
            SCOPED_TRACE(::testing::Message()
                         << "form " << int(form) << " letter " << std::hex << int(letter));
            const std::u16string one(1, letter);
            const char16_t want = letter == u'Ъ' ? u'ъ' : letter == u'Ь' ? u'ь' : letter;
            expect_reverse(transliterate_text(one, form), std::u16string(1, want));
        }
    }
}

struct Case {
    const char* what;
    std::u16string latin;
    std::u16string cyrillic;
};

// clang-format off
const std::vector<Case> kVariants = {
    {"one tie", u"t\u0361s i\u0361a i\u0361u i\u0361e", u"ц я ю ѣ"},
    {"halves", u"t\uFE20s\uFE21 i\uFE20a\uFE21 I\uFE20U\uFE21 I\uFE20E\uFE21", u"ц я Ю Ѣ"},
    {"left half only", u"t\uFE20s i\uFE20a", u"ц я"},
    {"right half only", u"ts\uFE21 ia\uFE21", u"ц я"},
    {"tie with a right half", u"t\u0361s\uFE21 i\u0361u\uFE21", u"ц ю"},
    {"capitals under a tie", u"T\u0361S T\u0361s t\u0361S", u"Ц Ц ц"},
    {"decomposed marks", u"e\u0308 E\u0308 i\u0306 I\u0306 e\u0307 E\u0307", u"ё Ё й Й э Э"},
    {"precomposed", u"\u00EB \u00CB \u012D \u012C \u0117 \u0116", u"ё Ё й Й э Э"},
    {"pre-1918 decomposed", u"i\u0304 I\u0304 f\u0307 F\u0307 y\u0307 Y\u0307", u"і І ѳ Ѳ ѵ Ѵ"},
    {"pre-1918 precomposed", u"\u012B \u012A \u1E1F \u1E1E \u1E8F \u1E8E", u"і І ѳ Ѳ ѵ Ѵ"},
    {"NFC and NFD in one word", u"\u00EBe\u0308i\u0306\u012D", u"ёёйй"},
    {"signs", u"ob\u02BAem den\u02B9", u"объем день"},
    {"primes for signs", u"ob\u2033em den\u2032", u"объем день"},
    {"primes after digits stay", u"5\u2032 30\u2033", u"5\u2032 30\u2033"},
    {"private use", u"\uE209\uE1C3\uE1E9\uE1FC\uE1B9\uE1D3 \uE06F\uE064",
                    u"ёйэЁЙЭ ъь"},
    {"private-use pairs", u"\uE254\uE266\uE24E\uE268\uE24E\uE260\uE24A\uE25C\uE244\uE25E\uE244\uE256",
                          u"цюяЦЮЯ"},
    {"a private-use half alone stays", u"\uE254s \uE244", u"\uE254с \uE244"},
    {"digraphs", u"zh kh ch sh Zh KH Ch SH", u"ж х ч ш Ж Х Ч Ш"},
    {"shch in three casings", u"shch Shch SHCH", u"щ Щ Щ"},
    {"a small h after a capital group does not join it", u"SHch", u"Шч"},
    {"private-use capital digraphs", u"ShCh", u"ШЧ"},
    {"letters without a counterpart", u"c h j q w x C H J Q W X", u"c h j q w x C H J Q W X"},
    {"quotes, digits and breaks", u"\"a\" 'b'\r\n12\t3", u"\"а\" 'б'\r\n12\t3"},
    {"untied pairs read as two letters", u"literaturnaia entsiklopediia", u"литературнаиа ентсиклопедииа"},
    {"other marks stay after the letter", u"a\u0301 e\u0308\u0301 \u00E1 t\u0361s\u0301", u"а\u0301 ё\u0301 а\u0301 ц\u0301"},
    {"a tie over letters that are no pair stays", u"k\u0361h a\u0361b", u"к\u0361h а\u0361б"},
    {"marks of another class before the tie", u"t\u0323\u0361s", u"ц\u0323"},
    {"a mark of the same class before the one read is not reordered", u"e\u0301\u0308", u"е\u0301\u0308"},
    {"an accent on a letter without a counterpart", u"\u0109 \u0125 \u00E7", u"\u0109 \u0125 \u00E7"},
    {"compatibility characters", u"\uF900 \uFB01 \u2460", u"\uF900 \uFB01 \u2460"},
    {"Cyrillic and other scripts pass", u"Ѣ 日本 \U0001F600", u"Ѣ 日本 \U0001F600"},
    {"NUL and lone surrogates", std::u16string(u"a\0b\xD800" u"c\xDC00", 6), std::u16string(u"а\0б\xD800" u"c\xDC00", 6)},
    {"all-capital words keep their signs", u"OB\u02BAEKT LENIN\u02BA", u"ОБЪЕКТ ЛЕНИНЪ"},
    {"a sign after one capital is small", u"V\u02BA Moskvi\u0361e", u"Въ Москвѣ"},
    {"a capital word with a mark inside", u"POD\u02BAE\u0301ZD", u"ПОДЪЕ\u0301ЗД"},
    {"words split at hyphens", u"SOBAK\u02B9-ob\u02BAekt", u"СОБАКЬ-объект"},
    {"ZHURNAL MUZH SHCHI", u"ZHURNAL MUZH SHCHI Shchuka Zh. Ivanov", u"ЖУРНАЛ МУЖ ЩИ Щука Ж. Иванов"},
    {"private-use capitals", u"ZhURNAL MUZh ShchI", u"ЖУРНАЛ МУЖ ЩИ"},
    {"at the end of the text", u"s z k t i c", u"с з к т и c"},
    {"empty", u"", u""},
};
// clang-format on

TEST(Reverse, Variants) {
    for (const Case& c : kVariants) {
        SCOPED_TRACE(c.what);
        expect_reverse(c.latin, c.cyrillic);
    }
}

TEST(Reverse, EachShchIsReportedWithItsPlaces) {
    const Reversed r = reverse_romanization(u"vesnushchatyi\u0306 SHCH, e\u0301shch");
    EXPECT_EQ(r.text, u"веснущатый Щ, е\u0301щ");
    const std::vector<AmbiguousPlace> want = {{5, 4, 5, 1}, {15, 4, 11, 1}, {23, 4, 16, 1}};
    EXPECT_EQ(r.ambiguous, want);
    EXPECT_TRUE(reverse_romanization(u"sh ch shkh").ambiguous.empty());
}

// Every key of the table's rows, in every form, read back: alone, between small letters, in an
// all-capital word and at a word's end, so that each reading is met where its neighbours could
// change it. Generated from the rows themselves: a row added to the table is checked here with
// no edit.
TEST(Reverse, EveryRowReadsBackInEveryForm) {
    std::u16string keys;
    for (const TableRow& row : kRussian.letters) keys += row.key;
    for (const FormRow& row : kRussian.form_rows)
        if (keys.find(row.key) == std::u16string::npos) keys += row.key;
    ASSERT_EQ(keys.size(), 74u) << "66 letters of the private-use table and the 8 pre-1918 ones";
    const auto is_sign = [](char16_t c) { return c == u'Ъ' || c == u'ъ' || c == u'Ь' || c == u'ь'; };
    for (const OutputForm form : kOutputForms) {
        for (const char16_t key : keys) {
            // The private-use table has no pre-1918 rows: those letters pass through it.
            const bool capital = detail::is_cyrillic_capital(key);
            const char16_t small = detail::cyrillic_small(key);
            const std::u16string alone(1, is_sign(key) ? small : key);
            const std::u16string word = std::u16string(u"па") + small + u"ма";
            const std::u16string capitals =
                std::u16string(u"ПА") + (capital ? key : detail::cyrillic_capital(small)) + u"МА";
            const std::u16string end = std::u16string(u"до ") + u"ма" + small + u".";
            for (const std::u16string& cyrillic : {alone, word, capitals, end}) {
                SCOPED_TRACE(::testing::Message() << "form " << int(form) << " text " << hex(cyrillic));
                const Reversed back = reverse_romanization(transliterate_text(cyrillic, form));
                EXPECT_EQ(hex(back.text), hex(cyrillic));
                ASSERT_NO_FATAL_FAILURE(expect_same_reading(
                    back, detail::reverse_unit_by_unit(transliterate_text(cyrillic, form)),
                    transliterate_text(cyrillic, form), "general reader"));
            }
        }
    }
}

// What the reverse derives from the rows, counted: a row that no reading takes up, or two rows
// that claim one spelling, shows here before it shows as a wrong letter.
TEST(Reverse, TheReadingsComeFromEveryRow) {
    const detail::ReverseRules& r = detail::kRussianRules;
    EXPECT_TRUE(r.consistent);
    std::size_t alone = 0;
    for (const char16_t letter : r.alone) alone += letter != 0;
    EXPECT_EQ(alone, 40u) << "20 letters of one Latin letter, in both cases";
    EXPECT_EQ(r.marked.size(), 12u) << "ё й э і ѳ ѵ, in both cases";
    EXPECT_EQ(r.tied.size(), 8u) << "ц я ю ѣ, in both cases";
    EXPECT_EQ(r.private_letters.size(), 6u) << "Ё ё Й й Э э";
    EXPECT_EQ(r.private_pairs.size(), 6u) << "Ц ц Ю ю Я я";
    EXPECT_EQ(r.signs.size(), 6u) << "ʹ ʺ, the private-use signs, the primes";
    EXPECT_EQ(r.precomposed.size(), 12u);
    EXPECT_EQ(r.tie, u'\u0361');
    EXPECT_EQ(r.left_half, u'\uFE20');
    EXPECT_EQ(r.right_half, u'\uFE21');
    EXPECT_EQ(r.long_letter, u'щ');
    EXPECT_EQ(r.private_pair(u'\uE244', u'\uE268'), u'Ю') << "the first half's case decides";
    EXPECT_EQ(r.private_pair(u'\uE24E', u'\uE256'), u'я');
    EXPECT_EQ(r.private_pair(u'\uE24A', u'\uE256'), 0) << "the halves of two different letters";
    EXPECT_FALSE(r.tied_reading(u'i', u'e')->modern) << "ie is ие far more often than ѣ";
    for (const char16_t unit : {u'\u2032', u'\u2033'})
        EXPECT_EQ(r.other(unit).kind, detail::OtherReading::SignInsideWords);
    EXPECT_EQ(r.other(u'\uE1B9').letter, u'Й');
    EXPECT_EQ(r.other(u'\u02B9').letter, u'ь');
    EXPECT_EQ(r.other(u'\uE25C').kind, detail::OtherReading::None) << "a second half alone is no letter";
    EXPECT_EQ(r.other(u'x').kind, detail::OtherReading::None);
}

// The bulk loop remembers a ш read from "sh" until the ch after it, and only there looks
// closer: every casing of the four letters, after what may end a word before them or join
// them, and straddling the 2,048-unit block edge at each offset, as the general reader reads it.
TEST(Reverse, ShchInEveryCasingAndAtTheBlockEdge) {
    const std::u16string prefixes[] = {u"", u"a", u"s", u"S", u"c", u"sh", u"t\u0361s", u"\u0448"};
    std::size_t reported = 0;
    for (unsigned casing = 0; casing < 16; ++casing) {
        std::u16string shch = u"shch";
        for (std::size_t i = 0; i < 4; ++i)
            if (casing & (1u << i)) shch[i] = static_cast<char16_t>(shch[i] - 0x20);
        for (const std::u16string& prefix : prefixes) {
            for (const std::size_t pad : {std::size_t{0}, std::size_t{2043}, std::size_t{2044},
                                          std::size_t{2045}, std::size_t{2046}, std::size_t{2047}}) {
                std::u16string text(pad, u'b');
                text.append(prefix).append(shch).append(u"i");
                const Reversed fast = reverse_romanization(text);
                const Reversed plain = detail::reverse_unit_by_unit(text);
                ASSERT_EQ(hex(fast.text), hex(plain.text)) << "from " << hex(text);
                ASSERT_EQ(fast.ambiguous, plain.ambiguous) << "from " << hex(text);
                if (pad == 0 && prefix.empty()) reported += fast.ambiguous.size();
            }
        }
    }
    EXPECT_EQ(reported, 3u) << "shch, Shch and SHCH only";
    EXPECT_EQ(reverse_romanization(u"sh ch shkh chch shsh").text, u"ш ч шх чч шш");
}

struct Missing {
    std::u16string latin;
    bool missing;
    std::optional<std::size_t> first;
};

TEST(Reverse, SaysWhenTiesAndMarksSeemMissing) {
    // clang-format off
    const std::vector<Missing> cases = {
        {u"literaturnaia entsiklopediia", true, 11},
        {u"Tsar\u02B9 IUrii", true, 0},
        {u"literaturnai\u0361a", false, std::nullopt},
        {u"literaturnaia i\u0306", false, 11},            // a mark elsewhere in the text
        {u"literaturnaia \u00EB", false, 11},
        {u"literaturnaia \uE254\uE266", false, 11},
        {u"dom i sad", false, std::nullopt},            // nothing that would have a tie
        {u"poezie", false, std::nullopt},               // ie is ие far more often than ѣ
    };
    // clang-format on
    for (const Missing& c : cases) {
        SCOPED_TRACE(hex(c.latin));
        const Reversed r = reverse_romanization(c.latin);
        EXPECT_EQ(r.ties_and_marks_seem_missing(), c.missing);
        EXPECT_EQ(r.first_untied_pair, c.first);
    }
}

// Whole sentences in each form, and the NFC and NFD spellings of the same text.
TEST(Reverse, SentenceInEveryFormAndNormalization) {
    const std::u16string sentence =
        u"Съешь же ещё этих мягких французских булок, да выпей чаю. Йод, Ёж, Цапля; Онѣгинъ, "
        u"Ѳедоръ и мѵро. ОБЪЁМ ЖУРНАЛА: 12 стр.\n";
    for (const OutputForm form : kOutputForms) {
        SCOPED_TRACE(int(form));
        const Reversed r = reverse_romanization(transliterate_text(sentence, form));
        EXPECT_EQ(r.text, sentence);
        EXPECT_EQ(r.ambiguous.size(), 1u) << "the щ of ещё";
        EXPECT_FALSE(r.ties_and_marks_seem_missing());
    }
    expect_reverse(u"ob\u02BA\u00EBm \u00CBzh o\u0308", u"объём Ёж о\u0308");
}

// The bulk loop against the general reader on hostile text: the letters that start or end a
// longer reading, marks of every class, ties and halves in every arrangement, precomposed
// letters, signs and primes, private-use letters and halves, placed at random, around the
// bulk loop's block boundary too.
TEST(Reverse, BulkLoopAgreesWithTheGeneralReader) {
    const std::u16string alphabet =
        u"shczktiaueofyHSCZKTIAUEFYbx \n5-\u0301\u0306\u0307\u0308\u0304\u0323\u0361\uFE20\uFE21"
        u"\u00EB\u00CB\u012D\u0117\u1E1F\u00E1\u015B\u02B9\u02BA\u2032\u2033\uE06F\uE209\uE254\uE266"
        u"\uE244\uE256\u0448\xD800";
    // Plain ASCII in long runs, for the loop that takes 32 units at a time.
    const std::u16string ascii = u"shchSHCHShzkcZKCtsTSiauIAUehHbo -";
    std::mt19937_64 rng(20261220);
    for (int round = 0; round < 20000; ++round) {
        std::u16string text;
        const bool long_ascii = round % 2 == 1;
        const std::u16string& letters = long_ascii ? ascii : alphabet;
        const std::size_t length = round % 100 == 0 ? 2040 + rng() % 16
                                   : long_ascii     ? rng() % 200
                                                    : rng() % 24;
        for (std::size_t i = 0; i < length; ++i) text += letters[rng() % letters.size()];
        if (long_ascii && rng() % 4 == 0 && !text.empty()) text[rng() % text.size()] = u'\u0361';
        ASSERT_NO_FATAL_FAILURE(expect_same_reading(
            reverse_romanization(text), detail::reverse_unit_by_unit(text), text, reverse_runs_wide_name()));
    }
}

// The thirty-two-unit loop decides each unit from its neighbours and hands every word it cannot
// read plainly to the table loop, taking back what it wrote since the word began. Long
// romanized prose in every form, with words in capitals, with units that only the table loop
// reads dropped in at random (marks after marks, halves, precomposed and private-use letters,
// primes, surrogates), and with stretches of tens to thousands of units between word
// boundaries, read by both loops and by the general reader alike.
TEST(Reverse, WideAndTableLoopsAgreeWithTheGeneralReaderOnLongText) {
    const std::u16string hostile =
        u"\u0301\u0306\u0307\u0308\u0304\u0323\u0361\u0361\u034F\u0483\uFE20\uFE21\u00EB\u00CB\u012D"
        u"\u1E1F\u02B9\u02BA\u2032\u2033\u00AB\u00BB\u2014\uE06F\uE209\uE24A\uE25C\u0448\xD800\xDC00"
        u"shcSHCtTiIeEh\n -";
    std::mt19937_64 rng(20261221);
    const std::u16string prose = testing::prose(200'000);
    for (int round = 0; round < 600; ++round) {
        const std::size_t length = 64 + rng() % (round % 10 == 0 ? 6000 : 600);
        std::u16string cyrillic = prose.substr(rng() % (prose.size() - length), length);
        // Capitals: whole words now and then, so that ZH, SHCH, T͡S and I͡A come up.
        for (std::size_t i = 0; i < cyrillic.size(); ++i) {
            if (rng() % 40 != 0) continue;
            for (std::size_t j = i; j < cyrillic.size() && cyrillic[j] != u' ' && cyrillic[j] != u'\n'; ++j) {
                const std::size_t at = testing::kSmall.find(cyrillic[j]);
                if (at != std::u16string_view::npos) cyrillic[j] = testing::kCapitals[at];
            }
        }
        const auto form = static_cast<OutputForm>(round % 4 == 3 ? rng() % 4 : 1);
        std::u16string text = transliterate_text(cyrillic, form);
        // One long word in every few texts: no boundary to go back to for a long way.
        if (round % 7 == 0)
            std::erase_if(text, [&](char16_t c) { return (c == u' ' || c == u'\n') && rng() % 8 != 0; });
        const std::size_t inserts = round % 3 == 0 ? 0 : rng() % 6;
        for (std::size_t i = 0; i < inserts; ++i)
            text.insert(text.begin() + static_cast<std::ptrdiff_t>(rng() % (text.size() + 1)),
                        hostile[rng() % hostile.size()]);
        const Reversed plain = detail::reverse_unit_by_unit(text);
        ASSERT_NO_FATAL_FAILURE(
            expect_same_reading(reverse_romanization(text), plain, text, reverse_runs_wide_name()));
        ASSERT_NO_FATAL_FAILURE(
            expect_same_reading(detail::reverse_by_table(text), plain, text, "table loop"));
    }
}

// What the wide loop must see across the edge between two of its groups: a mark after a
// mark or after a precomposed letter, the h, a mark or a precomposed letter after a tie or a
// left half, a right half alone or after U+0361, a reading of four units; placed at every
// offset of a romanized text long enough for several groups.
TEST(Reverse, WideLoopReadsAcrossItsGroupEdges) {
    const std::u16string base = transliterate_text(testing::prose(300), OutputForm::LcMarc21);
    const std::u16string snippets[] = {u"e\u0323\u0308",   u"e\u0308\u0301",  u"t\u0361sh",
                                       u"i\u0361e\u0308",  u"SHCH",           u"zh",
                                       u"I\u0361A",        u"i\u0306\u0361a", u"\u00EB\u0301",
                                       u"i\u0361\u00EB",   u"\u012D\u0361a",  u"t\uFE20s\uFE21",
                                       u"T\uFE20S\uFE21h", u"t\uFE20sh",      u"i\uFE20e\uFE21\u0308",
                                       u"ts\uFE21",        u"t\u0361s\uFE21", u"i\uFE20\u00EB",
                                       u"a\uFE20",         u"\u00ABzh\u00BB"};
    for (const std::u16string& snippet : snippets) {
        for (std::size_t at = 0; at < 140; ++at) {
            std::u16string text = base;
            text.insert(at, snippet);
            ASSERT_NO_FATAL_FAILURE(expect_same_reading(reverse_romanization(text),
                                                        detail::reverse_unit_by_unit(text), text,
                                                        reverse_runs_wide_name()));
        }
    }
}

// Words a predicate names stay in Latin letters; the rest of the text reads as without it, and
// its places count in the whole text. Without a predicate nothing is kept.
TEST(Reverse, WordsKeptAsLatin) {
    constexpr KeepAsLatin keep_names = [](std::u16string_view word) {
        return word == u"Moskva" || word == u"shchi" || word == u"Tsar\u02B9";
    };
    struct Case {
        std::u16string latin, cyrillic;
        std::vector<AmbiguousPlace> places;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {u"v Moskva i Moskve", u"в Moskva и Москве", {}},
        {u"Moskva", u"Moskva", {}},
        {u"shchi, shchi! borshch", u"shchi, shchi! борщ", {{17, 4, 17, 1}}},
        {u"borshch shchi borshch", u"борщ shchi борщ", {{3, 4, 3, 1}, {17, 4, 14, 1}}},
        {u"Tsar\u02B9 t\u0361sar\u02B9", u"Tsar\u02B9 царь", {}},
        {u"Moskva-reka", u"Moskva-река", {}},
        {u"Moskvaa", u"Москваа", {}},
        {u"", u"", {}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(hex(c.latin));
        const Reversed got = reverse_romanization(c.latin, kRussian, keep_names);
        EXPECT_EQ(hex(got.text), hex(c.cyrillic));
        EXPECT_EQ(got.ambiguous, c.places);
        const Reversed plain = reverse_romanization(c.latin, kRussian);
        ASSERT_NO_FATAL_FAILURE(
            expect_same_reading(plain, reverse_romanization(c.latin), c.latin, "no predicate"));
    }
    const Reversed untied = reverse_romanization(u"Moskva literaturnaia", kRussian, keep_names);
    EXPECT_EQ(untied.first_untied_pair, 18u) << "counted in the whole text";
    EXPECT_TRUE(untied.ties_and_marks_seem_missing());
}

// The command behind the window's action: the output box back into the input box in one
// write, the same text on the clipboard, the places to mark in the input box.
TEST(Reverse, BackToCyrillicFromTheOutputBox) {
    testing::FakeBox text1, text2;
    testing::FakeClipboard clipboard;
    Editor editor(text1, text2, clipboard);
    text1.text = u"прежний текст";
    text2.text = u"Vesnushchatyi\u0306 t\u0361sar\u02B9\nSHCHI";
    const std::vector<AmbiguousPlace> places = editor.back_to_cyrillic().reversed.ambiguous;
    EXPECT_EQ(text1.text, u"Веснущатый царь\nЩИ");
    EXPECT_EQ(text1.writes, 1);
    EXPECT_EQ(clipboard.text, text1.text);
    EXPECT_EQ(text2.text, u"Vesnushchatyi\u0306 t\u0361sar\u02B9\nSHCHI")
        << "the output box is left as it is";
    const std::vector<AmbiguousPlace> want = {{5, 4, 5, 1}, {22, 4, 16, 1}};
    EXPECT_EQ(places, want);

    text2.text.clear();
    EXPECT_TRUE(editor.back_to_cyrillic().reversed.ambiguous.empty());
    EXPECT_EQ(text1.text, u"");
    EXPECT_EQ(clipboard.text, u"") << "an empty output box empties the clipboard too, as the key does";
}

// On a record's text the command keeps its codes and English words, says which it kept, and
// asks the editor's dictionary about "shch".
TEST(Reverse, BackToCyrillicKeepsWhatIsNotRomanizedAndAsksTheDictionary) {
    struct Words final : Dictionary {
        [[nodiscard]] bool knows(std::u16string_view word) const override { return word == u"веснушчатый"; }
    } words;
    testing::FakeBox text1, text2;
    testing::FakeClipboard clipboard;
    Editor editor(text1, text2, clipboard);
    editor.dictionary = &words;
    text2.text = u"$a vesnushchatyĭ Windows";
    const ReadBack back = editor.back_to_cyrillic();
    EXPECT_EQ(text1.text, u"$a веснушчатый Windows");
    EXPECT_EQ(clipboard.text, text1.text);
    EXPECT_TRUE(back.reversed.ambiguous.empty()) << "only the шч spelling is a word";
    ASSERT_EQ(back.latin.size(), 2u);
    EXPECT_EQ(back.latin[0].word, u"$a");
    EXPECT_EQ(back.latin[1].word, u"Windows");
    EXPECT_EQ(back.latin[1].target, 15u) << "where the mark goes in the input box";
}

}  // namespace
}  // namespace tormel
