#include <gtest/gtest.h>

#include <random>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "tests/support/kernels.hpp"
#include "tests/support/prose.hpp"
#include "transliteration/cataloguing_phrases.hpp"
#include "transliteration/keep_latin.hpp"
#include "transliteration/languages.hpp"
#include "transliteration/reverse.hpp"
#include "transliteration/transliterate.hpp"

namespace tormel {
namespace {

std::string utf8(std::u16string_view t) {
    std::string out;
    for (const char16_t c : t) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The words left as Latin, as their text in order.
std::vector<std::u16string> words(const ReadBack& back) {
    std::vector<std::u16string> out;
    for (const LatinWord& w : back.latin) out.push_back(w.word);
    return out;
}

// Every report points at its word in both texts.
void expect_reports_in_place(std::u16string_view latin, const ReadBack& back) {
    for (const LatinWord& w : back.latin) {
        EXPECT_EQ(latin.substr(w.source, w.length), w.word);
        EXPECT_EQ(std::u16string_view(back.reversed.text).substr(w.target, w.length), w.word);
    }
}

struct Line {
    std::u16string latin, cyrillic;
    std::vector<std::u16string> kept;
    LatinReason reason = LatinReason::NotRomanized;
};

void expect_lines(const std::vector<Line>& lines) {
    for (const Line& line : lines) {
        SCOPED_TRACE(utf8(line.latin));
        const ReadBack back = read_back(line.latin);
        EXPECT_EQ(utf8(back.reversed.text), utf8(line.cyrillic));
        EXPECT_EQ(words(back), line.kept);
        for (const LatinWord& w : back.latin) EXPECT_EQ(w.reason, line.reason) << utf8(w.word);
        expect_reports_in_place(line.latin, back);
    }
}

// A subfield marker of every style before every kind of code keeps its code, with or without a
// space after it; the text of the subfield is read.
TEST(KeepLatin, SubfieldMarkersKeepTheirCode) {
    std::vector<Line> lines;
    for (const std::u16string marker : {u"$", u"\u2021", u"\u01C2", u"|"}) {
        for (const char16_t code : std::u16string_view(u"abcdehjsvwxz0689")) {
            const std::u16string sub = marker + code;
            // The subfield, some text, the subfield again, more text.
            const auto twice = [&](std::u16string_view first, std::u16string_view second) {
                std::u16string line = sub;
                line.append(first).append(sub).append(second);
                return line;
            };
            lines.push_back({twice(u" Voi\u0306na i mir / ", u" L. Tolstoi\u0306"),
                             twice(u" Война и мир / ", u" Л. Толстой"),
                             {sub, sub},
                             LatinReason::SubfieldCode});
            lines.push_back({sub + u"Voi\u0306na", sub + u"Война", {sub}, LatinReason::SubfieldCode});
        }
        // A marker before anything but a code is punctuation.
        lines.push_back({marker + u" mir", marker + u" мир", {}});
        lines.push_back({u"mir " + marker, u"мир " + marker, {}});
    }
    expect_lines(lines);
}

// Words holding a letter or a sequence the table never writes stay whole; a word whose letters
// all read as romanized Russian is converted, and so is a one-letter word.
TEST(KeepLatin, WordsThatCannotBeRomanizedStay) {
    // clang-format off
    expect_lines({
        {u"Programma dlia Windows i Linux", u"Программа длиа Windows и Linux", {u"Windows", u"Linux"}},
        {u"kompanii Microsoft.", u"компании Microsoft.", {u"Microsoft"}},
        {u"Java, Quebec, Excel, Xerox, jazz", u"Java, Quebec, Excel, Xerox, jazz",
         {u"Java", u"Quebec", u"Excel", u"Xerox", u"jazz"}},
        // Every letter of Shakespeare could be romanized Russian (ш, а, к, ...): it is read.
        {u"Shakespeare i Hamlet", u"Шакеспеаре и Hamlet", {u"Hamlet"}},
        {u"WINDOWS NT", u"WINDOWS НТ", {u"WINDOWS"}},
        {u"McDonald's", u"McDonald's", {u"McDonald's"}},
        {u"Google i Oracle", u"Гоогле и Oracle", {u"Oracle"}},
        {u"chekhov Chekhov CHEKHOV shchi", u"чехов Чехов ЧЕХОВ щи", {}},
        {u"x c h j q w", u"x c h j q w", {}},
        {u"Moskva-Windows-reka", u"Москва-Windows-река", {u"Windows"}},
        {u"", u"", {}},
    });
    // clang-format on
}

// Text typed without ties or marks is romanized Russian read as before, with its one report.
TEST(KeepLatin, UntiedTextIsStillRead) {
    const std::u16string latin = u"Tolstoi Tsvetaeva literaturnaia";
    const ReadBack back = read_back(latin);
    const Reversed plain = reverse_romanization(latin);
    EXPECT_EQ(utf8(back.reversed.text), utf8(plain.text));
    EXPECT_TRUE(back.latin.empty());
    EXPECT_TRUE(back.reversed.ties_and_marks_seem_missing());
    EXPECT_EQ(back.reversed.first_untied_pair, plain.first_untied_pair);
}

// A word of numeral capitals is a numeral when it is a valid one and holds an X or a C, or has
// three letters or more, or follows a volume or part word; otherwise it is romanized Russian.
// MIX reads as a numeral (1009): romanized Russian never writes an x, so it cannot be a word.
TEST(KeepLatin, RomanNumerals) {
    struct Case {
        std::u16string latin, cyrillic;
        std::vector<std::u16string> kept;
        LatinReason reason;
    };
    constexpr auto kNumeral = LatinReason::RomanNumeral;
    constexpr auto kNot = LatinReason::NotRomanized;
    // clang-format off
    const std::vector<Case> cases = {
        {u"XIV vek", u"XIV век", {u"XIV"}, kNumeral},
        {u"MCMXC", u"MCMXC", {u"MCMXC"}, kNumeral},
        {u"XX", u"XX", {u"XX"}, kNumeral},
        {u"CI", u"CI", {u"CI"}, kNumeral},
        {u"III", u"III", {u"III"}, kNumeral},
        {u"DIV", u"DIV", {u"DIV"}, kNumeral},
        {u"MIX", u"MIX", {u"MIX"}, kNumeral},
        {u"t. II", u"т. II", {u"II"}, kNumeral},
        {u"ch. I", u"ч. I", {u"I"}, kNumeral},
        {u"Vyp. IV", u"Вып. IV", {u"IV"}, kNumeral},
        {u"vol.\u00A0VI", u"вол.\u00A0VI", {u"VI"}, kNumeral},
        {u"II", u"ИИ", {}, kNumeral},
        {u"VI", u"ВИ", {}, kNumeral},
        {u"LI", u"ЛИ", {}, kNumeral},
        {u"MI", u"МИ", {}, kNumeral},
        {u"DI", u"ДИ", {}, kNumeral},
        {u"MM", u"ММ", {}, kNumeral},
        {u"I", u"И", {}, kNumeral},
        {u"VIM", u"ВИМ", {}, kNumeral},
        {u"IVI", u"ИВИ", {}, kNumeral},
        {u"sto II", u"сто ИИ", {}, kNumeral},
        {u"kot. II", u"кот. ИИ", {}, kNumeral},
        {u"Ivan MIR", u"Иван МИР", {}, kNumeral},
        {u"IC", u"IC", {u"IC"}, kNot},
        {u"XXXX", u"XXXX", {u"XXXX"}, kNot},
        {u"XIVa", u"XIVa", {u"XIVa"}, kNot},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(utf8(c.latin));
        const ReadBack back = read_back(c.latin);
        EXPECT_EQ(utf8(back.reversed.text), utf8(c.cyrillic));
        EXPECT_EQ(words(back), c.kept);
        for (const LatinWord& w : back.latin) EXPECT_EQ(w.reason, c.reason);
        expect_reports_in_place(c.latin, back);
    }
}

// Every phrase of the list, in a line of romanized text, whole and in either case of its first
// letter; the line's other words are read.
TEST(KeepLatin, CataloguingPhrases) {
    for (const CataloguingPhrase& phrase : kCataloguingPhrases) {
        EXPECT_FALSE(phrase.source.empty()) << utf8(phrase.text);
        std::u16string capital(phrase.text);
        const std::size_t first = capital.find_first_not_of(u'[');
        capital[first] = static_cast<char16_t>(capital[first] & ~0x20);
        for (const std::u16string& text : {std::u16string(phrase.text), capital}) {
            const std::u16string latin = u"Moskva : " + text + u", 1990. Tolstoi\u0306";
            SCOPED_TRACE(utf8(latin));
            const ReadBack back = read_back(latin);
            EXPECT_EQ(utf8(back.reversed.text), utf8(u"Москва : " + text + u", 1990. Толстой"));
            ASSERT_EQ(words(back), std::vector<std::u16string>{text});
            EXPECT_EQ(back.latin[0].reason, LatinReason::CataloguingPhrase);
            expect_reports_in_place(latin, back);
        }
    }
    // Only whole: the letters of a phrase inside a word are read.
    expect_lines(
        {{u"Ivanov i.e.", u"Иванов i.e.", {u"i.e."}, LatinReason::CataloguingPhrase},
         {u"[i.e. 1917]", u"[i.e. 1917]", {u"i.e."}, LatinReason::CataloguingPhrase},
         {u"[S.l. : s.n.], 1990", u"[S.l. : s.n.], 1990", {u"[S.l. : s.n.]"}, LatinReason::CataloguingPhrase},
         {u"prozai.e.", u"прозаи.е.", {}},
         {u"sets.n.", u"сетс.н.", {}}});
}

// With the rule off every word is read, exactly as the plain reverse reads it.
TEST(KeepLatin, AllLatinReadsEveryWord) {
    for (const std::u16string latin : {u"$a Windows [s.n.] XIV t. II shchi", u"Moskva literaturnaia"}) {
        ReadBackOptions options;
        options.keep_latin = false;
        const ReadBack back = read_back(latin, options);
        const Reversed plain = reverse_romanization(latin);
        EXPECT_EQ(utf8(back.reversed.text), utf8(plain.text));
        EXPECT_EQ(back.reversed.ambiguous, plain.ambiguous);
        EXPECT_TRUE(back.latin.empty());
    }
}

// Romanized Russian in every form keeps nothing as Latin: the result is the plain reverse's.
TEST(KeepLatin, RomanizedProseKeepsNothing) {
    const std::u16string cyrillic = testing::prose(20000);
    for (const OutputForm form : kOutputForms) {
        SCOPED_TRACE(static_cast<int>(form));
        const std::u16string latin = transliterate_text(cyrillic, form);
        const ReadBack back = read_back(latin);
        const Reversed plain = reverse_romanization(latin);
        EXPECT_TRUE(back.latin.empty()) << utf8(back.latin.empty() ? u"" : back.latin[0].word);
        EXPECT_TRUE(back.reversed.text == plain.text);
        EXPECT_EQ(back.reversed.ambiguous, plain.ambiguous);
        EXPECT_EQ(back.verdicts, std::vector<Verdict>(plain.ambiguous.size(), Verdict::Unchecked));
    }
}

// Places and reports count in the whole text, around the words kept.
TEST(KeepLatin, PositionsCountInTheWholeText) {
    const std::u16string latin = u"borshch Windows shchi";
    const ReadBack back = read_back(latin);
    EXPECT_EQ(utf8(back.reversed.text), utf8(u"борщ Windows щи"));
    ASSERT_EQ(back.latin.size(), 1u);
    EXPECT_EQ(back.latin[0], (LatinWord{8, 5, 7, u"Windows", LatinReason::NotRomanized}));
    EXPECT_EQ(back.reversed.ambiguous, (std::vector<AmbiguousPlace>{{3, 4, 3, 1}, {16, 4, 13, 1}}));
    EXPECT_EQ(back.verdicts, (std::vector<Verdict>{Verdict::Unchecked, Verdict::Unchecked}));
}

TEST(KeepLatin, Describe) {
    EXPECT_EQ(utf8(describe(LatinReason::NotRomanized)), "it cannot be romanized Russian");
    EXPECT_EQ(utf8(describe(Verdict::BothWords)), "both are words");
    EXPECT_EQ(utf8(describe(Verdict::NeitherWord)), "neither is a word");
    EXPECT_TRUE(describe(Verdict::Unchecked).empty());
    const ReadBack back = read_back(u"Windows XIV $a [s.n.]");
    std::vector<std::string> messages;
    for (const LatinWord& w : back.latin) messages.push_back(utf8(message(w)));
    EXPECT_EQ(messages, (std::vector<std::string>{"\"Windows\" left as Latin: it cannot be romanized Russian",
                                                  "\"XIV\" left as Latin: it is a Roman numeral",
                                                  "\"$a\" left as Latin: it is a subfield code",
                                                  "\"[s.n.]\" left as Latin: it is a cataloguing phrase"}));
}

// A dictionary of a few words, and the words it was asked about.
class FakeDictionary final : public Dictionary {
public:
    explicit FakeDictionary(std::set<std::u16string> words) : words_(std::move(words)) {}
    [[nodiscard]] bool knows(std::u16string_view word) const override {
        asked.emplace_back(word);
        return words_.count(std::u16string(word)) != 0;
    }
    mutable std::vector<std::u16string> asked;

private:
    std::set<std::u16string> words_;
};

// The dictionary settles "shch": шч where only it is a word, щ without a report where only that
// is, a report saying which where both or neither are.
TEST(KeepLatin, DictionarySettlesShch) {
    const FakeDictionary dictionary(
        {u"веснушчатый", u"пушчонка", u"щука", u"лещ", u"Щука", u"ЩУКА", u"ВЕСНУШЧАТЫЙ", u"борщ", u"боршч"});
    struct Case {
        std::u16string latin, cyrillic;
        std::vector<AmbiguousPlace> places;
        std::vector<Verdict> verdicts;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {u"vesnushchatyi\u0306", u"веснушчатый", {}, {}},
        {u"pushchonka", u"пушчонка", {}, {}},
        // An accent kept on a letter is no part of the word the dictionary is asked about.
        {u"shchu\u0301ka", u"щу\u0301ка", {}, {}},
        {u"shchuka leshch", u"щука лещ", {}, {}},
        {u"Shchuka SHCHUKA", u"Щука ЩУКА", {}, {}},
        {u"VESNUSHCHATYI\u0306", u"ВЕСНУШЧАТЫЙ", {}, {}},
        {u"borshch", u"борщ", {{3, 4, 3, 1}}, {Verdict::BothWords}},
        {u"khrushch", u"хрущ", {{4, 4, 3, 1}}, {Verdict::NeitherWord}},
        // Positions after a шч written move on by one.
        {u"pushchonka Windows khrushch", u"пушчонка Windows хрущ", {{23, 4, 20, 1}}, {Verdict::NeitherWord}},
        // Each place's word and its other spelling stand on their own, whatever the word before
        // was: longer or shorter, settled either way, in the first and in the last word.
        {u"vesnushchatyi\u0306 shchuka", u"веснушчатый щука", {}, {}},
        {u"shchuka vesnushchatyi\u0306", u"щука веснушчатый", {}, {}},
        {u"VESNUSHCHATYI\u0306 i Shchuka", u"ВЕСНУШЧАТЫЙ и Щука", {}, {}},
        {u"vesnushchatyi\u0306 leshch khrushch shchuka", u"веснушчатый лещ хрущ щука", {{26, 4, 19, 1}},
         {Verdict::NeitherWord}},
        {u"borshch i shchuka i borshch", u"борщ и щука и борщ", {{3, 4, 3, 1}, {23, 4, 17, 1}},
         {Verdict::BothWords, Verdict::BothWords}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(utf8(c.latin));
        ReadBackOptions options;
        options.dictionary = &dictionary;
        const ReadBack back = read_back(c.latin, options);
        EXPECT_EQ(utf8(back.reversed.text), utf8(c.cyrillic));
        EXPECT_EQ(back.reversed.ambiguous, c.places);
        EXPECT_EQ(back.verdicts, c.verdicts);
        expect_reports_in_place(c.latin, back);
    }
}

// The dictionary is asked only about the words at ambiguous places, each spelling once.
TEST(KeepLatin, DictionaryAskedOnlyAboutShch) {
    const FakeDictionary dictionary({u"щука"});
    ReadBackOptions options;
    options.dictionary = &dictionary;
    (void)read_back(u"Voi\u0306na i mir shchuka Windows", options);
    EXPECT_EQ(dictionary.asked, (std::vector<std::u16string>{u"щука", u"шчука"}));
}

// A text of many words, each twice: every spelling asked once however many were asked before,
// and each word settled by its own answer.
TEST(KeepLatin, ManyWordsEachAskedOnce) {
    constexpr std::u16string_view latin_letters = u"abdefgiklmnoprtuv";
    constexpr std::u16string_view cyrillic_letters = u"абдефгиклмнопртув";
    std::set<std::u16string> words;
    std::u16string latin, first_cyrillic;
    std::vector<std::u16string> asked;
    for (std::size_t a = 0; a < latin_letters.size(); ++a) {
        for (std::size_t b = 0; b < latin_letters.size(); b += 3) {
            const std::u16string ending{cyrillic_letters[a], cyrillic_letters[b]};
            const std::u16string shch = u"щ" + ending, sh_ch = u"шч" + ending;
            const bool letters = (a + b) % 2 == 1;
            words.insert(letters ? sh_ch : shch);
            latin += u"shch" + std::u16string{latin_letters[a], latin_letters[b]} + u" ";
            first_cyrillic += (letters ? sh_ch : shch) + u" ";
            asked.push_back(shch);
            asked.push_back(sh_ch);
        }
    }
    const FakeDictionary dictionary(words);
    ASSERT_GT(words.size(), 64u);
    ReadBackOptions options;
    options.dictionary = &dictionary;
    const ReadBack back = read_back(latin + latin, options);
    EXPECT_EQ(utf8(back.reversed.text), utf8(first_cyrillic + first_cyrillic));
    EXPECT_TRUE(back.reversed.ambiguous.empty());
    EXPECT_EQ(dictionary.asked, asked);
}

// Every report of a text worded by its own kind, ambiguity and verdict, however the reports
// before it were worded.
TEST(KeepLatin, ReportsOfEveryKindInOneText) {
    const FakeDictionary dictionary({u"борщ", u"боршч", u"инјекција", u"нјекција"});
    struct Case {
        const LanguageTable* table;
        const Dictionary* dictionary;
        std::u16string latin;
        std::vector<std::string> messages;
    };
    const std::string both = "\"shch\" read as щ; шч is also possible: both are words";
    const std::string neither = "\"shch\" read as щ; шч is also possible: neither is a word";
    const std::string lj = "\"lj\" read as љ; лј is also possible",
                      nj = "\"nj\" read as њ; нј is also possible";
    // clang-format off
    const std::vector<Case> cases = {
        {&kRussian, &dictionary, u"borshch khrushch Windows borshch XIV khrushch",
         {both, neither, "\"Windows\" left as Latin: it cannot be romanized Russian", both,
          "\"XIV\" left as Latin: it is a Roman numeral", neither}},
        {&kRussian, nullptr, u"khrushch $a borshch",
         {"\"shch\" read as щ; шч is also possible", "\"$a\" left as Latin: it is a subfield code",
          "\"shch\" read as щ; шч is also possible"}},
        {&kSerbian, nullptr, u"onljan konj Windows ljubav",
         {lj, nj, "\"Windows\" left as Latin: it cannot be romanized Serbian", lj}},
        {&kSerbian, &dictionary, u"konj onljan konj", {nj + ": neither is a word", lj + ": neither is a word",
                                                       nj + ": neither is a word"}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(utf8(c.latin));
        const ReadBack back = read_back(c.latin, {.table = c.table, .dictionary = c.dictionary});
        std::vector<std::string> messages;
        for (const ReadBackReport& report : reports(back, *c.table)) messages.push_back(utf8(report.message));
        EXPECT_EQ(messages, c.messages);
    }
}

// Without a dictionary, or with one that knows no word, every place is reported as today.
TEST(KeepLatin, WithoutADictionaryEveryPlaceIsReported) {
    const FakeDictionary empty({});
    const std::u16string latin = u"vesnushchatyi\u0306 shchuka borshch";
    const Reversed plain = reverse_romanization(latin);
    ASSERT_EQ(plain.ambiguous.size(), 3u);
    for (const Dictionary* dictionary :
         {static_cast<const Dictionary*>(nullptr), static_cast<const Dictionary*>(&empty)}) {
        ReadBackOptions options;
        options.dictionary = dictionary;
        const ReadBack back = read_back(latin, options);
        EXPECT_EQ(utf8(back.reversed.text), utf8(plain.text));
        EXPECT_EQ(back.reversed.ambiguous, plain.ambiguous);
        EXPECT_EQ(back.verdicts,
                  std::vector<Verdict>(3, dictionary ? Verdict::NeitherWord : Verdict::Unchecked));
    }
}

}  // namespace
}  // namespace tormel

namespace tormel {
namespace {

// Whatever is kept is found at every place in a long text, across the groups of units the scan
// takes at a time and at the text's very ends, and nothing around it is kept.
TEST(KeepLatin, FoundAtEveryPlaceOfALongText) {
    const std::u16string base = transliterate_text(testing::prose(400), OutputForm::LcMarc21) + u" ";
    ASSERT_TRUE(read_back(base).latin.empty());
    for (const std::u16string snippet : {u"Windows", u"$a", u"\u01C2b", u"XIV", u"s.n.", u"[sic]", u"et al.",
                                         u"jazz", u"Hamlet", u"t. II"}) {
        const std::u16string kept = snippet == u"t. II" ? u"II" : snippet;
        for (std::size_t at = 0; at <= base.size(); ++at) {
            if (at != 0 && base[at - 1] != u' ') continue;
            const std::u16string text = base.substr(0, at) + snippet + u" " + base.substr(at);
            SCOPED_TRACE(utf8(snippet) + " at " + std::to_string(at));
            const ReadBack back = read_back(text);
            ASSERT_EQ(words(back), std::vector<std::u16string>{kept});
            EXPECT_EQ(back.latin[0].source, at + snippet.size() - kept.size());
            expect_reports_in_place(text, back);
        }
    }
}

// What records hold among their romanized words: phrases with spaces inside, words kept whole,
// numerals after a volume word, a tie or a sign before a space, marks after one.
constexpr std::u16string_view kRecordWords[] = {u"et al.",     u"[publisher not identified]",
                                                u"i.e.",       u"Windows",
                                                u"McDonald's", u"$a",
                                                u"\u2021b",    u"t. II",
                                                u"vol. XIV",   u"IV",
                                                u"s.n.",       u"t\u0361 s",
                                                u"\u02B9",     u"\u02BA ",
                                                u"\u0301",     u"shch",
                                                u"SHCH",       u"Tsar\u02B9",
                                                u"\u01D6",     u"q",
                                                u"ibid."};

// `n` of the pieces put in the text at random, half of them after a word.
void put_in(std::mt19937& random, std::u16string& text, std::span<const std::u16string_view> pieces,
            std::size_t n) {
    for (; n > 0; --n) {
        std::size_t at = random() % (text.size() + 1);
        if (random() % 2 == 0)
            while (at < text.size() && text[at] != u' ') ++at;
        text.insert(at, pieces[random() % pieces.size()]);
    }
}

// Romanized prose of a few hundred to a few thousand units (past the edges where the scans hand
// on what a run of their groups found) with those put in.
std::u16string long_record(std::mt19937& random, std::u16string_view prose) {
    const std::size_t size = 200 + random() % 5000;
    const std::size_t start = random() % (prose.size() - size);
    std::u16string text(prose.substr(start, size));
    put_in(random, text, kRecordWords, random() % 40);
    return text;
}

// On long records, in Russian and in another language's table, each level's scan keeps what
// looking closer at every unit keeps, and the text reads the same.
TEST(KeepLatin, LongRecordsKeepOnEveryLevelWhatLookingAtEveryUnitKeeps) {
    const testing::LevelsKept kept;
    const std::u16string prose = transliterate_text(testing::prose(20000), OutputForm::LcMarc21);
    for (const testing::Loop& loop : testing::loops_under_test()) {
        detail::use_level(*loop.info);
        std::mt19937 random(4096);
        for (int round = 0; round < 200; ++round) {
            const std::u16string made = long_record(random, prose);
            // A copy in an allocation of its own size, so that the sanitizer run catches a read past it.
            const std::vector<char16_t> exact(made.begin(), made.end());
            const std::u16string_view text(exact.data(), exact.size());
            const ReadBackOptions options{.table = round % 5 == 4 ? &kUkrainian : &kRussian};
            const ReadBack want = detail::read_back_with(detail::KeepLatinScan::EveryUnit, text, options);
            for (const detail::KeepLatinScan scan :
                 {detail::KeepLatinScan::Wide, detail::KeepLatinScan::UnitByUnit}) {
                SCOPED_TRACE(std::string(loop.info->name) + " round " + std::to_string(round) + " scan " +
                             std::to_string(static_cast<int>(scan)));
                const ReadBack got = detail::read_back_with(scan, text, options);
                ASSERT_EQ(got.latin, want.latin);
                ASSERT_EQ(got.reversed.text, want.reversed.text);
                ASSERT_EQ(got.reversed.ambiguous, want.reversed.ambiguous);
            }
        }
    }
}

// What stands at the edges of the stretches read around the words kept: words that end in
// ASCII, in a Cyrillic letter or a mark (a marker without its code cuts them there), a sign
// or a prime just after one, pairs left untied.
constexpr std::u16string_view kStretchEdges[] = {u"Windows",
                                                 u"$a",
                                                 u"\u2021b",
                                                 u"XIV",
                                                 u"t. II",
                                                 u"[s.n.]",
                                                 u"et al.",
                                                 u"Wi\u0301",
                                                 u"jazz\u0416",
                                                 u"W\u0436\u2033",
                                                 u"q\u0301",
                                                 u"\u02B9",
                                                 u"\u2032",
                                                 u"ia",
                                                 u"SHCH",
                                                 u"iu ts",
                                                 u"\u0436\u02BA",
                                                 u"t\u0361",
                                                 u".",
                                                 u"Zh\u02BA",
                                                 u"jazz\u0416\u01C2",
                                                 u"Wi\u0301\u01C2ia"};

// Romanized prose, with or without its ties and marks, and those put in at random: mostly a few
// thousand units with a few of them, so that the stretches between the words kept are long, as
// in records; else a few hundred with several, read in one piece.
std::u16string stretches_text(std::mt19937& random, std::u16string_view prose, std::u16string_view bare) {
    const std::u16string_view source = random() % 3 == 0 ? bare : prose;
    const bool dense = random() % 4 == 0;
    const std::size_t size = dense ? 100 + random() % 600 : 3000 + random() % 6000;
    std::u16string text(source.substr(random() % (source.size() - size), size));
    put_in(random, text, kStretchEdges, dense ? 2 + random() % 8 : random() % 4);
    return text;
}

// On every level, the layer reads a text around the words it keeps as if each stretch between
// them were read on its own, whether it writes a long stretch after the word kept or reads it
// apart, or reads a text dense with them in one piece: the places, the first untied pair and
// the ties seen count in the whole text, and each word kept stands where it is reported.
TEST(KeepLatin, ReadsEveryStretchAroundTheWordsKeptAsOnItsOwnOnEveryLevel) {
    const testing::LevelsKept kept;
    const std::u16string prose = transliterate_text(testing::prose(20000), OutputForm::LcMarc21);
    std::u16string bare;
    for (const char16_t u : prose)
        if (u < 0x80) bare += u;
    for (const testing::Loop& loop : testing::loops_under_test()) {
        detail::use_level(*loop.info);
        std::mt19937 random(1024);
        for (int round = 0; round < 300; ++round) {
            const std::u16string made = stretches_text(random, prose, bare);
            const std::vector<char16_t> exact(made.begin(), made.end());
            const std::u16string_view text(exact.data(), exact.size());
            SCOPED_TRACE(std::string(loop.info->name) + " round " + std::to_string(round));
            const ReadBack back = read_back(text);
            Reversed want;
            std::size_t from = 0;
            for (std::size_t i = 0; i <= back.latin.size(); ++i) {
                const std::size_t end = i < back.latin.size() ? back.latin[i].source : text.size();
                if (end != from)
                    detail::append_reading(want, reverse_romanization(text.substr(from, end - from)), from);
                if (i == back.latin.size()) break;
                ASSERT_EQ(back.latin[i].target, want.text.size());
                want.text += back.latin[i].word;
                from = end + back.latin[i].length;
            }
            ASSERT_EQ(utf8(back.reversed.text), utf8(want.text));
            ASSERT_EQ(back.reversed.ambiguous, want.ambiguous);
            ASSERT_EQ(back.reversed.first_untied_pair, want.first_untied_pair);
            ASSERT_EQ(back.reversed.ties_or_marks_seen, want.ties_or_marks_seen);
            expect_reports_in_place(text, back);
        }
    }
}

// What a scan settles by the units before and after a unit, each a unit apart from the next
// group's edge in turn: a phrase after a word of one letter (the word five units before its dot),
// after a long word and on its own, the digraph halves alone and in their digraph, numerals,
// markers, and a letter the table never reads.
constexpr std::u16string_view kNeighbourPieces[] = {
    u" x ibid. ", u" ab ibid. ", u"abcdef ibid. ", u" a et al. ", u" o ca. ",
    u" y i.e. ",  u" Ch ",       u" cH ",          u"c",          u"h",
    u"sh",        u" XIV ",      u" t. II ",       u" V ",        u"\u2021a",
    u" $b ",      u"w",          u"[sic]",         u".",          u" M. "};

// Each of those pieces at every unit of the first groups of romanized prose: on every level the
// wide scan keeps what looking closer at every unit keeps, and the text reads the same.
TEST(KeepLatin, PiecesAtEveryUnitOfAGroupKeepOnEveryLevelWhatLookingAtEveryUnitKeeps) {
    const testing::LevelsKept kept;
    const std::u16string base = transliterate_text(testing::prose(300), OutputForm::LcMarc21);
    for (const testing::Loop& loop : testing::loops_under_test()) {
        detail::use_level(*loop.info);
        for (const std::u16string_view piece : kNeighbourPieces) {
            for (std::size_t at = 0; at <= 200; ++at) {
                const std::u16string made = base.substr(0, at) + std::u16string(piece) + base.substr(at);
                // In an allocation of its own size, so that the sanitizer run catches a read past it.
                const std::vector<char16_t> exact(made.begin(), made.end());
                const std::u16string_view text(exact.data(), exact.size());
                SCOPED_TRACE(std::string(loop.info->name) + " " + utf8(piece) + " at " + std::to_string(at));
                const ReadBack want = detail::read_back_with(detail::KeepLatinScan::EveryUnit, text);
                const ReadBack got = detail::read_back_with(detail::KeepLatinScan::Wide, text);
                ASSERT_EQ(got.latin, want.latin);
                ASSERT_EQ(got.reversed.text, want.reversed.text);
                ASSERT_EQ(got.reversed.ambiguous, want.reversed.ambiguous);
            }
        }
    }
}

}  // namespace
}  // namespace tormel
