// The filter's UTF-8 handling: the validator must give the same verdict and offset however
// the stream is cut into pieces, and conversion must keep every code point.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "check/check.hpp"
#include "tests/support/report.hpp"
#include "tools/utf8.hpp"
#include "transliteration/keep_latin.hpp"
#include "transliteration/reverse.hpp"
#include "transliteration/table.hpp"
#include "transliteration/transliterate.hpp"

namespace tormel::cli {
namespace {

struct Case {
    std::string bytes;
    bool valid;
    std::uint64_t offset;  // of the first bad sequence
};

// clang-format off
const std::vector<Case> kCases = {
    {"", true, 0},
    {"plain ASCII\r\n", true, 0},
    {std::string("NUL\0inside", 10), true, 0},
    {"\xd0\xb0\xd0\xb1 \xe2\x80\xa8 \xef\xbf\xbf \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf", true, 0},
    {"ab\x80", false, 2},                       // a continuation byte alone
    {"ab\xc0\xaf", false, 2},                   // overlong
    {"ab\xc1\xbf", false, 2},
    {"ab\xe0\x9f\xbf", false, 2},               // overlong three bytes
    {"ab\xed\xa0\x80", false, 2},               // a surrogate
    {"ab\xf0\x8f\xbf\xbf", false, 2},           // overlong four bytes
    {"ab\xf4\x90\x80\x80", false, 2},           // past U+10FFFF
    {"ab\xf5\x80\x80\x80", false, 2},
    {"ab\xff", false, 2},
    {"ab\xd0", false, 2},                       // cut short at the end
    {"ab\xe2\x80", false, 2},
    {"ab\xd0 x", false, 2},                     // cut short before another character
    {"\xd0\xb0\xe2\x80\xa8\xd0\xb0\xd0", false, 7},
};
// clang-format on

TEST(Utf8, SameVerdictHoweverTheStreamIsCut) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        for (std::size_t piece = 1; piece <= c.bytes.size() + 1; ++piece) {
            Utf8Validator v;
            bool ok = true;
            for (std::size_t at = 0; ok && at < c.bytes.size(); at += piece)
                ok = v.feed(std::string_view(c.bytes).substr(at, piece));
            ok = ok && v.finish();
            EXPECT_EQ(ok, c.valid) << "pieces of " << piece;
            if (!c.valid) {
                EXPECT_EQ(v.error_offset(), c.offset) << "pieces of " << piece;
            }
        }
    }
}

TEST(Utf8, CompletePrefixNeverSplitsASequence) {
    const std::string text = "a\xd0\xb0\xe2\x80\xa8\xf0\x9f\x98\x80z";
    const std::vector<std::size_t> boundaries = {0, 1, 3, 6, 10, 11};
    for (std::size_t end = 0; end <= text.size(); ++end) {
        const std::size_t cut = complete_prefix(std::string_view(text).substr(0, end));
        std::size_t want = 0;
        for (const std::size_t b : boundaries)
            if (b <= end) want = b;
        EXPECT_EQ(cut, end == text.size() ? end : want) << "end " << end;
    }
}

TEST(Utf8, DecodeAndEncodeKeepEveryCodePoint) {
    std::mt19937_64 rng(7);
    for (int round = 0; round < 200; ++round) {
        std::u16string text;
        for (int i = 0; i < 300; ++i) {
            const char32_t c = static_cast<char32_t>(rng() % 0x110000);
            if (c >= 0xD800 && c <= 0xDFFF) continue;
            if (c >= 0x10000) {
                text += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
                text += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
            } else {
                text += static_cast<char16_t>(c);
            }
        }
        std::string bytes;
        encode(text, bytes);
        Utf8Validator v;
        ASSERT_TRUE(v.feed(bytes) && v.finish());
        std::u16string back;
        decode(bytes, back);
        ASSERT_EQ(back, text);
    }
    std::string lone;
    encode(
        u"a\xD800"
        u"b",
        lone);
    EXPECT_EQ(lone,
              "a\xef\xbf\xbd"
              "b")
        << "a lone surrogate is never written as invalid UTF-8";
}

// Text like romanized text, ASCII and two-byte letters and marks at random with now and then a
// longer sequence, a line feed or a lone half of a pair, so that the loops that take sixteen
// bytes or eight units at a time meet every kind of unit at every place of their blocks.
std::u16string romanized_like(std::mt19937_64& rng, std::size_t length, bool lone_halves) {
    const std::u16string_view kinds[] = {u"abcz .,$[", u"\u0306\u0361\u00eb\u0117\u02b9\u02ba\u044f", u"\n",
                                         u"\u20ac\ufe20\uffff", u"\U0001F600"};
    std::u16string text;
    while (text.size() < length) {
        const std::uint64_t r = rng() % 100;
        const std::u16string_view kind = kinds[r < 55 ? 0 : r < 88 ? 1 : r < 93 ? 2 : r < 97 ? 3 : 4];
        if (kind.size() == 2 && kind[0] >= 0xD800) {
            text += kind;
        } else {
            text += kind[rng() % kind.size()];
        }
        if (lone_halves && rng() % 50 == 0) text += static_cast<char16_t>(rng() % 2 ? 0xD83D : 0xDE00);
    }
    return text;
}

// The blocks' loops against the byte-by-byte ones: the validator fed a byte at a time, the
// decoder on stretches too short for a block, cut just before an ASCII byte (which always reads
// alone), and the places counted over stretches too short for eight units, never inside a pair.
// Every input in an allocation of its exact size, for the sanitizer build.
TEST(Utf8, BlocksReadAsByteByByte) {
    std::mt19937_64 rng(11);
    for (int round = 0; round < 400; ++round) {
        const std::u16string text = romanized_like(rng, 1 + rng() % 200, round % 2 == 1);
        std::string bytes;
        encode(text, bytes);
        // A bad byte now and then, anywhere.
        if (round % 3 == 0) bytes[rng() % bytes.size()] = static_cast<char>(0x80 + rng() % 0x80);
        SCOPED_TRACE(::testing::PrintToString(bytes));
        const auto exact = std::make_unique<char[]>(bytes.size());
        std::copy(bytes.begin(), bytes.end(), exact.get());
        const std::string_view input(exact.get(), bytes.size());

        Utf8Validator whole, bytewise;
        const bool valid = whole.feed(input) && whole.finish();
        bool valid_bytewise = true;
        for (std::size_t i = 0; valid_bytewise && i < input.size(); ++i)
            valid_bytewise = bytewise.feed(input.substr(i, 1));
        valid_bytewise = valid_bytewise && bytewise.finish();
        ASSERT_EQ(valid, valid_bytewise);
        if (!valid) {
            ASSERT_EQ(whole.error_offset(), bytewise.error_offset());
        }

        std::u16string decoded, by_stretches;
        decode(input, decoded);
        for (std::size_t from = 0; from < input.size();) {
            std::size_t to = std::min(input.size(), from + 1 + rng() % 15);
            while (to < input.size() && static_cast<unsigned char>(input[to]) >= 0x80) ++to;
            decode(input.substr(from, to - from), by_stretches);
            from = to;
        }
        ASSERT_EQ(decoded, by_stretches);
        // Neither a byte changed nor a lone half, which is written as U+FFFD.
        if (round % 3 != 0 && round % 2 == 0) {
            ASSERT_EQ(decoded, text);
        }

        const auto units = std::make_unique<char16_t[]>(text.size());
        std::copy(text.begin(), text.end(), units.get());
        const std::u16string_view exact_text(units.get(), text.size());
        Place at{3, 5}, by_units{3, 5};
        advance(at, exact_text);
        for (std::size_t from = 0; from < text.size();) {
            std::size_t to = std::min(text.size(), from + 1 + rng() % 7);
            if (to < text.size() && text[to - 1] >= 0xD800 && text[to - 1] <= 0xDBFF) ++to;
            advance(by_units, exact_text.substr(from, to - from));
            from = to;
        }
        ASSERT_EQ(std::make_pair(at.line, at.column), std::make_pair(by_units.line, by_units.column));
    }
}

TEST(Utf8, PlacesCountLinesAndCodePoints) {
    Place place;
    advance(place, "ab\n\xd0\xb0\xd0\xb1");
    EXPECT_EQ(place.line, 2u);
    EXPECT_EQ(place.column, 3u);
    advance(place, "\xf0\x9f\x98\x80");
    EXPECT_EQ(place.column, 4u);
}

// The UTF-16 count places every character where the UTF-8 one places its encoding, and a lone
// half, which encode writes as one U+FFFD, one column on.
TEST(Utf8, PlacesInUtf16AgreeWithTheirEncoding) {
    const std::u16string_view texts[] = {u"ab\nаб\U0001F600c", u"\r\n\U0001F600\U0001F600\n\n", u"",
                                         u"a\xD800\x62\xDC00\xDC00\U0001F600\xD800", u"\xDBFF\nx"};
    for (const std::u16string_view text : texts) {
        std::string bytes;
        encode(text, bytes);
        Place from_bytes{7, 3}, from_units{7, 3};
        advance(from_bytes, std::string_view(bytes));
        advance(from_units, text);
        EXPECT_EQ(std::make_pair(from_units.line, from_units.column),
                  std::make_pair(from_bytes.line, from_bytes.column))
            << testing::escape(text);
    }
}

TEST(Utf8, DiagnosticsReadLikeACompilers) {
    std::string out = "x";
    append_diagnostic(out, "in.txt", {12, 1}, "\xd0\xb0 here");
    append_diagnostic(out, "-", {1, 18446744073709551615u}, "");
    EXPECT_EQ(out, "xin.txt:12:1: \xd0\xb0 here\n-:1:18446744073709551615: \n");
}

// Decoding in an allocation of exactly the input's size, so that the sanitizer build catches
// any read past it: text that is not valid comes out as U+FFFD a byte, nothing more.
TEST(Utf8, DecodeReadsNothingPastItsInput) {
    struct Bad {
        std::string bytes;
        std::u16string want;
    };
    // clang-format off
    const std::vector<Bad> cases = {
        {"\xf0", u"\uFFFD"},
        {"a\xd0", u"a\uFFFD"},
        {"abcdefgh\xf0", u"abcdefgh\uFFFD"},               // just past the eight-byte step
        {"\xe2\x80", u"\uFFFD\uFFFD"},
        {"\xf0\x9f\x98", u"\uFFFD\uFFFD\uFFFD"},
        {"\xd0\xb0\xf4", u"\u0430\uFFFD"},
        {"\xff\xfe tail", u"\uFFFD\uFFFD tail"},
        {"\xc0\xaf", u"\uFFFD\uFFFD"},                      // overlong
        {"\xe0\x9f\xbf", u"\uFFFD\uFFFD\uFFFD"},
        {"\xed\xa0\x80", u"\uFFFD\uFFFD\uFFFD"},            // a surrogate
        {"\xf4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
        {"\xd0 \xb0", u"\uFFFD \uFFFD"},
    };
    // clang-format on
    for (const Bad& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        const auto exact = std::make_unique<char[]>(c.bytes.size());
        std::copy(c.bytes.begin(), c.bytes.end(), exact.get());
        std::u16string out;
        decode(std::string_view(exact.get(), c.bytes.size()), out);
        EXPECT_EQ(out, c.want);
    }
}

TEST(Utf8, LastCutFindsTheLastPlaceOfItsKind) {
    struct Cut {
        std::string bytes;
        std::size_t from;
        CutAfter after;
        bool at_end;
        std::size_t want;
    };
    // clang-format off
    const std::vector<Cut> cases = {
        {"ab\ncd\nef", 0, CutAfter::Line, false, 6},
        {"ab\ncd\n", 0, CutAfter::Line, false, 3},      // the end only when nothing can follow
        {"ab\ncd\n", 0, CutAfter::Line, true, 6},
        {"ab\ncd\nef", 3, CutAfter::Line, false, 6},
        {"ab\ncd\nef", 6, CutAfter::Line, false, 0},    // nothing after `from`
        {"ab cd", 0, CutAfter::Line, false, 0},
        {"ab cd\tef", 0, CutAfter::Space, false, 6},
        {"ab-cd", 0, CutAfter::Space, false, 0},
        {"ab-cd", 0, CutAfter::Separator, false, 3},
        {"a1b'c", 0, CutAfter::Separator, false, 4},
        {"abc", 0, CutAfter::Separator, true, 0},         // letters never end a piece
        {"\xd0\xb0\xd0\xb1", 0, CutAfter::Separator, true, 0},
        {"a \xcc\x86x", 0, CutAfter::Space, false, 0},    // a mark belongs with the space
        {"a b \xcd\xa1x", 0, CutAfter::Space, false, 2},  // and a tie
        {"a b \xe2\x80\x8dx", 0, CutAfter::Space, false, 2},  // and a joiner
        {"a b \xef\xb8\xa0x", 0, CutAfter::Space, false, 2},  // and a tie's half
        {"a b \xe3\x82\x99x", 0, CutAfter::Space, false, 2},  // and a kana sound mark
        {"a b \xf3\xa0\x84\x80x", 0, CutAfter::Space, false, 2},  // and a variation selector
        {"a b \xd0\xb0", 0, CutAfter::Space, false, 4},
        {"a b \xd0", 0, CutAfter::Space, false, 2},       // what follows is not whole yet
        {"a b \xe6\x97\xa5", 0, CutAfter::Space, false, 4},
        // Between plain words only: none that a word or phrase kept as Latin takes in.
        {"Tolstoi et al.", 0, CutAfter::PlainSpace, false, 8},
        {"x et al.", 0, CutAfter::PlainSpace, false, 0},  // et al. whole, x too short to tell
        {"abc  def", 0, CutAfter::PlainSpace, false, 5},
        {"abc $a", 0, CutAfter::PlainSpace, false, 0},
        {"pt. L t. II", 0, CutAfter::PlainSpace, false, 0},
        {"abc d-e", 0, CutAfter::PlainSpace, false, 4},
        {"abc 1", 0, CutAfter::PlainSpace, false, 0},
        {"abc", 0, CutAfter::PlainSpace, true, 0},
        {"abc ", 0, CutAfter::PlainSpace, true, 0},
        {"[place of publication not identified]", 0, CutAfter::PlainSpace, false, 0},
        {"[sine loco] abc def", 0, CutAfter::PlainSpace, false, 16},
        {"abc [sine loco", 0, CutAfter::PlainSpace, false, 0},  // still open
        {"e\xcc\x88zh abc", 0, CutAfter::PlainSpace, false, 0},  // a marked letter: not plain
    };
    // clang-format on
    for (const Cut& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        EXPECT_EQ(last_cut(c.bytes, c.from, c.after, c.at_end), c.want);
    }
}

// Every place last_cut allows, in texts full of the rules that look past one unit: converting
// the two sides apart gives what converting the whole does, in each direction and form, and
// the check's report of a cut between words is the whole text's.
std::u16string decoded(std::string_view bytes) {
    std::u16string text;
    decode(bytes, text);
    return text;
}

std::size_t sequence_length(unsigned char lead) {
    return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// The cuts of the kind in `bytes`, each found by itself.
std::vector<std::size_t> cuts_in(std::string_view bytes, CutAfter after) {
    std::vector<std::size_t> cuts;
    for (std::size_t p = 1; p < bytes.size(); ++p) {
        const auto lead = static_cast<unsigned char>(bytes[p]);
        if ((lead & 0xC0) == 0x80) continue;
        const std::size_t through = std::min(bytes.size(), p + sequence_length(lead));
        if (last_cut(bytes.substr(0, through), p - 1, after, false) == p) cuts.push_back(p);
    }
    return cuts;
}

std::string report(std::string_view bytes, OutputForm form, Place at) {
    return check_report(decoded(bytes), form, "f", at.line, at.column);
}

TEST(Utf8, NoConversionDependsOnWhereAPieceIsCut) {
    const std::string cyrillic =
        "\xd0\x96\xd0\x96-\xd0\xb0 \xd0\x96\xd0\x96, \xd0\xa9.\xd0\xa9\xd0\xa3\xd0\x9a\xd0\x90 1\xd0\x96 "
        "\xd0\xb8\xcc\x86 \xd0\xb8 \xcc\x86\xd0\xb5\xcc\x88 X\xcc\x86\xd0\x96\n\xd0\x96\xcc\x88 "
        "\xe2\x80\x8d\xd0\x96 "
        "O\xd0\xb7\xd0\xbe\xd0\xbd-Ozon \xd0\xa5\xd0\xa5\t\xd0\xb2\xd0\xb5\xd0\xba \xd0\x86\xd1\x81\xd1\x82 "
        "\xd0\xa8\xcc\x86\xd0\xa5\r\n\xd0\xa7'\xd0\xa7\xd0\x90";
    for (const OutputForm form : kOutputForms) {
        SCOPED_TRACE(static_cast<int>(form));
        const std::u16string whole = transliterate_text(decoded(cyrillic), form);
        const std::vector<std::size_t> cuts = cuts_in(cyrillic, CutAfter::Separator);
        ASSERT_GE(cuts.size(), 15u);
        for (const std::size_t p : cuts) {
            const std::string_view bytes(cyrillic);
            EXPECT_EQ(transliterate_text(decoded(bytes.substr(0, p)), form) +
                          transliterate_text(decoded(bytes.substr(p)), form),
                      whole)
                << "cut at " << p;
        }
        const std::string whole_report = report(cyrillic, form, {});
        ASSERT_FALSE(whole_report.empty());
        for (const std::size_t p : cuts_in(cyrillic, CutAfter::Space)) {
            const std::string_view bytes(cyrillic);
            Place after;
            advance(after, bytes.substr(0, p));
            EXPECT_EQ(report(bytes.substr(0, p), form, {}) + report(bytes.substr(p), form, after),
                      whole_report)
                << "cut at " << p;
        }
    }

    const std::string latin =
        "t\xcd\xa1s-shch 5\xe2\x80\xb3 OB\xca\xba"
        "EKT, i\xef\xb8\xa0"
        "a\xef\xb8\xa1 zh'z h \xcc\x86s "
        "Shch\xe2\x80\xb2 SHCH-I\xcd\xa1"
        "A \xee\x89\x84\xee\x89\x96na e\xcc\x88zh,I\xef\xb8\xa0\xcd\xa1U 1'2\"\n"
        "literaturnaia ob\xca\xb9\xca\xb9 OB\xca\xb9 t\xcd\xa1 s";
    const Reversed whole = reverse_romanization(decoded(latin));
    const std::vector<std::size_t> cuts = cuts_in(latin, CutAfter::Separator);
    ASSERT_GE(cuts.size(), 15u);
    for (const std::size_t p : cuts) {
        const std::string_view bytes(latin);
        const Reversed before = reverse_romanization(decoded(bytes.substr(0, p)));
        const Reversed after = reverse_romanization(decoded(bytes.substr(p)));
        EXPECT_EQ(before.text + after.text, whole.text) << "cut at " << p;
        EXPECT_EQ(before.ambiguous.size() + after.ambiguous.size(), whole.ambiguous.size()) << "cut at " << p;
    }

    // Read back with the words and phrases kept as Latin, only the cuts between plain words keep
    // them whole; a cut after any other separator splits some.
    const std::string record =
        "istoriia Tolstoi et al. [sine loco] vyp. IV $aWindows Microsoft Linux pt. L t. II "
        "[place of publication not identified] literaturnaia i.e. shchuka XIV ‡bIstoriia";
    const ReadBack whole_back = read_back(decoded(record));
    const auto split = [&](std::size_t p) {
        const ReadBack before = read_back(decoded(std::string_view(record).substr(0, p)));
        const ReadBack after = read_back(decoded(std::string_view(record).substr(p)));
        return before.reversed.text + after.reversed.text != whole_back.reversed.text ||
               before.latin.size() + after.latin.size() != whole_back.latin.size();
    };
    const std::vector<std::size_t> plain = cuts_in(record, CutAfter::PlainSpace);
    ASSERT_GE(plain.size(), 5u);
    for (const std::size_t p : plain) EXPECT_FALSE(split(p)) << "cut at " << p;
    const std::vector<std::size_t> any = cuts_in(record, CutAfter::Separator);
    EXPECT_TRUE(std::any_of(any.begin(), any.end(), split));
}

}  // namespace
}  // namespace tormel::cli
