// The filter's UTF-8 handling: the validator must give the same verdict and offset however
// the stream is cut into pieces, and conversion must keep every code point.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tools/utf8.hpp"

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

TEST(Utf8, PlacesCountLinesAndCodePoints) {
    Place place;
    advance(place, "ab\n\xd0\xb0\xd0\xb1");
    EXPECT_EQ(place.line, 2u);
    EXPECT_EQ(place.column, 3u);
    advance(place, "\xf0\x9f\x98\x80");
    EXPECT_EQ(place.column, 4u);
}

}  // namespace
}  // namespace tormel::cli
