#include <gtest/gtest.h>

#include <map>
#include <string>

#include "fakes.hpp"
#include "input/editor.hpp"
#include "transliteration/table.hpp"
#include "transliteration/transliterate.hpp"

namespace tormel {
namespace {

// The letters whose spelling differs between the forms, by code point: private use, MARC 21, composed.
struct Spellings {
    char16_t key;
    std::u16string private_use, marc21, composed;
};

// clang-format off
const std::vector<Spellings> kDiffering = {
    {0x0401, u"\uE1FC", u"E\u0308", u"\u00CB"},
    {0x0451, u"\uE209", u"e\u0308", u"\u00EB"},
    {0x0419, u"\uE1B9", u"I\u0306", u"\u012C"},
    {0x0439, u"\uE1C3", u"i\u0306", u"\u012D"},
    {0x042D, u"\uE1D3", u"E\u0307", u"\u0116"},
    {0x044D, u"\uE1E9", u"e\u0307", u"\u0117"},
    {0x0426, u"\uE24A\uE25C", u"T\uFE20S\uFE21", u"T\u0361S"},
    {0x0446, u"\uE254\uE266", u"t\uFE20s\uFE21", u"t\u0361s"},
    {0x042E, u"\uE244\uE25E", u"I\uFE20U\uFE21", u"I\u0361U"},
    {0x044E, u"\uE24E\uE268", u"i\uFE20u\uFE21", u"i\u0361u"},
    {0x042F, u"\uE244\uE256", u"I\uFE20A\uFE21", u"I\u0361A"},
    {0x044F, u"\uE24E\uE260", u"i\uFE20a\uFE21", u"i\u0361a"},
    {0x042A, u"\uE06F", u"\u02BA", u"\u02BA"},
    {0x044A, u"\uE06F", u"\u02BA", u"\u02BA"},
    {0x042C, u"\uE064", u"\u02B9", u"\u02B9"},
    {0x044C, u"\uE064", u"\u02B9", u"\u02B9"},
};
// clang-format on

const std::u16string& in(const Spellings& s, OutputForm form) {
    switch (form) {
        case OutputForm::Marc21: return s.marc21;
        case OutputForm::Composed: return s.composed;
        case OutputForm::PrivateUse: break;
    }
    return s.private_use;
}

TEST(OutputForm, DifferingLettersRowByRow) {
    for (const OutputForm form : kOutputForms) {
        for (const Spellings& s : kDiffering) {
            SCOPED_TRACE(::testing::Message() << "form " << int(form) << " key " << std::hex << int(s.key));
            EXPECT_EQ(tranf_table(std::u16string(1, s.key), form), in(s, form));
        }
    }
}

TEST(OutputForm, EveryOtherLetterAndEveryOtherCharacterIsTheSameInEveryForm) {
    std::map<char16_t, bool> differs;
    for (const Spellings& s : kDiffering) differs[s.key] = true;
    for (char32_t c = 0; c <= 0xFFFF; ++c) {
        const auto unit = static_cast<char16_t>(c);
        if (differs.count(unit)) continue;
        const std::u16string one(1, unit);
        const std::u16string base = tranf_table(one);
        for (const OutputForm form : kOutputForms)
            ASSERT_EQ(tranf_table(one, form), base) << std::hex << int(c);
    }
}

TEST(OutputForm, SentenceWithEveryLetterInEachForm) {
    const std::u16string sentence =
        u"Съешь же ещё этих мягких французских булок, да выпей чаю. Йод, Ёж, Ъ Ь Э Ю Я Ц Щ";
    const std::map<OutputForm, std::u16string> expected = {
        {OutputForm::PrivateUse,
         u"S\uE06Fesh\uE064 zhe eshch\uE209 \uE1E9tikh m\uE24E\uE260gkikh fran\uE254\uE266uzskikh bulok, da "
         u"vype\uE1C3 cha\uE24E\uE268. \uE1B9od, \uE1FCzh, \uE06F \uE064 \uE1D3 \uE244\uE25E \uE244\uE256 "
         u"\uE24A\uE25C Shch"},
        {OutputForm::Marc21,
         u"S\u02BAesh\u02B9 zhe eshche\u0308 e\u0307tikh mi\uFE20a\uFE21gkikh frant\uFE20s\uFE21uzskikh "
         u"bulok, "
         u"da vypei\u0306 chai\uFE20u\uFE21. I\u0306od, E\u0308zh, \u02BA \u02B9 E\u0307 I\uFE20U\uFE21 "
         u"I\uFE20A\uFE21 T\uFE20S\uFE21 Shch"},
        {OutputForm::Composed,
         u"S\u02BAesh\u02B9 zhe eshch\u00EB \u0117tikh mi\u0361agkikh frant\u0361suzskikh bulok, da "
         u"vype\u012D chai\u0361u. \u012Cod, \u00CBzh, \u02BA \u02B9 \u0116 I\u0361U I\u0361A T\u0361S Shch"},
    };
    for (const auto& [form, out] : expected) {
        SCOPED_TRACE(int(form));
        EXPECT_EQ(transliterate_text(sentence, form), out);
    }
}

TEST(OutputForm, EditorStartsOnPrivateUseAndUsesTheChosenFormOnTheNextPress) {
    testing::FakeBox text1, text2;
    testing::FakeClipboard clipboard;
    Editor editor(text1, text2, clipboard);
    EXPECT_EQ(editor.form, OutputForm::PrivateUse);
    text1.text = u"ёж";
    editor.transliterate();
    EXPECT_EQ(clipboard.text, u"\uE209zh");

    editor.form = OutputForm::Composed;
    EXPECT_EQ(text2.text, u"\uE209zh") << "choosing a form does not re-run the command";
    editor.press(*find_key(76));
    EXPECT_EQ(text2.text, u"\u00EBzh");
    EXPECT_EQ(clipboard.text, u"\u00EBzh");
}

}  // namespace
}  // namespace tormel
