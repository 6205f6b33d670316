/*
 * Checks the letter table and the command built on it against an expected table written out by
 * hand. The table tests look up single UTF-16 units, both those with a row and those that must
 * come back unchanged. The command tests run transliterate on fake boxes and a fake clipboard, and
 * compare the result with fixed strings and with a slow reference loop that works on its own set
 * of fakes. The long-text tests check lengths, ends and write counts instead, and the last test
 * joins the expected rows into one text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fakes.hpp"
#include "transliteration/table.hpp"
#include "transliteration/transliterate.hpp"

namespace tormel {
namespace {

using testing::FakeBox;
using testing::FakeClipboard;

struct Row {
    char16_t key;
    // One unit may become several: 0x0449 gives the four units of "shch", while 0x0430 gives just
    // "a".
    std::u16string out;
};

// Written out again by code point, capital and small side by side, independent of the table.
const std::vector<Row>& expected_rows() {
    // clang-format off
    static const std::vector<Row> rows = {
        {0x0410, u"A"}, {0x0430, u"a"},           {0x0411, u"B"}, {0x0431, u"b"},
        {0x0412, u"V"}, {0x0432, u"v"},           {0x0413, u"G"}, {0x0433, u"g"},
        {0x0414, u"D"}, {0x0434, u"d"},           {0x0415, u"E"}, {0x0435, u"e"},
        {0x0401, u"\uE1FC"}, {0x0451, u"\uE209"}, {0x0416, u"Zh"}, {0x0436, u"zh"},
        {0x0417, u"Z"}, {0x0437, u"z"},           {0x0418, u"I"}, {0x0438, u"i"},
        {0x0419, u"\uE1B9"}, {0x0439, u"\uE1C3"}, {0x041A, u"K"}, {0x043A, u"k"},
        {0x041B, u"L"}, {0x043B, u"l"},           {0x041C, u"M"}, {0x043C, u"m"},
        {0x041D, u"N"}, {0x043D, u"n"},           {0x041E, u"O"}, {0x043E, u"o"},
        {0x041F, u"P"}, {0x043F, u"p"},           {0x0420, u"R"}, {0x0440, u"r"},
        {0x0421, u"S"}, {0x0441, u"s"},           {0x0422, u"T"}, {0x0442, u"t"},
        {0x0423, u"U"}, {0x0443, u"u"},           {0x0424, u"F"}, {0x0444, u"f"},
        {0x0425, u"Kh"}, {0x0445, u"kh"},         {0x0426, u"\uE24A\uE25C"}, {0x0446, u"\uE254\uE266"},
        {0x0427, u"Ch"}, {0x0447, u"ch"},         {0x0428, u"Sh"}, {0x0448, u"sh"},
        {0x0429, u"Shch"}, {0x0449, u"shch"},     {0x042A, u"\uE06F"}, {0x044A, u"\uE06F"},
        {0x042B, u"Y"}, {0x044B, u"y"},           {0x042C, u"\uE064"}, {0x044C, u"\uE064"},
        {0x042D, u"\uE1D3"}, {0x044D, u"\uE1E9"}, {0x042E, u"\uE244\uE25E"}, {0x044E, u"\uE24E\uE268"},
        {0x042F, u"\uE244\uE256"}, {0x044F, u"\uE24E\uE260"},
    };
    // clang-format on
    return rows;
}

TEST(Table, EveryRow) {
    ASSERT_EQ(expected_rows().size(), 66u);
    for (const Row& row : expected_rows()) {
        // The cast makes a failure print the code point as a number, so 0x0410 shows as 1040.
        SCOPED_TRACE(static_cast<int>(row.key));
        EXPECT_EQ(tranf_table(std::u16string(1, row.key)), row.out);
    }
}

TEST(Table, HoldsExactlyTheSixtySixLetters) {
    ASSERT_EQ(kTable.size(), 66u);
    std::size_t matched = 0;
    // The counter is wider than the unit it stands for: a char16_t would wrap from 0xFFFF to 0 and
    // the loop would never end.
    for (char32_t c = 0; c <= 0xFFFF; ++c) {
        if (table_output(static_cast<char16_t>(c)) != nullptr) ++matched;
    }
    EXPECT_EQ(matched, 66u);
}

TEST(Table, OtherTextPassesThrough) {
    const std::vector<std::u16string> texts = {
        u"A",
        u" ",
        u"7",
        u"-",
        u"\n",
        u"\r",
        u"\t",
        u"\u0456",  // Ukrainian і
        u"\u0400",
        u"\u045F",
        u"\u0460",
        u"\u03A9",
        u"\uE06F",
        u"\u00A0",
        u"",
        u"аб",
        u"щщ",
        u"\U0001F600",
        std::u16string(1, char16_t(0xD800)),
        std::u16string(1, char16_t(0xFFFF)),
        std::u16string(1, char16_t(0)),
    };
    // The strings аб and щщ come back whole although their letters have rows: a string of more
    // than one unit is not split and looked up letter by letter.
    for (const auto& t : texts) {
        SCOPED_TRACE(::testing::PrintToString(t));
        EXPECT_EQ(tranf_table(t), t);
    }
}

// The command as its step-by-step loop reads: one table lookup per unit, appended to the
// output box by reading it back each time. The built command must end in the same state.
void stepwise(FakeBox& input, FakeBox& output, FakeClipboard& clipboard) {
    const std::size_t n = input.read_text().size();
    // The loop below appends to what the box holds, so text left from before would otherwise stay
    // in front of the result.
    output.write_text(u"");
    for (std::size_t i = 0; i < n; ++i) {
        // Taking one unit at a time splits a surrogate pair, but neither half has a row, so both
        // pass through and meet again in the output.
        const std::u16string c(1, input.read_text()[i]);
        output.write_text(output.read_text() + tranf_table(c));
    }
    clipboard.put_text(output.read_text());
}

struct CommandCase {
    const char* name;
    std::u16string in;
    std::u16string out;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name instead of
// the bytes of the struct.
void PrintTo(const CommandCase& c, std::ostream* os) {
    *os << c.name;
}

class Command : public ::testing::TestWithParam<CommandCase> {};

TEST_P(Command, FillsTheOutputBoxAndTheClipboard) {
    const auto& c = GetParam();
    FakeBox text1, text2, ref1, ref2;
    FakeClipboard clipboard, ref_clipboard;
    text1.text = ref1.text = c.in;
    // Both outputs start with the same leftover text, so a command that appended without clearing
    // would fail.
    text2.text = ref2.text = u"stale text the user typed";
    transliterate(text1, text2, clipboard);
    EXPECT_EQ(text2.text, c.out);
    EXPECT_EQ(clipboard.text, c.out);
    EXPECT_EQ(text1.text, c.in);
    // Comparing the text alone would miss a command that wrote the same text back to the input.
    EXPECT_EQ(text1.writes, 0);

    stepwise(ref1, ref2, ref_clipboard);
    EXPECT_EQ(text2.text, ref2.text);
    EXPECT_EQ(clipboard.text, ref_clipboard.text);

    // Pressing again gives the same result: nothing accumulates.
    transliterate(text1, text2, clipboard);
    EXPECT_EQ(text2.text, c.out);
    EXPECT_EQ(clipboard.text, c.out);
}

// The last argument turns each case name into part of the test name, so names must be unique and
// hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Texts, Command,
    ::testing::Values(CommandCase{"Privet", u"привет", u"privet"},
                      CommandCase{"ShchukaYozh", u"Щука ёж", u"Shchuka \uE209zh"},
                      CommandCase{"Syel", u"съел", u"s\uE06Fel"}, CommandCase{"Empty", u"", u""},
                      CommandCase{"LatinDigitsPunctuation", u"Tolstoy, L. N. (1828-1910): 3/4; ok.",
                                  u"Tolstoy, L. N. (1828-1910): 3/4; ok."},
                      CommandCase{"LayoutKept", u"Ц\tю\r\nя\u00A0Ъ\n",
                                  u"\uE24A\uE25C\t\uE24E\uE268\r\n\uE24E\uE260\u00A0\uE06F\n"},
                      CommandCase{"SurrogatePairsSurvive", u"я\U0001F600ж", u"\uE24E\uE260\U0001F600zh"},
                      CommandCase{"CombiningMarkStays", u"и\u0306", u"i\u0306"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLong, TransliteratesTextsPastTheOldSixteenBitBound) {
    for (const std::size_t length :
         {std::size_t{32766}, std::size_t{32767}, std::size_t{65536}, std::size_t{100001}}) {
        SCOPED_TRACE(length);
        FakeBox text1, text2;
        FakeClipboard clipboard;
        text1.text.assign(length, u'щ');
        // A different last unit shows whether the tail of the text was reached.
        text1.text.back() = u'!';
        transliterate(text1, text2, clipboard);
        // Each щ becomes four units and the final mark stays one: length 32767 gives 32766 * 4 + 1
        // = 131065.
        ASSERT_EQ(text2.text.size(), (length - 1) * 4 + 1);
        EXPECT_EQ(text2.text.substr(0, 8), u"shchshch");
        EXPECT_EQ(text2.text.back(), u'!');
        EXPECT_EQ(clipboard.text, text2.text);
        // The whole result must arrive in one write, where the stepwise loop would make one for
        // each unit.
        EXPECT_EQ(text2.writes, 1);
    }
}

TEST(CommandLong, EveryLetterInOneText) {
    std::u16string in, out;
    for (const Row& row : expected_rows()) {
        in += row.key;
        in += u' ';
        // The space has no row and passes through, so it keeps neighbouring outputs apart.
        out += row.out;
        out += u' ';
    }
    EXPECT_EQ(transliterate_text(in), out);
}

}  // namespace
}  // namespace tormel
