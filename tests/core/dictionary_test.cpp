#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unicode/uchar.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "dictionary/hunspell_dictionary.hpp"
#include "tests/core/utf8_text.hpp"
#include "transliteration/keep_latin.hpp"
#include "transliteration/languages.hpp"
#include "transliteration/reverse_language_rules.hpp"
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

// The word in capitals, or with its first letter a capital.
std::u16string cased(std::u16string word, bool all) {
    for (std::size_t i = 0; i < word.size() && (all || i == 0); ++i)
        word[i] = static_cast<char16_t>(u_toupper(word[i]));
    return word;
}

// A dictionary that counts what it is asked, for the layer that keeps answers in front of it.
class CountingDictionary final : public Dictionary {
public:
    explicit CountingDictionary(std::set<std::u16string> words) : words_(std::move(words)) {}
    [[nodiscard]] bool knows(std::u16string_view word) const override {
        const std::lock_guard lock(mutex_);
        ++asked_[std::u16string(word)];
        return words_.count(std::u16string(word)) != 0;
    }
    [[nodiscard]] std::size_t asked(std::u16string_view word) const {
        const std::lock_guard lock(mutex_);
        const auto found = asked_.find(std::u16string(word));
        return found == asked_.end() ? 0 : found->second;
    }

private:
    const std::set<std::u16string> words_;
    mutable std::mutex mutex_;
    mutable std::map<std::u16string, std::size_t> asked_;
};

// Each word is asked of the dictionary behind once while it is kept, in the case it is asked in
// (hunspell takes Щука for щука, not щУка), and a word too long to keep every time; every answer
// is the dictionary's own.
TEST(RememberedAnswers, AskedOnceEachAsItIsSpelled) {
    const std::u16string long_word(40, u'щ');
    auto counting =
        std::make_unique<CountingDictionary>(std::set<std::u16string>{u"щука", u"Щука", long_word});
    const CountingDictionary& behind = *counting;
    const std::unique_ptr<Dictionary> kept = detail::remembering(std::move(counting), 1024);
    const struct {
        std::u16string_view word;
        bool known;
        std::size_t asked;  // of the dictionary behind, after five times
    } cases[] = {
        {u"щука", true, 1},  {u"Щука", true, 1},   {u"ЩУКА", false, 1},
        {u"щУка", false, 1}, {u"шчука", false, 1}, {u"щук", false, 1},
        {u"", false, 1},     {long_word, true, 5}, {std::u16string_view(long_word).substr(0, 31), false, 1},
    };
    for (int round = 0; round < 5; ++round)
        for (const auto& c : cases)
            EXPECT_EQ(kept->knows(c.word), c.known) << utf8(c.word) << " round " << round;
    for (const auto& c : cases) EXPECT_EQ(behind.asked(c.word), c.asked) << utf8(c.word);
}

// More words than it keeps: the memory stays what it was made, the words pushed out are asked
// again, and no answer is ever another word's.
TEST(RememberedAnswers, BoundedAndStillRightWhenFull) {
    std::set<std::u16string> words;
    std::vector<std::u16string> all;
    for (char16_t a = u'а'; a <= u'я'; ++a)
        for (char16_t b = u'а'; b <= u'я'; ++b) {
            all.push_back({a, b, u'к'});
            if ((a + b) % 3 == 0) words.insert(all.back());
        }
    auto counting = std::make_unique<CountingDictionary>(words);
    const CountingDictionary& behind = *counting;
    const std::unique_ptr<Dictionary> kept = detail::remembering(std::move(counting), 64);
    std::size_t asked_behind = 0;
    for (int round = 0; round < 3; ++round)
        for (const std::u16string& word : all)
            EXPECT_EQ(kept->knows(word), words.count(word) != 0) << utf8(word);
    for (const std::u16string& word : all) asked_behind += behind.asked(word);
    EXPECT_GT(asked_behind, 2 * all.size()) << "64 kept of " << all.size() << " cannot answer most";
    for (const std::u16string& word : all) static_cast<void>(kept->knows(word));
    // The last few asked are still kept.
    const std::size_t before = behind.asked(all.back());
    EXPECT_TRUE(kept->knows(all.back()) == (words.count(all.back()) != 0));
    EXPECT_EQ(behind.asked(all.back()), before);
}

// Several threads asking at once, the same words in different orders, all get the dictionary's
// answers (the filter's threads share one dictionary).
TEST(RememberedAnswers, SharedByThreads) {
    std::set<std::u16string> words;
    std::vector<std::u16string> all;
    for (int i = 0; i < 2000; ++i) {
        all.push_back(u"слово" + utf16(std::to_string(i)));
        if (i % 7 == 0) words.insert(all.back());
    }
    const std::unique_ptr<Dictionary> kept =
        detail::remembering(std::make_unique<CountingDictionary>(words), 512);
    std::vector<std::thread> threads;
    threads.reserve(4);
    std::atomic<int> wrong = 0;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round)
                for (std::size_t i = 0; i < all.size(); ++i) {
                    const std::u16string& word = all[(i * (2 * t + 1) + round) % all.size()];
                    if (kept->knows(word) != (words.count(word) != 0)) ++wrong;
                }
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

// Stores of every size, down to one set, asked from several threads over more words than they
// keep (some too long to keep): every answer is the dictionary's own. A small store's memory
// comes from the ordinary allocator; the undefined behaviour sanitizer stops here at a set not
// aligned as its type asks.
TEST(RememberedAnswers, EverySizeOfStoreSharedByThreads) {
    struct Arbitrary final : Dictionary {
        [[nodiscard]] bool knows(std::u16string_view word) const override {
            std::size_t sum = word.size();
            for (const char16_t u : word) sum = sum * 31 + u;
            return (sum >> 3) & 1;
        }
    };
    std::vector<std::u16string> words;
    std::mt19937 random(9);
    for (int i = 0; i < 3000; ++i) {
        std::u16string word(1 + random() % 40, u'а');
        for (char16_t& u : word) u = static_cast<char16_t>(u'а' + random() % 4);
        words.push_back(word);
    }
    for (const std::size_t capacity : {1, 4, 16, 1000}) {
        const std::unique_ptr<Dictionary> kept = detail::remembering(std::make_unique<Arbitrary>(), capacity);
        std::atomic<int> wrong = 0;
        std::vector<std::thread> threads;
        for (unsigned t = 0; t < 6; ++t)
            threads.emplace_back([&, t] {
                std::mt19937 r(t);
                const Arbitrary plain;
                for (int i = 0; i < 20000; ++i) {
                    const std::u16string& word = words[r() % words.size()];
                    if (kept->knows(word) != plain.knows(word)) ++wrong;
                }
            });
        for (std::thread& thread : threads) thread.join();
        EXPECT_EQ(wrong.load(), 0) << "capacity " << capacity;
    }
}

// The installed dictionary with its answers kept says what hunspell alone says, asked again
// and in every case, the words the filter rules out among them.
TEST(RememberedAnswers, HunspellsOwnAnswers) {
    REQUIRE_RUSSIAN(ru);
    std::filesystem::path aff, dic;
    for (const std::filesystem::path& folder : hunspell_search_path())
        if (std::filesystem::exists(folder / "ru_RU.dic")) {
            aff = folder / "ru_RU.aff";
            dic = folder / "ru_RU.dic";
            break;
        }
    const std::unique_ptr<Dictionary> hunspell = detail::open_hunspell(aff, dic, false);
    ASSERT_NE(hunspell, nullptr);
    const detail::WordFilter filter = detail::word_filter(aff, dic);
    std::size_t ruled_out = 0;
    for (int round = 0; round < 2; ++round)
        for (const std::u16string_view base :
             {u"веснушчатый", u"веснущатый", u"щука", u"шчука", u"лещ", u"лешч", u"вщхрущк", u"общество",
              u"обшчество", u"ещё", u"ешчё", u"хрущ"})
            for (const std::u16string& word : {std::u16string(base), cased(std::u16string(base), false),
                                               cased(std::u16string(base), true)}) {
                EXPECT_EQ(ru->knows(word), hunspell->knows(word)) << utf8(word) << " round " << round;
                ruled_out += round == 0 && !filter.may_be_word(word);
            }
    EXPECT_GT(ruled_out, 0u) << "some of the words are the filter's to rule out";
}

// Opened at the first word asked: until then the dictionary's files are not even looked for
// (inotify sees no open of them), and a name that is nowhere is missing, which knows no word.
TEST_F(Koi8Dictionary, LazyOpensAtTheFirstWord) {
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, folder_.c_str(), IN_OPEN | IN_ACCESS), 0);
    const auto opened = [&] {
        alignas(inotify_event) char events[4096];
        bool any = false;
        for (ssize_t got; (got = ::read(watch, events, sizeof events)) > 0;) any = true;
        return any;
    };
    LazyHunspell lazy("ru_RU");
    EXPECT_FALSE(lazy.looked_for());
    EXPECT_FALSE(opened()) << "nothing read before a word is asked";
    EXPECT_TRUE(lazy.knows(u"щука"));
    EXPECT_TRUE(opened());
    EXPECT_TRUE(lazy.looked_for());
    EXPECT_FALSE(lazy.missing());
    EXPECT_FALSE(lazy.knows(u"веснушчатый")) << "the fixture's words only";
    ::close(watch);

    LazyHunspell nowhere("xx_XX");
    EXPECT_FALSE(nowhere.missing()) << "not yet asked";
    EXPECT_FALSE(nowhere.knows(u"щука"));
    EXPECT_TRUE(nowhere.missing());
    // One that cannot be opened, with no other on the path, is missing too.
    std::ofstream(folder_ / "yy_YY.aff", std::ios::binary) << "SET NO-SUCH-ENCODING\n";
    std::ofstream(folder_ / "yy_YY.dic", std::ios::binary) << "1\nword\n";
    LazyHunspell broken("yy_YY");
    EXPECT_FALSE(broken.knows(u"word"));
    EXPECT_TRUE(broken.missing());
}

// The first words asked from several threads at once: one opens it, the others wait for it and
// every answer is the dictionary's.
TEST_F(Koi8Dictionary, LazySharedByThreadsFromTheFirstWord) {
    LazyHunspell lazy("ru_RU");
    std::vector<std::thread> threads;
    threads.reserve(4);
    std::atomic<int> wrong = 0;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i)
                if (!lazy.knows(u"лещ") || lazy.knows(u"лешч")) ++wrong;
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_FALSE(lazy.missing());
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

// Holds the filter to hunspell on the same files: wherever hunspell takes a word, the filter
// lets it through. Returns how many words the filter ruled out.
std::size_t hold_to_hunspell(const std::filesystem::path& aff, const std::filesystem::path& dic,
                             const std::set<std::u16string>& words) {
    const detail::WordFilter filter = detail::word_filter(aff, dic);
    const std::unique_ptr<Dictionary> hunspell = detail::open_hunspell(aff, dic, false);
    EXPECT_NE(hunspell, nullptr) << aff;
    if (!hunspell) return 0;
    std::size_t ruled_out = 0, faults = 0;
    for (const std::u16string& word : words) {
        for (const std::u16string& form : {word, cased(word, false), cased(word, true)}) {
            if (filter.may_be_word(form)) continue;
            ++ruled_out;
            if (hunspell->knows(form) && ++faults <= 20)
                ADD_FAILURE() << aff.filename() << ": " << utf8(form) << " ruled out, but hunspell takes it";
        }
    }
    return ruled_out;
}

// A fixture dictionary of one case the filter must not rule on as if it were plain stems and
// suffixes, with words hunspell takes and words it does not.
struct FilterCase {
    const char* name;
    const char* aff;
    const char* dic;
    std::vector<std::u16string> words, non_words;
};

class WordFilterFixture : public Koi8Dictionary {};

TEST_F(WordFilterFixture, LetsThroughWhatHunspellTakes) {
    const FilterCase cases[] = {
        {"a stem holding the pair",
         "SET UTF-8\n",
         "1\nвеснушчатый\n",
         {u"веснушчатый"},
         {u"лешч", u"веснушчатая"}},
        {"stems in capitals",
         "SET UTF-8\n",
         "2\nВЕСНУШЧАТЫЙ\nПушчонка\n",
         {u"ВЕСНУШЧАТЫЙ", u"ПУШЧОНКА", u"Пушчонка"},
         {u"лешч"}},
        {"a suffix starting with the second letter",
         "SET UTF-8\nSFX Y Y 1\nSFX Y ать чонка ать\n",
         "1\nпушать/Y\n",
         {u"пушчонка", u"пушать"},
         {u"пушчонки"}},
        {"a suffix holding the pair",
         "SET UTF-8\nSFX S Y 1\nSFX S 0 ашчик .\n",
         "1\nма/S\n",
         {u"маашчик"},
         {u"мешчик"}},
        {"a prefix holding the pair",
         "SET UTF-8\nPFX P Y 1\nPFX P 0 шч .\n",
         "1\nука/P\n",
         {u"шчука"},
         {u"ушчка"}},
        {"a prefix ending with the first letter",
         "SET UTF-8\nPFX P Y 1\nPFX P 0 раш .\n",
         "1\nчай/P\n",
         {u"рашчай"},
         {u"ашчай"}},
        {"a prefix that strips the stem's start",
         "SET UTF-8\nPFX U Y 1\nPFX U ў у ў\n",
         "1\nўшчын/U\n",
         {u"ушчын", u"ўшчын"},
         {u"ошчын"}},
        {"a prefix and a suffix",
         "SET UTF-8\nPFX P Y 1\nPFX P 0 не .\nSFX S Y 1\nSFX S 0 ка .\n",
         "1\nвешч/PS\n",
         {u"невешчка", u"вешчка", u"невешч"},
         {u"невешщ"}},
        {"a compound flag", "SET UTF-8\nCOMPOUNDFLAG X\n", "2\nвеснуш/X\nчатый/X\n", {u"веснушчатый"}, {}},
        {"an ICONV line", "SET UTF-8\nICONV 1\nICONV шч щ\n", "1\nщука\n", {u"шчука", u"щука"}, {}},
        {"an IGNORE line", "SET UTF-8\nIGNORE ч\n", "1\nвешка\n", {u"вешчка", u"вешка"}, {}},
        {"a BREAK on a letter", "SET UTF-8\nBREAK 1\nBREAK ч\n", "2\nвеснуш\nатый\n", {u"веснушчатый"}, {}},
        {"an affix with affixes of its own",
         "SET UTF-8\nSFX A Y 1\nSFX A 0 ш/B .\nSFX B Y 1\nSFX B 0 чик .\n",
         "1\nма/A\n",
         {u"машчик"},
         {}},
        {"an escaped slash in a stem", "SET UTF-8\n", "1\nшч\\/шч\n", {}, {u"шчшч"}},
        {"an encoding of eight bits", "SET KOI8-R\n", "1\n\xDB\xDE\xD5\xCB\xC1\n", {u"шчука"}, {u"шчуки"}},
    };
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path aff = folder_ / "case.aff", dic = folder_ / "case.dic";
        std::ofstream(aff, std::ios::binary | std::ios::trunc) << c.aff;
        std::ofstream(dic, std::ios::binary | std::ios::trunc) << c.dic;
        const std::unique_ptr<Dictionary> hunspell = detail::open_hunspell(aff, dic, false);
        ASSERT_NE(hunspell, nullptr);
        const detail::WordFilter filter = detail::word_filter(aff, dic);
        for (const std::u16string& word : c.words) {
            EXPECT_TRUE(hunspell->knows(word)) << "the fixture makes " << utf8(word);
            EXPECT_TRUE(filter.may_be_word(word)) << utf8(word);
        }
        // Not words, and ruled out by the filter where it models the dictionary.
        for (const std::u16string& word : c.non_words) {
            EXPECT_FALSE(hunspell->knows(word)) << utf8(word);
            EXPECT_FALSE(filter.may_be_word(word)) << utf8(word);
        }
        std::set<std::u16string> all(c.words.begin(), c.words.end());
        all.insert(c.non_words.begin(), c.non_words.end());
        hold_to_hunspell(aff, dic, all);
        // The filtered dictionary answers as hunspell does.
        const std::unique_ptr<Dictionary> filtered = open_hunspell(aff, dic);
        for (const std::u16string& word : all)
            for (const bool capitals : {false, true})
                EXPECT_EQ(filtered->knows(cased(word, capitals)), hunspell->knows(cased(word, capitals)))
                    << utf8(word);
    }
}

// The filter's pairs, each a pair of its dictionary: шч of Russian, the ambiguous places of the
// others.
TEST(WordFilter, RulesOnRarePairsOnly) {
    REQUIRE_RUSSIAN(ru);
    std::filesystem::path aff;
    for (const std::filesystem::path& folder : hunspell_search_path())
        if (std::filesystem::exists(folder / "ru_RU.aff")) {
            aff = folder / "ru_RU.aff";
            break;
        }
    const detail::WordFilter filter =
        detail::word_filter(aff, std::filesystem::path(aff).replace_extension(".dic"));
    const std::vector<std::u16string> pairs = filter.pairs();
    EXPECT_NE(std::find(pairs.begin(), pairs.end(), u"шч"), pairs.end());
    EXPECT_EQ(std::find(pairs.begin(), pairs.end(), u"щу"), pairs.end()) << "a pair of many stems";
}

// Every form of each installed dictionary's stems that hold a pair the filter rules on (every
// affix of the stem's flags, their conditions not looked at, so that hunspell judges more than
// its forms), its committed word samples, each with the other reading of its ambiguous places
// written in, in small letters, capitalized and in capitals: the filter lets through every word
// hunspell takes.
TEST(WordFilter, LetsThroughEveryFormOfTheInstalledDictionaries) {
    const struct {
        const char* name;
        Language language;
        std::string sample;
    } dictionaries[] = {
        {"ru_RU", Language::Russian, TORMEL_WORD_SAMPLE},
        {"uk_UA", Language::Ukrainian, std::string(TORMEL_WORD_SAMPLES) + "/uk.txt"},
        {"be_BY", Language::Belarusian, std::string(TORMEL_WORD_SAMPLES) + "/be.txt"},
        {"bg_BG", Language::Bulgarian, std::string(TORMEL_WORD_SAMPLES) + "/bg.txt"},
        {"sr_RS", Language::Serbian, std::string(TORMEL_WORD_SAMPLES) + "/sr.txt"},
    };
    std::size_t installed = 0;
    for (const auto& d : dictionaries) {
        SCOPED_TRACE(d.name);
        std::filesystem::path aff, dic;
        for (const std::filesystem::path& folder : hunspell_search_path()) {
            aff = folder / (std::string(d.name) + ".aff");
            dic = folder / (std::string(d.name) + ".dic");
            if (std::filesystem::exists(aff) && std::filesystem::exists(dic)) break;
            aff.clear();
        }
        if (aff.empty()) continue;
        ++installed;
        const detail::WordFilter filter = detail::word_filter(aff, dic);
        // The pairs of the places the reverse asks about; every pair the filter rules on in the
        // slow run.
        std::vector<std::u16string> pairs = filter.pairs();
        const std::vector<detail::languages::Ambiguity>& ambiguities =
            detail::languages::ambiguities(language_table(d.language));
        if (std::getenv("TORMEL_EVERY_PAIR") == nullptr)
            std::erase_if(pairs, [&](const std::u16string& pair) {
                return std::none_of(ambiguities.begin(), ambiguities.end(), [&](const auto& a) {
                    return a.letter.find(pair) != std::u16string::npos ||
                           a.alternative.find(pair) != std::u16string::npos;
                });
            });
        const auto holds_pair = [&](std::u16string_view word) {
            std::u16string lower(word);
            for (char16_t& u : lower) u = static_cast<char16_t>(u_tolower(u));
            return std::any_of(pairs.begin(), pairs.end(), [&](const std::u16string& p) {
                return lower.find(p) != std::u16string::npos;
            });
        };
        std::ifstream aff_in(aff), dic_in(dic);
        // The affixes by flag: prefix or not, what is stripped, what is added.
        struct Affix {
            bool prefix;
            std::u16string strip, add;
        };
        std::multimap<std::string, Affix> affixes;
        bool numbers = false;
        std::string line;
        while (std::getline(aff_in, line)) {
            std::istringstream fields(line);
            std::string key, flag, strip, add;
            fields >> key >> flag >> strip >> add;
            if (key == "FLAG") numbers = flag == "num";
            if ((key != "PFX" && key != "SFX") || add.empty() || strip == "Y" || strip == "N") continue;
            affixes.insert(
                {flag, {key == "PFX", strip == "0" ? u"" : utf16(strip), add == "0" ? u"" : utf16(add)}});
        }
        std::set<std::string> relevant;
        for (const auto& [flag, affix] : affixes)
            for (const std::u16string& pair : pairs)
                if (affix.add.find(pair) != std::u16string::npos ||
                    (affix.prefix ? affix.add.ends_with(pair[0]) : affix.add.starts_with(pair[1])))
                    relevant.insert(flag);
        std::set<std::u16string> words;
        std::getline(dic_in, line);
        while (std::getline(dic_in, line)) {
            const std::size_t slash = line.find('/');
            const std::u16string stem = utf16(line.substr(0, std::min(slash, line.find_first_of(" \t"))));
            if (!holds_pair(stem) && slash == std::string::npos) continue;
            std::vector<std::string> flags;
            std::string rest = slash == std::string::npos
                                   ? ""
                                   : line.substr(slash + 1, line.find_first_of(" \t", slash) - slash - 1);
            if (numbers) {
                std::istringstream list(rest);
                for (std::string f; std::getline(list, f, ',');) flags.push_back(f);
            } else {
                for (const char f : rest) flags.emplace_back(1, f);
            }
            // A stem without a pair gives a form with one only through an affix that holds it or
            // meets the stem with one of its letters.
            if (!holds_pair(stem) && std::none_of(flags.begin(), flags.end(),
                                                  [&](const std::string& f) { return relevant.contains(f); }))
                continue;
            std::vector<std::u16string> forms{stem};
            for (const std::string& f : flags)
                for (auto [at, end] = affixes.equal_range(f); at != end; ++at) {
                    const Affix& a = at->second;
                    if (!a.prefix && stem.ends_with(a.strip))
                        forms.push_back(stem.substr(0, stem.size() - a.strip.size()) + a.add);
                }
            for (const std::string& f : flags)
                for (auto [at, end] = affixes.equal_range(f); at != end; ++at)
                    if (at->second.prefix && stem.starts_with(at->second.strip))
                        for (std::size_t i = 0, n = forms.size(); i < n; ++i)
                            if (forms[i].starts_with(at->second.strip))
                                forms.push_back(at->second.add + forms[i].substr(at->second.strip.size()));
            for (const std::u16string& form : forms)
                if (holds_pair(form)) words.insert(form);
        }
        std::ifstream sample(d.sample);
        EXPECT_TRUE(sample) << d.sample;
        while (std::getline(sample, line))
            if (!line.empty() && line[0] != '#') words.insert(utf16(line));
        // Each ambiguous place read the other way, as the reverse asks.
        std::set<std::u16string> written_in;
        for (const detail::languages::Ambiguity& a : ambiguities)
            for (const std::u16string& word : words)
                for (const auto& [from, to] :
                     {std::pair{a.letter, a.alternative}, std::pair{a.alternative, a.letter}})
                    for (std::size_t at = word.find(from); at != std::u16string::npos;
                         at = word.find(from, at + 1))
                        written_in.insert(std::u16string(word).replace(at, from.size(), to));
        words.insert(written_in.begin(), written_in.end());
        const std::size_t ruled_out = hold_to_hunspell(aff, dic, words);
        std::printf("%s: %zu pairs, %zu words, %zu ruled out\n", d.name, pairs.size(), words.size(),
                    ruled_out);
        if (std::string_view(d.name) == "ru_RU") {
            EXPECT_FALSE(pairs.empty()) << "шч";
            EXPECT_GT(ruled_out, 1000u) << "шч rules out most shch places";
        }
    }
    if (installed == 0) GTEST_SKIP() << "no dictionary of the languages is installed";
}

}  // namespace
}  // namespace tormel
