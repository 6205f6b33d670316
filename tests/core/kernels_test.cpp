// The romanizing loops against a unit-by-unit reference, in every output form. The wide loop
// works on groups of 32 units and falls back to the plain step for anything outside ASCII and
// Cyrillic, so the cases put every kind of unit at every position of a group, and fill the
// staging blocks to their worst-case expansion.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "tests/support/kernels.hpp"
#include "tests/support/prose.hpp"
#include "tests/support/reference.hpp"
#include "tests/support/report.hpp"
#include "transliteration/cataloguing_phrases.hpp"
#include "transliteration/keep_latin.hpp"
#include "transliteration/kernels.hpp"
#include "transliteration/processor.hpp"
#include "transliteration/reverse.hpp"
#include "transliteration/table.hpp"
#include "transliteration/transliterate.hpp"

namespace tormel {
namespace testing {

// Found by argument-dependent lookup, so beside Loop.
void PrintTo(const Loop& loop, std::ostream* os) {
    *os << loop.info->name;
}

}  // namespace testing
namespace {

using testing::Loop;

class Kernels : public ::testing::TestWithParam<Loop> {
protected:
    // Each loop on its own, in buffers of exactly the documented size, and through the
    // command's staging blocks.
    void expect_exact(std::u16string_view text) const {
        for (const OutputForm form : kOutputForms) {
            SCOPED_TRACE(static_cast<int>(form));
            const std::u16string want = testing::reference_romanization(text, form);
            const std::string direct = testing::difference("the loop's output", want,
                                                           testing::run_exact(GetParam().run, text, form));
            ASSERT_TRUE(direct.empty()) << direct;
            const std::string staged = testing::difference(
                "the command's output", want, detail::transliterate_with(text, form, GetParam().run));
            ASSERT_TRUE(staged.empty()) << staged;
        }
    }

    // The loop's reverse against the general reader: text, shch places, ties seen, first untied pair.
    void expect_read_as_general_reader(std::u16string_view text, std::size_t where) const {
        const Reversed want = detail::reverse_unit_by_unit(text);
        const Reversed got = GetParam().reverse(text, kRussian, nullptr);
        const std::string diff = testing::difference("the reverse", want.text, got.text);
        ASSERT_TRUE(diff.empty()) << diff << " (case " << where << ")";
        ASSERT_EQ(got.ambiguous, want.ambiguous) << where;
        ASSERT_EQ(got.ties_or_marks_seen, want.ties_or_marks_seen) << where;
        ASSERT_EQ(got.first_untied_pair, want.first_untied_pair) << where;
    }
};

// A group of ordinary Russian text, long enough to take the wide path on its own.
const std::u16string kGroup = u"Щука, Ёжик и Юля; съел. ЦАПЛЯ\nэх";
static_assert(sizeof(char16_t) == 2);

TEST_P(Kernels, EveryUnitAtEveryPositionOfAGroup) {
    ASSERT_EQ(kGroup.size(), 32u);
    // Every code unit once, each surrounded by ordinary text, so that each one meets the
    // wide loop's check; the positions of the odd unit walk through the group.
    std::u16string text;
    for (std::uint32_t unit = 0; unit <= 0xFFFF; ++unit) {
        text += kGroup.substr(0, unit % 32);
        text += static_cast<char16_t>(unit);
        text += kGroup;
    }
    expect_exact(text);
}

TEST_P(Kernels, BoundariesOfTheRangesTakenWide) {
    for (const char16_t edge : {u'\u0000', u'\u0001', u'\u007F', u'\u0080', u'\u03FF', u'\u0400', u'\u0401',
                                u'\u043F', u'\u0440', u'\u045F', u'\u0460', u'\u047F', u'\u0480'}) {
        SCOPED_TRACE(static_cast<int>(edge));
        for (std::size_t at = 0; at < 32; ++at) {
            std::u16string text = kGroup;
            text[at] = edge;
            expect_exact(text + kGroup);
            text.assign(32, edge);  // a group made only of it
            expect_exact(text);
        }
    }
}

TEST_P(Kernels, LengthsAroundGroupsAndBlocks) {
    // щ has the longest output of any letter, so these fill the staging block to its bound.
    for (const std::size_t length : {std::size_t{0}, std::size_t{1}, std::size_t{31}, std::size_t{32},
                                     std::size_t{33}, std::size_t{63}, std::size_t{2047}, std::size_t{2048},
                                     std::size_t{2049}, std::size_t{4096 + 31}, std::size_t{10000}}) {
        SCOPED_TRACE(length);
        expect_exact(std::u16string(length, u'щ'));
        std::u16string prose;
        while (prose.size() < length) prose += kGroup;
        prose.resize(length);
        expect_exact(prose);
    }
}

// The capitals whose spelling depends on the next letter (Ж Х Ч Ш Щ), and the marks that join
// the letter before them, at every position of a group and before every kind of neighbour:
// a capital, a small letter, a letter outside the range taken wide, a space, a mark, the end;
// after a small letter, a capital, a mark or a space, the start of the text included.
TEST_P(Kernels, ContextUnitsAtEveryPositionOfAGroup) {
    const std::u16string filler = u"ЖУРНАЛ щи ЦАПЛЯ и\u0306 Шура ";
    for (const char16_t unit : {u'Ж', u'Х', u'Ч', u'Ш', u'Щ', u'\u0306', u'\u0308'}) {
        for (const char16_t next :
             {u'У', u'у', u'Ѐ', u'ѐ', u'Z', u'z', u' ', u'\u0306', u'1', u'\u00AB', u'\u0000'}) {
            for (std::size_t at = 0; at < 34; ++at) {
                for (const char16_t before : {u'и', u'У', u'Q', u'\u0308', u' '}) {
                    std::u16string text;
                    while (text.size() < at) text += filler;
                    text.resize(at);
                    if (at > 0) text.back() = before;
                    text += unit;
                    if (next != 0) text += next;
                    const std::size_t with_tail = text.size() + 40;
                    while (text.size() < with_tail) text += filler;
                    text.resize(with_tail);
                    expect_exact(text);
                    text.resize(at + 1);  // the unit last in the text
                    expect_exact(text);
                }
            }
        }
    }
}

TEST_P(Kernels, RandomMixtures) {
    std::mt19937 random(20261220);
    const std::vector<char16_t> odd = {0x0000, 0x00A0, 0x00AB, 0x00BB, 0x2014, 0x2029, 0xD83D,
                                       0xDE00, 0xE1FC, 0xFEFF, 0xFFFF, 0x0480, 0x04FF};
    for (int round = 0; round < 400; ++round) {
        std::u16string text(random() % 300, u' ');
        const unsigned odd_share = random() % 40;  // from none to plenty
        for (char16_t& unit : text) {
            if (random() % 100 < odd_share)
                unit = odd[random() % odd.size()];
            else if (random() % 4 == 0)
                unit = static_cast<char16_t>(1 + random() % 0x7F);
            else
                unit = static_cast<char16_t>(0x0400 + random() % 0x60);
        }
        expect_exact(text);
    }
}

// Each level's reverse against the general reader, on romanized prose in every form with units
// only the table loop reads dropped in, and across the wide loop's groups and blocks.
TEST_P(Kernels, ReverseReadsAsTheGeneralReader) {
    const std::u16string hostile =
        u"\u0306\u0308\u0361\uFE20\uFE21\u00EB\u02B9\u2032\uE209\uE24A\uE25C\xD800 -h";
    const std::u16string prose = testing::prose(20'000);
    std::mt19937 random(20261221);
    for (int round = 0; round < 120; ++round) {
        const std::size_t length = 1 + random() % (round % 8 == 0 ? 6000 : 400);
        const auto form = kOutputForms[static_cast<std::size_t>(round) % kOutputForms.size()];
        std::u16string text =
            transliterate_text(prose.substr(random() % (prose.size() - length), length), form);
        for (unsigned i = random() % 4; i > 0; --i)
            text.insert(text.begin() + static_cast<std::ptrdiff_t>(random() % (text.size() + 1)),
                        hostile[random() % hostile.size()]);
        ASSERT_NO_FATAL_FAILURE(expect_read_as_general_reader(text, static_cast<std::size_t>(round)));
    }
}

// What each level's reverse must read as the general reader does at every position of its
// widest group (64 units) and across the edge to the next: the readings that reach over
// several units, the units only the table loop reads, and the signs whose case depends on the
// letters on both sides of them, small and capital, with signs and marks between.
TEST_P(Kernels, ReverseReadsEverySnippetAtEveryPositionOfAGroup) {
    const std::u16string base = transliterate_text(testing::prose(400), OutputForm::LcMarc21);
    const std::u16string snippets[] = {u"e\u0323\u0308",
                                       u"t\u0361sh",
                                       u"SHCH",
                                       u"I\u0361A",
                                       u"i\u0306\u0361a",
                                       u"\u00EB\u0301",
                                       u"T\uFE20S\uFE21h",
                                       u"i\uFE20e\uFE21\u0308",
                                       u"ts\uFE21",
                                       u"a\uFE20",
                                       u"t\uFE20s",
                                       u"I\uFE20u ",
                                       u"ZH\u02B9",
                                       u" \u02B9ZH ",
                                       u"Zh\u02B9",
                                       u" \u02B9\u02B9a",
                                       u"OB\u02BAEKT",
                                       u"Ob\u02BAekt",
                                       u"T\u0361S\u02B9\u02B9",
                                       u"I\u0306\u02B9 ",
                                       u"\u02B9I\u0361A ",
                                       u"sh\u02B9\u02BA",
                                       u"SHCH\u02B9",
                                       u"\u00AB\u02BA\u00BB",
                                       u"E\u0307\u02B9T",
                                       u" T\u0361s\u02B9A ",
                                       u" I\u0361a\u02B9B ",
                                       u"x\u02B9BV ",
                                       u" BV\u02B9j"};
    for (const std::u16string& snippet : snippets) {
        for (std::size_t at = 0; at < 2 * 64 + 8; ++at) {
            std::u16string text = base;
            text.insert(at, snippet);
            ASSERT_NO_FATAL_FAILURE(expect_read_as_general_reader(text, at));
        }
    }
}

// The units on either side of each edge of the ranges the wide loops code in bulk (ASCII, the
// marks, the signs, the units read as a space) and those a signed or saturating step could take
// for one of them (ˈ and ˡ, read as a space, which a step 0x280 down takes for H and a), between romanized
// letters that read differently with a mark, a sign or an h after them and an h or a mark, across a group's
// places.
TEST_P(Kernels, ReverseReadsTheUnitsAtTheEdgesOfEachCodedRange) {
    const std::u16string base = transliterate_text(testing::prose(300), OutputForm::LcMarc21);
    constexpr char16_t kEdges[] = {0x0000, 0x0001, 0x007F, 0x0080, 0x009F, 0x00A0, 0x00BF, 0x00C0, 0x00FF,
                                   0x0100, 0x01C7, 0x027F, 0x0280, 0x02AF, 0x02B0, 0x02B8, 0x02B9, 0x02BA,
                                   0x02BB, 0x02C8, 0x02E1, 0x02FF, 0x0300, 0x0362, 0x0363, 0x037F, 0x0380,
                                   0x1FFF, 0x2000, 0x2031, 0x2032, 0x2033, 0x2034, 0x206F, 0x2070, 0x7FFF,
                                   0x8000, 0x8039, 0x8088, 0x8280, 0x82B9, 0x8361, 0xFE20, 0xFE21, 0xFFFF};
    for (const char16_t edge : kEdges) {
        for (const std::u16string_view before : {u"e", u"i", u"s", u"t\u0361", u"Z"}) {
            for (const std::u16string_view after : {u"h", u"\u0308"}) {
                for (std::size_t at = 0; at < 64 + 4; at += 3) {
                    std::u16string text = base;
                    text.insert(at, std::u16string(before) + edge + std::u16string(after));
                    ASSERT_NO_FATAL_FAILURE(
                        expect_read_as_general_reader(text, std::size_t{edge} * 1000 + at));
                }
            }
        }
    }
}

// Every ASCII letter, in either case, before every combining mark, before a tie and every
// letter, and before an h and a tie, each at the last places of a group and across its edge:
// the wide loops look a letter's readings up by a few of its bits and the mark's, so that a
// letter or mark that shares those bits with one that has a reading must still read as itself.
TEST_P(Kernels, ReverseReadsEveryLetterBeforeEveryMarkAndEveryTiedLetter) {
    const std::u16string base = transliterate_text(testing::prose(120), OutputForm::LcMarc21);
    std::u16string letters;
    for (char16_t c = u'a'; c <= u'z'; ++c) letters += {c, static_cast<char16_t>(c - 0x20)};
    std::vector<std::u16string> afters;
    for (char16_t mark = 0x0300; mark < 0x0370; ++mark) afters.push_back({mark, u'a'});
    for (const char16_t second : letters) afters.push_back({u'\u0361', second, u'h'});
    afters.push_back(u"h\u0361s");
    afters.push_back(u"\u0308\u0361a");
    for (const char16_t first : letters) {
        for (const std::u16string& after : afters) {
            for (const std::size_t at : {std::size_t{0}, std::size_t{29}, std::size_t{31}, std::size_t{61},
                                         std::size_t{62}, std::size_t{63}}) {
                std::u16string text = base;
                text.insert(at, first + after);
                ASSERT_NO_FATAL_FAILURE(expect_read_as_general_reader(
                    text, std::size_t{first} * 100'000 + std::size_t{after[0]} * 64 + at));
            }
        }
    }
}

// Dense text of the units romanized text holds, signs and capitals among them, each level's
// reverse against the general reader.
TEST_P(Kernels, ReverseReadsDenseMixturesAsTheGeneralReader) {
    constexpr std::u16string_view kAlphabet =
        u"shczkteiafyuHSCZKTEIAFYUbx \n-\u0306\u0307\u0308\u0304\u0361\uFE20\uFE21\u02B9\u02BA\u2032"
        u"\u00EB\u012D\uE06F";
    std::mt19937 random(64);
    for (int round = 0; round < 300; ++round) {
        std::u16string text(200 + random() % 900, u' ');
        for (char16_t& unit : text) unit = kAlphabet[random() % kAlphabet.size()];
        ASSERT_NO_FATAL_FAILURE(expect_read_as_general_reader(text, static_cast<std::size_t>(round)));
    }
}

// Short romanized stretches of every length up to 200 letters, in every form, small, with
// their sentences' capitals or all in capitals, behind a stretch of romanized prose of a
// random length: their ties, halves, marks, precomposed letters and signs come at every
// distance from the edges of the wide loops' groups, now and then with a unit out of place,
// and each level reads them as the general reader does. Each stretch comes once more right
// after a unit a few places either side of a 16-, 32-, 64- or 128-unit edge, where a wide loop's
// register, group or pair of groups ends.
TEST_P(Kernels, ReverseReadsShortStretchesAtEveryDistanceFromAGroupEdge) {
    const std::u16string prose = testing::prose(20'000);
    const std::u16string romanized_prose = transliterate_text(prose.substr(0, 400), OutputForm::LcMarc21);
    std::mt19937 random(200);
    for (std::size_t length = 0; length <= 200; ++length) {
        for (const OutputForm form : kOutputForms) {
            std::u16string cyrillic = prose.substr(random() % (prose.size() - length), length);
            if (const unsigned casing = random() % 3; casing == 1) {
                for (char16_t& c : cyrillic)
                    if (const std::size_t i = testing::kSmall.find(c); i != std::u16string_view::npos)
                        c = testing::kCapitals[i];
            } else if (casing == 2 && !cyrillic.empty()) {
                if (const std::size_t i = testing::kSmall.find(cyrillic[0]); i != std::u16string_view::npos)
                    cyrillic[0] = testing::kCapitals[i];
            }
            const std::size_t before = random() % 200;
            std::u16string text = transliterate_text(prose.substr(0, before) + u" " + cyrillic, form);
            // Now and then a unit no reading takes: a tie, a half or a mark out of place.
            if (constexpr std::u16string_view stray = u"\u0361\uFE20\uFE21\u0306\u0308\u0301";
                random() % 4 == 0)
                text.insert(text.begin() + static_cast<std::ptrdiff_t>(random() % (text.size() + 1)),
                            stray[random() % stray.size()]);
            ASSERT_NO_FATAL_FAILURE(
                expect_read_as_general_reader(text, length * 10 + static_cast<std::size_t>(form)));
            const std::size_t edge = std::size_t{16} << (random() % 4);
            const std::size_t at = edge - 3 + random() % 7;
            const std::u16string stretch = transliterate_text(cyrillic, form);
            ASSERT_NO_FATAL_FAILURE(expect_read_as_general_reader(
                romanized_prose.substr(0, at) + stretch, length * 10 + static_cast<std::size_t>(form)));
        }
    }
}

// A run of letters whose reading is three times as long as they are (ǖ read as у and both its
// marks) between romanized prose: the output outgrows the room first made for it, once or
// block after block, wherever the wide loops stop and the table loop takes over. The reading
// is checked against its parts read on their own, not against the general reader, which
// makes room for its output the same way.
TEST_P(Kernels, ReverseOutputGrowsPastTheRoomFirstMadeForIt) {
    const std::u16string prose = transliterate_text(testing::prose(3000), OutputForm::LcMarc21);
    const std::u16string prose_read = detail::reverse_unit_by_unit(prose).text;
    for (const std::size_t run : {std::size_t{1}, std::size_t{700}, std::size_t{2047}, std::size_t{2048},
                                  std::size_t{2049}, std::size_t{6000}, std::size_t{20000}}) {
        for (const bool prose_first : {false, true}) {
            SCOPED_TRACE(::testing::Message() << run << (prose_first ? " after prose" : ""));
            std::u16string text = prose_first ? prose + u" " : u"";
            std::u16string want = prose_first ? prose_read + u" " : u"";
            for (std::size_t i = 0; i < run; ++i) {
                text += u'\u01D6';
                want += u"\u0443\u0308\u0304";
            }
            text += u" " + prose;
            want += u" " + prose_read;
            const std::string diff =
                testing::difference("the reverse", want, GetParam().reverse(text, kRussian, nullptr).text);
            ASSERT_TRUE(diff.empty()) << diff;
        }
    }
}

// Pieces of records for the keep-as-Latin layer: what it keeps, what only looks like it, and
// the readings that reach over several units, an open tie and marks among them.
constexpr std::u16string_view kRecordPieces[] = {
    u"Windows", u"$a",          u"\u2021b", u"\u01C2c", u"|d",       u"XIV",    u"II",
    u"t.",      u"vol.",        u"s.n.",    u"[sic]",   u"et al.",   u"chai",   u"kh",
    u"h",       u"c",           u"jazz",    u"MIX",     u"Mir",      u"CCC",    u"Tolsto\u012D",
    u"shchi",   u".",           u" ",       u"\n",      u", ",       u"Ivan",   u"I",
    u"V",       u"zhizn\u02B9", u"[S.l.]",  u"ab.",     u"i\u0361a", u"D",      u"LI",
    u"Moskva",  u"t\u0361",     u"i\u0306", u"\u02B9",  u"SHCH",     u"\u0301", u"Zh",
    u"\u0361",  u"\uFE20"};

std::u16string record_text(std::mt19937& random, std::size_t most_pieces) {
    std::u16string text;
    for (std::size_t i = 1 + random() % most_pieces; i > 0; --i) {
        text += kRecordPieces[random() % std::size(kRecordPieces)];
        if (random() % 3 != 0) text += u' ';
    }
    return text;
}

// The layer reads the text around the words it keeps as if each stretch between them were read
// on its own, whichever way it reads them.
TEST(KeepAsLatin, ReadsAroundTheWordsKeptAsTheStretchesOnTheirOwn) {
    std::mt19937 random(7);
    for (int round = 0; round < 3000; ++round) {
        const std::u16string text = record_text(random, 60);
        const ReadBack back = read_back(text);
        Reversed want;
        std::size_t from = 0;
        const auto stretch = [&](std::size_t end) {
            if (end != from)
                detail::append_reading(want, reverse_romanization(text.substr(from, end - from)), from);
        };
        for (const LatinWord& word : back.latin) {
            stretch(word.source);
            want.text += word.word;
            from = word.source + word.length;
        }
        stretch(text.size());
        ASSERT_EQ(back.reversed.text, want.text) << round;
        ASSERT_EQ(back.reversed.ambiguous, want.ambiguous) << round;
        ASSERT_EQ(back.reversed.first_untied_pair, want.first_untied_pair) << round;
        ASSERT_EQ(back.reversed.ties_or_marks_seen, want.ties_or_marks_seen) << round;
    }
}

// The keep-as-Latin layer's scan for the words it looks at closer runs as wide as the level's
// reverse: on text dense with what it keeps (subfield codes, English words, numerals, phrases)
// and what only looks like it, every level keeps the same words and reads the same text as
// the plain level.
TEST_P(Kernels, KeepAsLatinKeepsTheSameWordsAsThePlainLevel) {
    const detail::KernelInfo* plain = detail::find_kernel("plain");
    ASSERT_NE(plain, nullptr);
    const testing::LevelsKept kept;
    std::mt19937 random(2026);
    for (int round = 0; round < 60; ++round) {
        const std::u16string text = record_text(random, 400);
        detail::use_level(*plain);
        const ReadBack want = read_back(text);
        detail::use_level(*GetParam().info);
        const ReadBack got = read_back(text);
        EXPECT_EQ(got.latin, want.latin) << round;
        EXPECT_EQ(got.reversed.text, want.reversed.text) << round;
        EXPECT_EQ(got.reversed.ambiguous, want.reversed.ambiguous) << round;
    }
}

// The pieces the scans tell apart by a neighbour or two: the cataloguing phrases and volume
// words, dots after words of each length, digraph halves and numeral capitals at a word's
// edge, Cyrillic and the markers outside ASCII.
constexpr std::u16string_view kScanPieces[] = {
    u"ibid.", u"IBID.",   u"Ca.",    u"ET AL.", u"i.e.",   u"e.g.",   u"n.d.",
    u"n.p.",  u"s.l.",    u"ca.",    u"et al.", u"[n.d.]", u"[i.e.]", u"[publisher not identified]",
    u"ch. I", u"vyp. IV", u"kn. II", u"pt. V",  u"no. X",  u"Ch",     u"CH",
    u"cH",    u"sH",      u"Kh",     u"hh",     u"ab.",    u"abcd.",  u"abcde.",
    u"al.",   u"zl.",     u"Ml.",    u"IVa",    u"VIK",    u"Щ",      u"щи",
    u"‡",     u"ǂ",       u"$",      u"|",      u"[",      u"q",      u"w",
    u"x",     u"j",       u"é",      u" t. II", u"",      u"M",      u"DCL"};

// Romanized prose with pieces of records and the cataloguing phrases put in at random places,
// and at each place around the edges of the scans' groups (16, 32 and 64 units after the five
// they look back on).
std::u16string scan_text(std::mt19937& random, std::u16string_view prose) {
    const std::size_t size = 64 + random() % 400;
    const std::size_t start = random() % (prose.size() - size);
    std::u16string text(prose.substr(start, size));
    const std::size_t group = std::size_t{16} << (random() % 3);
    for (std::size_t n = random() % 6; n > 0; --n) {
        const auto pick = random() % 3;
        const std::u16string_view piece =
            pick == 0   ? kRecordPieces[random() % std::size(kRecordPieces)]
            : pick == 1 ? kScanPieces[random() % std::size(kScanPieces)]
                        : kCataloguingPhrases[random() % kCataloguingPhrases.size()].text;
        // Half the pieces start or end within two units of an edge.
        std::size_t at = random() % (text.size() + 1);
        if (random() % 2 == 0) {
            const std::size_t edge = 5 + group * (1 + random() % 4);
            const std::size_t back = 2 + (random() % 2 == 0 ? piece.size() - 1 : 0);
            at = std::min(text.size(), std::max(edge + random() % 5, back) - back);
        }
        text.insert(at, piece);
    }
    return text;
}

// The scans for the words to look at closer, wide (whichever the level has: AVX-512 64 units at
// a time, AVX2 32) and unit by unit, keep what looking closer at every unit keeps, and the text
// reads the same.
TEST_P(Kernels, KeepAsLatinScansKeepWhatLookingAtEveryUnitKeeps) {
    const testing::LevelsKept kept;
    detail::use_level(*GetParam().info);
    const std::u16string prose = transliterate_text(testing::prose(20000), OutputForm::LcMarc21);
    std::mt19937 random(6464);
    for (int round = 0; round < 3000; ++round) {
        const std::u16string made = scan_text(random, prose);
        // In an allocation of its own size, so that the sanitizer run catches a read past it.
        const auto exact = std::make_unique<char16_t[]>(made.size());
        std::copy(made.begin(), made.end(), exact.get());
        const std::u16string_view text(exact.get(), made.size());
        const ReadBack want = detail::read_back_with(detail::KeepLatinScan::EveryUnit, text);
        for (const detail::KeepLatinScan scan :
             {detail::KeepLatinScan::Wide, detail::KeepLatinScan::UnitByUnit}) {
            const ReadBack got = detail::read_back_with(scan, text);
            ASSERT_EQ(got.latin, want.latin) << round << " scan " << static_cast<int>(scan);
            ASSERT_EQ(got.reversed.text, want.reversed.text) << round;
            ASSERT_EQ(got.reversed.ambiguous, want.reversed.ambiguous) << round;
        }
    }
}

// Every loop of the registry this processor runs, or the one TORMEL_KERNEL names; a loop the
// processor lacks is not a test here, the processors that have it run it.
INSTANTIATE_TEST_SUITE_P(Loops, Kernels, ::testing::ValuesIn(testing::loops_under_test()),
                         [](const auto& info) { return std::string(info.param.info->name); });

TEST(KernelRegistry, TheCommandRunsTheFirstLoopThisProcessorRuns) {
    detail::Kernel first = nullptr;
    for (const detail::KernelInfo& info : detail::kernels())
        if ((first = info.here()) != nullptr) break;
    // Under TORMEL_KERNEL the test main has made the command run the one named.
    const detail::Kernel want =
        std::getenv("TORMEL_KERNEL") ? testing::loops_under_test().front().run : first;
    EXPECT_EQ(detail::command_kernel(), want);
}

TEST(KernelRegistry, NamesAreUniqueAndTheLastLoopRunsAnywhere) {
    const auto all = detail::kernels();
    ASSERT_FALSE(all.empty());
    for (const detail::KernelInfo& info : all) {
        EXPECT_EQ(detail::find_kernel(info.name), &info);
        EXPECT_FALSE(info.needs.empty()) << info.name;
    }
    EXPECT_EQ(all.back().name, "plain");
    EXPECT_NE(all.back().here(), nullptr);
    EXPECT_EQ(detail::find_kernel("PLAIN"), nullptr);
}

// The plain level's reverse: where the build has it, the SSE2 wide loop.
detail::ReverseKernel plain_reverse() {
    return detail::reverse_sse2() != nullptr ? detail::reverse_sse2() : &detail::reverse_table_loop;
}

// Both directions follow the level chosen: the plain level reads back with the SSE2 wide loop
// on x86-64 (its base instruction set has SSE2) and with the table loop elsewhere, the wider
// levels with their wide loops where the processor has them.
TEST(KernelRegistry, EachLevelCarriesBothDirections) {
    for (const detail::KernelInfo& level : detail::kernels()) {
        EXPECT_NE(level.reverse_here, nullptr) << level.name;
        if (!level.runs_here()) continue;
        EXPECT_NE(level.here(), nullptr) << level.name;
        EXPECT_NE(level.reverse_here(), nullptr) << level.name;
    }
    const detail::KernelInfo* plain = detail::find_kernel("plain");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->reverse_here(), plain_reverse());
#if defined(__x86_64__)
    EXPECT_NE(detail::reverse_sse2(), nullptr);
#endif
    const detail::KernelInfo* avx2 = detail::find_kernel("avx2");
    ASSERT_NE(avx2, nullptr);
    EXPECT_EQ(avx2->runs_here(), detail::reverse_avx2() != nullptr);
    if (detail::romanize_wide() != nullptr) {
        EXPECT_TRUE(detail::find_kernel("avx512")->runs_here());
    }
}

TEST(KernelRegistry, ChoosingALevelChoosesBothDirections) {
    const testing::LevelsKept kept;
    const detail::KernelInfo* plain = detail::find_kernel("plain");
    ASSERT_NE(plain, nullptr);
    detail::use_level(*plain);
    EXPECT_EQ(detail::command_kernel(), &detail::romanize_scalar);
    EXPECT_EQ(detail::command_reverse(), plain_reverse());
    EXPECT_EQ(detail::reverse_runs_wide(), plain_reverse() != &detail::reverse_table_loop);
    EXPECT_EQ(reverse_romanization(u"t\u0361sar\u02B9 SHCHI").text, u"царь ЩИ");
    for (const testing::Loop& loop : testing::loops_under_test()) {
        detail::use_level(*loop.info);
        EXPECT_EQ(detail::command_reverse(), loop.reverse) << loop.info->name;
        EXPECT_EQ(detail::reverse_runs_wide(), loop.reverse != &detail::reverse_table_loop)
            << loop.info->name;
    }
    kept.restore();
    EXPECT_EQ(detail::command_kernel(), kept.kernel);
    EXPECT_EQ(detail::command_reverse(), kept.reverse);
}

// The one probe says what the compiler's own probe says, and each level runs where the
// processor has what it needs.
TEST(KernelRegistry, OneProbeForEveryLevel) {
    using namespace detail;
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    __builtin_cpu_init();
    EXPECT_EQ(processor_has(kAvx2), __builtin_cpu_supports("avx2") != 0);
    EXPECT_EQ(processor_has(kAvx512Vbmi2), __builtin_cpu_supports("avx512vbmi2") != 0);
    EXPECT_EQ(processor_has(kBmi1), __builtin_cpu_supports("bmi") != 0);
#endif
    EXPECT_EQ(find_kernel("avx2")->runs_here(), processor_has(kAvx2 | kPopcnt | kBmi1));
    EXPECT_EQ(find_kernel("avx512")->runs_here(),
              processor_has(kAvx512F | kAvx512Bw | kAvx512Vbmi2 | kPopcnt | kAvx2 | kBmi1));
    EXPECT_TRUE(find_kernel("plain")->runs_here());
}

// What TORMEL_KERNEL may say, and the refusal of what cannot be honoured.
TEST(KernelRegistry, SelectionByName) {
    std::string error;
    const auto every = testing::select_loops(nullptr, error);
    EXPECT_TRUE(error.empty());
    ASSERT_FALSE(every.empty());
    EXPECT_EQ(every.back().info->name, "plain");

    const auto plain = testing::select_loops("plain", error);
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0].run, &detail::romanize_scalar);

    for (const char* bad : {"", "sse", "Plain", "plain "}) {
        error.clear();
        EXPECT_TRUE(testing::select_loops(bad, error).empty()) << bad;
        EXPECT_NE(error.find("names no romanizing loop"), std::string::npos) << error;
        EXPECT_NE(error.find("avx512 avx2 plain"), std::string::npos) << error;
    }

    error.clear();
    const auto wide = testing::select_loops("avx512", error);
    if (detail::romanize_wide() == nullptr) {
        EXPECT_TRUE(wide.empty());
        EXPECT_NE(error.find("cannot run"), std::string::npos) << error;
    } else {
        ASSERT_EQ(wide.size(), 1u);
        EXPECT_EQ(wide[0].run, detail::romanize_wide());
    }
}

TEST(KernelRegistry, AnUnknownNameStopsTheProgramWithAReason) {
    EXPECT_EXIT(
        {
            setenv("TORMEL_KERNEL", "sse9", 1);
            (void)testing::loops_from_environment();
        },
        ::testing::ExitedWithCode(2), "TORMEL_KERNEL=sse9 names no romanizing loop");
}

}  // namespace
}  // namespace tormel
