#include "input/keys.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "input/editor.hpp"
#include "tests/support/fakes.hpp"

namespace tormel {
namespace {

// The 66 letters in keyboard order, built from code points so a typo in the key table's
// literals cannot repeat itself here.
std::vector<char16_t> letters() {
    std::vector<char16_t> out;
    for (const char16_t base : {char16_t{0x0410}, char16_t{0x0430}}) {
        const char16_t yo = base == 0x0410 ? 0x0401 : 0x0451;
        for (char16_t c = base; c < base + 6; ++c) out.push_back(c);
        out.push_back(yo);
        for (char16_t c = base + 6; c < base + 32; ++c) out.push_back(c);
    }
    return out;
}

// Capitals are Command1..33; the small letters are Command35, 37..52, 54..68 and last 53.
std::vector<int> letter_controls() {
    std::vector<int> out;
    for (int n = 1; n <= 33; ++n) out.push_back(n);
    out.push_back(35);
    for (int n = 37; n <= 52; ++n) out.push_back(n);
    for (int n = 54; n <= 68; ++n) out.push_back(n);
    out.push_back(53);
    return out;
}

TEST(KeyTable, LetterKeysFollowTheGrid) {
    const auto chars = letters();
    const auto controls = letter_controls();
    ASSERT_EQ(chars.size(), 66u);
    ASSERT_EQ(controls.size(), 66u);
    for (int i = 0; i < 66; ++i) {
        SCOPED_TRACE(i);
        const Key* key = find_key(controls[static_cast<std::size_t>(i)]);
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(key->action, Action::Insert);
        EXPECT_EQ(key->ch, chars[static_cast<std::size_t>(i)]);
        EXPECT_EQ(key->caption, std::u16string(1, key->ch));
        EXPECT_EQ(key->x, 480 * (i % 8));
        EXPECT_EQ(key->y, 2520 + 480 * (i / 8));
        EXPECT_EQ(key->width, 495);
        EXPECT_EQ(key->height, 495);
        EXPECT_DOUBLE_EQ(key->points(), key->control == 1 ? 9.75 : 9.0);
    }
}

TEST(KeyTable, IrregularLetterRows) {
    EXPECT_EQ(find_key(53)->ch, u'\u044F');  // я, although 53 lies between п and р
    EXPECT_EQ(find_key(53)->x, 480);
    EXPECT_EQ(find_key(53)->y, 6360);
    EXPECT_EQ(find_key(52)->ch, u'п');
    EXPECT_EQ(find_key(54)->ch, u'р');
    EXPECT_EQ(find_key(35)->ch, u'а');
    EXPECT_EQ(find_key(7)->ch, u'\u0401');
    EXPECT_EQ(find_key(42)->ch, u'\u0451');
}

struct OtherKey {
    int control;
    std::u16string caption;
    Action action;
    char16_t ch;
    int x, y, size;
    double points;
};

TEST(KeyTable, PunctuationAndCommandKeys) {
    const std::vector<OtherKey> expected = {
        {69, u"spc", Action::Insert, u' ', 0, 7080, 495, 9},
        {70, u"\uFF1A", Action::Insert, u':', 480, 7080, 495, 9},
        {71, u"\uFF1B", Action::Insert, u';', 960, 7080, 495, 9},
        {72, u"/", Action::Insert, u'/', 1440, 7080, 495, 9},
        {73, u"comma", Action::Insert, u',', 1920, 7080, 495, 9},
        {74, u"period", Action::Insert, u'.', 2400, 7080, 495, 9},
        {77, u"-", Action::Insert, u'-', 2880, 7080, 495, 14.25},
        {75, u"BS", Action::Backspace, 0, 3360, 7080, 495, 9},
        {34, u"copy", Action::Copy, 0, 120, 7920, 615, 9},
        {76, u"\u7FFB\u5B57", Action::Transliterate, 0, 1080, 7920, 615, 9},
        {36, u"clear", Action::Clear, 0, 3120, 7920, 615, 9},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.control);
        const Key& key = *find_key(e.control);
        EXPECT_EQ(key.caption, e.caption);
        EXPECT_EQ(key.action, e.action);
        if (e.action == Action::Insert) {
            EXPECT_EQ(key.ch, e.ch);
        }
        EXPECT_EQ(key.x, e.x);
        EXPECT_EQ(key.y, e.y);
        EXPECT_EQ(key.width, e.size);
        EXPECT_EQ(key.height, e.size);
        EXPECT_DOUBLE_EQ(key.points(), e.points);
    }
}

TEST(KeyTable, EveryControlOnceAndEveryAccessibleNameDistinct) {
    std::set<std::u16string_view> names;
    for (std::size_t i = 0; i < kKeys.size(); ++i) {
        EXPECT_EQ(kKeys[i].control, static_cast<int>(i) + 1);
        EXPECT_FALSE(kKeys[i].accessible.empty());
        names.insert(kKeys[i].accessible);
    }
    EXPECT_EQ(names.size(), kKeys.size());
    EXPECT_EQ(find_key(0), nullptr);
    EXPECT_EQ(find_key(78), nullptr);
}

TEST(KeyTable, FocusOrder) {
    std::vector<int> expected;  // 0 is the input box, -2 the output box
    expected.push_back(0);
    for (int n = 1; n <= 34; ++n) expected.push_back(n);
    expected.insert(expected.end(), {36, 35});
    for (int n = 37; n <= 52; ++n) expected.push_back(n);
    for (int n = 54; n <= 74; ++n) expected.push_back(n);
    expected.insert(expected.end(), {53, 75, -2, 76, 77});

    std::vector<std::pair<int, int>> actual = {{kInputBoxTabIndex, 0}, {kOutputBoxTabIndex, -2}};
    for (const Key& key : kKeys) actual.emplace_back(key.tab_index, key.control);
    std::sort(actual.begin(), actual.end());
    std::vector<int> order;
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_EQ(actual[i].first, static_cast<int>(i)) << "tab indices must be 0..78 without gaps";
        order.push_back(actual[i].second);
    }
    EXPECT_EQ(order, expected);
}

// Every character key inserts what its record says, in both modes, through press().
TEST(KeyTable, EveryCharacterKeyInsertsItsCharacterInBothModes) {
    testing::FakeBox text1, text2;
    testing::FakeClipboard clipboard;
    Editor editor(text1, text2, clipboard);
    for (const Key& key : kKeys) {
        if (key.action != Action::Insert) continue;
        SCOPED_TRACE(key.control);
        text1.text = u"<>";
        editor.b = 0;
        editor.press(key);
        EXPECT_EQ(text1.text, std::u16string(u"<>") + key.ch);

        text1.text = u"<>";
        text1.caret = 1;
        editor.Text1_Click();
        editor.press(key);
        EXPECT_EQ(text1.text, std::u16string(u"<") + key.ch + u">");
        EXPECT_EQ(editor.b, 0);
    }
    EXPECT_FALSE(clipboard.text.has_value());
    EXPECT_EQ(text2.writes, 0);
}

TEST(KeyTable, CommandKeysRunTheirCommands) {
    testing::FakeBox text1, text2;
    testing::FakeClipboard clipboard;
    Editor editor(text1, text2, clipboard);
    text1.text = u"абв";
    editor.press(*find_key(76));
    EXPECT_EQ(text2.text, u"abv");
    EXPECT_EQ(clipboard.text, u"abv");
    editor.press(*find_key(75));
    EXPECT_EQ(text1.text, u"аб");
    editor.press(*find_key(34));
    EXPECT_EQ(clipboard.text, u"аб");
    editor.press(*find_key(36));
    EXPECT_EQ(text1.text, u"");
    EXPECT_EQ(text2.text, u"");
}

}  // namespace
}  // namespace tormel
