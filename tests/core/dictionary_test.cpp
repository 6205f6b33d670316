#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dictionary/hunspell_dictionary.hpp"
#include "tests/core/utf8_text.hpp"
#include "transliteration/keep_latin.hpp"
#include "transliteration/transliterate.hpp"

namespace tormel {
namespace {

using testing::utf16;
using testing::utf8;

// The installed Russian dictionary, or a skip saying it is not installed.
#define REQUIRE_RUSSIAN(dictionary)                                        \
    const std::unique_ptr<Dictionary> dictionary = find_hunspell("ru_RU"); \
    if (!(dictionary)) GTEST_SKIP() << "hunspell-ru is not installed (ru_RU.aff/.dic)"

TEST(Hunspell, RussianWordsInEitherSpelling) {
    REQUIRE_RUSSIAN(ru);
    for (const std::u16string_view word : {u"веснушчатый", u"пушчонка", u"щука", u"лещ", u"Щука"})
        EXPECT_TRUE(ru->knows(word)) << utf8(word);
    for (const std::u16string_view word : {u"веснущатый", u"лешч", u"шчука", u"Windows", u""})
        EXPECT_FALSE(ru->knows(word)) << utf8(word);
}

// The installed dictionary settles every place it can: шч where only it is a word, щ without a
// report where only that is, a report saying which where both or neither are.
TEST(Hunspell, SettlesShch) {
    REQUIRE_RUSSIAN(ru);
    ReadBackOptions options;
    options.dictionary = ru.get();
    const ReadBack back =
        read_back(u"vesnushchatyi\u0306 pushchonka, shchuka i leshch; vshchkhrushchk", options);
    EXPECT_EQ(utf8(back.reversed.text), utf8(u"веснушчатый пушчонка, щука и лещ; вщхрущк"));
    ASSERT_EQ(back.reversed.ambiguous.size(), 2u) << "the word in neither spelling, at each place";
    EXPECT_EQ(back.verdicts, (std::vector<Verdict>{Verdict::NeitherWord, Verdict::NeitherWord}));
}

TEST(Hunspell, AbsentDictionaries) {
    EXPECT_EQ(find_hunspell("xx_XX"), nullptr);
    EXPECT_EQ(find_hunspell(""), nullptr);
    EXPECT_EQ(open_hunspell("/nonexistent/ru_RU.aff", "/nonexistent/ru_RU.dic"), nullptr);
    EXPECT_EQ(hunspell_name(u"Russian"), "ru_RU");
    EXPECT_EQ(hunspell_name(u"Macedonian"), "");
}

// A dictionary in KOI8-R, found first on $DICPATH: asked in its own encoding; a word its
// encoding cannot spell is none of its words.
class Koi8Dictionary : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("tormel-dictionary-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                   "-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        std::filesystem::create_directories(folder_);
        std::ofstream(folder_ / "ru_RU.aff", std::ios::binary) << "SET KOI8-R\n";
        // щука, лещ in KOI8-R.
        std::ofstream(folder_ / "ru_RU.dic", std::ios::binary) << "2\n\xDD\xD5\xCB\xC1\n\xCC\xC5\xDD\n";
        if (const char* old = std::getenv("DICPATH")) saved_ = old;
        ::setenv("DICPATH", (folder_.string() + ":/nonexistent").c_str(), 1);
    }
    void TearDown() override {
        if (saved_)
            ::setenv("DICPATH", saved_->c_str(), 1);
        else
            ::unsetenv("DICPATH");
        std::filesystem::remove_all(folder_);
    }
    std::filesystem::path folder_;
    std::optional<std::string> saved_;
};

TEST_F(Koi8Dictionary, FoundFirstOnDicpathAndAskedInItsEncoding) {
    EXPECT_EQ(hunspell_search_path().front(), folder_);
    const std::unique_ptr<Dictionary> koi8 = find_hunspell("ru_RU");
    ASSERT_NE(koi8, nullptr);
    EXPECT_TRUE(koi8->knows(u"щука"));
    EXPECT_TRUE(koi8->knows(u"лещ"));
    EXPECT_FALSE(koi8->knows(u"веснушчатый")) << "only this folder's words";
    EXPECT_FALSE(koi8->knows(u"щука\u0301")) << "no KOI8-R spelling";
    EXPECT_FALSE(koi8->knows(u"щукаǂ"));
}

// A dictionary in UTF-8 is asked in UTF-8 of every length of sequence; a word with half a
// surrogate pair has no UTF-8 spelling and is none of its words.
TEST_F(Koi8Dictionary, AskedInUtf8) {
    std::ofstream(folder_ / "zz_ZZ.aff", std::ios::binary) << "SET UTF-8\n";
    // word, щука, café, 𝔘𝔫 (two letters outside the BMP), €uro.
    std::ofstream(folder_ / "zz_ZZ.dic", std::ios::binary)
        << "5\nword\n\xD1\x89\xD1\x83\xD0\xBA\xD0\xB0\ncaf\xC3\xA9\n\xF0\x9D\x94\x98\xF0\x9D\x94\xAB\n"
           "\xE2\x82\xACuro\n";
    const std::unique_ptr<Dictionary> utf8 = find_hunspell("zz_ZZ");
    ASSERT_NE(utf8, nullptr);
    const struct {
        std::u16string_view word;
        bool known;
    } cases[] = {
        {u"word", true},
        {u"щука", true},
        {u"café", true},
        {u"\U0001D518\U0001D52B", true},
        {u"€uro", true},
        {u"щуки", false},
        {u"\xD835", false},
        {u"\U0001D518\xD835", false},
        {u"\xDD2B\U0001D52B", false},
        {u"щу\xDC00ка", false},
        {u"", false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(utf8->knows(cases[i].word), cases[i].known) << "case " << i;
}

// A dictionary whose encoding is unknown, or whose word list is empty, is no dictionary's
// words: nothing is known and nothing fails.
TEST_F(Koi8Dictionary, BrokenDictionaries) {
    std::ofstream(folder_ / "xx_XX.aff", std::ios::binary) << "SET NO-SUCH-ENCODING\n";
    std::ofstream(folder_ / "xx_XX.dic", std::ios::binary) << "1\nword\n";
    EXPECT_EQ(open_hunspell(folder_ / "xx_XX.aff", folder_ / "xx_XX.dic"), nullptr);
    EXPECT_EQ(find_hunspell("xx_XX"), nullptr);
    std::ofstream(folder_ / "yy_YY.aff", std::ios::binary) << "SET UTF-8\n";
    std::ofstream(folder_ / "yy_YY.dic", std::ios::binary) << "";
    const std::unique_ptr<Dictionary> empty = find_hunspell("yy_YY");
    ASSERT_NE(empty, nullptr);
    EXPECT_FALSE(empty->knows(u"щука"));
    ReadBackOptions options;
    options.dictionary = empty.get();
    EXPECT_EQ(read_back(u"shchuka", options).verdicts, std::vector<Verdict>{Verdict::NeitherWord});
}

// Every form of a list romanized in the LC form and read back with the dictionary: exactly the
// form, or one place where both spellings are words; no place is left where only one is.
void round_trip(const std::string& path) {
    REQUIRE_RUSSIAN(ru);
    std::ifstream in(path);
    ASSERT_TRUE(in) << path;
    ReadBackOptions options;
    options.dictionary = ru.get();
    std::size_t words = 0, both = 0, split = 0, faults = 0;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        ++words;
        const std::u16string form = utf16(line);
        const ReadBack back = read_back(transliterate_text(form, OutputForm::LcMarc21), options);
        bool fine = back.latin.empty();
        for (const Verdict v : back.verdicts) fine = fine && v == Verdict::BothWords;
        if (back.reversed.text != form) fine = fine && back.verdicts.size() == 1;
        both += back.verdicts.size();
        split += form.find(u"шч") != std::u16string::npos;
        if (!fine && ++faults <= 20)
            ADD_FAILURE() << line << " came back as " << utf8(back.reversed.text) << " with "
                          << back.verdicts.size() << " places, " << back.latin.size() << " words as Latin";
    }
    EXPECT_EQ(faults, 0u);
    EXPECT_GT(words, 1000u);
    EXPECT_GT(split, 0u) << "the list holds forms with шч";
    std::printf("%zu forms, %zu with шч, %zu places where both are words\n", words, split, both);
}

TEST(HunspellRoundTrip, CommittedSample) {
    round_trip(TORMEL_WORD_SAMPLE);
}

// The whole list hunspell-ru unmunches to, in the slow run (tests/core/round_trip_full.sh).
TEST(HunspellRoundTrip, FullList) {
    const char* list = std::getenv("TORMEL_WORD_LIST");
    if (!list) GTEST_SKIP() << "TORMEL_WORD_LIST names the full list in the slow run";
    round_trip(list);
}

}  // namespace
}  // namespace tormel
