// The romanize command on plain fakes over a million units, against ICU's BGN transliterator
// over the same text (what a user would script for bulk text) and against copying a text as
// long as the output (the floor: the command must at least write its result).
#include <benchmark/benchmark.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "ratios.hpp"
#include "tests/support/fakes.hpp"
#include "tests/support/kernels.hpp"
#include "tests/support/prose.hpp"
#include "transliteration/kernels.hpp"
#include "transliteration/languages.hpp"
#include "transliteration/reverse.hpp"
#include "transliteration/transliterate.hpp"

namespace tormel::bench {
namespace {

using testing::prose;

constexpr std::size_t kMillion = 1'000'000;

const std::u16string& million() {
    static const std::u16string text = prose(kMillion);
    return text;
}

void BM_CoreTransliterate(benchmark::State& state) {
    testing::FakeBox text1, text2;
    testing::FakeClipboard clipboard;
    text1.text = million();
    for (auto _ : state) {
        transliterate(text1, text2, clipboard);
        benchmark::DoNotOptimize(clipboard.text->data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kMillion));
}
BENCHMARK(BM_CoreTransliterate)->Unit(benchmark::kMillisecond);

// The same command with each loop under test (every one this processor runs, or the one
// TORMEL_KERNEL names), registered in main as BM_CoreTransliterate_NAME.
void core_transliterate_with(benchmark::State& state, detail::Kernel kernel) {
    testing::FakeBox text1, text2;
    testing::FakeClipboard clipboard;
    text1.text = million();
    for (auto _ : state) {
        std::u16string out = detail::transliterate_with(text1.read_text(), OutputForm::PrivateUse, kernel);
        text2.write_text(out);
        clipboard.put_text(std::move(out));
        benchmark::DoNotOptimize(clipboard.text->data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kMillion));
}

// The same prose in capitals only: every word an all-capital word, so every Ж Х Ч Ш Щ asks
// its neighbours in the Unicode forms.
const std::u16string& million_in_capitals() {
    static const std::u16string text = [] {
        std::u16string t = million();
        for (char16_t& c : t) c = static_cast<char16_t>(u_toupper(c));
        return t;
    }();
    return text;
}

// The command in each output form, on the prose (0) or on its all-capital version (1).
void BM_CoreForm(benchmark::State& state) {
    const auto form = static_cast<OutputForm>(state.range(0));
    testing::FakeBox text1, text2;
    testing::FakeClipboard clipboard;
    text1.text = state.range(1) ? million_in_capitals() : million();
    for (auto _ : state) {
        transliterate(text1, text2, clipboard, form);
        benchmark::DoNotOptimize(clipboard.text->data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kMillion));
}
BENCHMARK(BM_CoreForm)->ArgsProduct({{0, 1, 2, 3}, {0, 1}})->Unit(benchmark::kMillisecond);
static_assert(static_cast<int>(OutputForm::LcMarc21) == 1 && static_cast<int>(OutputForm::TieHalves) == 2 &&
              static_cast<int>(OutputForm::Precomposed) == 3);

void BM_CopyOutputLength(benchmark::State& state) {
    const std::u16string source(transliterate_text(million()).size(), u'x');
    std::u16string target;
    for (auto _ : state) {
        target = source;
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CopyOutputLength)->Unit(benchmark::kMillisecond);

// Back to Cyrillic from the romanization of the same prose, in each Unicode form, beside
// the romanization that wrote it.
void BM_ForwardLc(benchmark::State& state) {
    for (auto _ : state) {
        std::u16string out = transliterate_text(million(), OutputForm::LcMarc21);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_ForwardLc)->Unit(benchmark::kMillisecond);

void BM_Reverse(benchmark::State& state) {
    const auto form = static_cast<OutputForm>(state.range(0));
    const std::u16string latin = transliterate_text(million(), form);
    for (auto _ : state) {
        Reversed back = reverse_romanization(latin);
        benchmark::DoNotOptimize(back.text.data());
    }
}
// The same with the table loop alone, the plain level's reverse where the build is not for
// x86-64.
void BM_ReverseTable(benchmark::State& state) {
    const std::u16string latin = transliterate_text(million(), OutputForm::LcMarc21);
    for (auto _ : state) {
        Reversed back = detail::reverse_by_table(latin);
        benchmark::DoNotOptimize(back.text.data());
    }
}
BENCHMARK(BM_ReverseTable)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_Reverse)
    ->Arg(static_cast<int>(OutputForm::PrivateUse))
    ->Arg(static_cast<int>(OutputForm::LcMarc21))
    ->Arg(static_cast<int>(OutputForm::TieHalves))
    ->Arg(static_cast<int>(OutputForm::Precomposed))
    ->Unit(benchmark::kMillisecond);

// Back to Cyrillic by the other languages' tables, each on its own words (the committed sample
// of tests/data/words, over and over in a shuffled order) romanized to as many units as the
// Russian prose's romanization in the same form, so the times compare as they are. Registered
// in main as BM_ReverseLanguage_CODE/FORM.
std::u16string language_latin(Language language, OutputForm form) {
    std::ifstream in(std::string(TORMEL_WORD_SAMPLES) + "/" + std::string(language_info(language).code) +
                     ".txt");
    std::vector<std::u16string> words;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const icu::UnicodeString word = icu::UnicodeString::fromUTF8(line);
        words.emplace_back(word.getBuffer(), static_cast<std::size_t>(word.length()));
    }
    const std::size_t size = transliterate_text(million(), form).size();
    std::u16string latin;
    if (words.empty()) return latin;
    std::mt19937 random(20261221);
    while (latin.size() < size) {
        std::shuffle(words.begin(), words.end(), random);
        std::u16string cyrillic;
        for (std::size_t i = 0; i < words.size(); ++i) cyrillic += words[i] + (i % 11 == 10 ? u", " : u" ");
        latin += romanize(cyrillic, language, form);
    }
    latin.resize(size);
    return latin;
}

void reverse_language(benchmark::State& state, Language language, OutputForm form) {
    const std::u16string latin = language_latin(language, form);
    if (latin.empty()) {
        state.SkipWithError("no word sample for the language");
        return;
    }
    for (auto _ : state) {
        Reversed back = reverse_romanization(latin, language_table(language));
        benchmark::DoNotOptimize(back.text.data());
    }
}

// The forms, the LC romanization and its reverse on one level's loops, registered in main for
// each level under test as BM_LevelForm_NAME, BM_LevelForwardLc_NAME and BM_LevelReverse_NAME.
void level_form(benchmark::State& state, detail::Kernel kernel, OutputForm form, bool capitals) {
    testing::FakeBox text1, text2;
    testing::FakeClipboard clipboard;
    text1.text = capitals ? million_in_capitals() : million();
    for (auto _ : state) {
        std::u16string out = detail::transliterate_with(text1.read_text(), form, kernel);
        text2.write_text(out);
        clipboard.put_text(std::move(out));
        benchmark::DoNotOptimize(clipboard.text->data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kMillion));
}

void level_forward_lc(benchmark::State& state, detail::Kernel kernel) {
    for (auto _ : state) {
        std::u16string out = detail::transliterate_with(million(), OutputForm::LcMarc21, kernel);
        benchmark::DoNotOptimize(out.data());
    }
}

void level_reverse(benchmark::State& state, detail::ReverseKernel reverse) {
    const std::u16string latin = transliterate_text(million(), OutputForm::LcMarc21);
    for (auto _ : state) {
        Reversed back = reverse(latin, kRussian, nullptr);
        benchmark::DoNotOptimize(back.text.data());
    }
}

// The same prose in another language: each Russian letter replaced by the letter of that
// language's table at the same place among its capitals or small letters, so every letter of
// the table occurs, and the words, capitals and punctuation stay as they are.
const std::u16string& language_prose(Language language) {
    static std::array<std::u16string, kLanguages.size()> texts;
    std::u16string& text = texts[static_cast<std::size_t>(language)];
    if (!text.empty()) return text;
    std::u16string capitals, small;
    for (const TableRow& row : language_table(language).letters)
        (u_isupper(row.key) ? capitals : small) += row.key;
    text = million();
    for (char16_t& c : text) {
        if (const std::size_t i = testing::kCapitals.find(c); i != std::u16string_view::npos)
            c = capitals[i % capitals.size()];
        else if (const std::size_t j = testing::kSmall.find(c); j != std::u16string_view::npos)
            c = small[j % small.size()];
    }
    return text;
}

// A language's romanization in a form, through the command (registered in main as
// BM_Language/CODE_FORM) and beside each level's Russian (BM_LevelLanguage_LEVEL/CODE_FORM): the
// other languages run the same loop on every level.
void language_form(benchmark::State& state, Language language, OutputForm form) {
    const std::u16string& text = language_prose(language);
    for (auto _ : state) {
        std::u16string out = romanize(text, language, form);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kMillion));
}

// Which loops a level runs, in words, for the ratios' notes.
std::string loops_of(const testing::Loop& loop) {
    std::string forward = "plain loop";
    if (loop.run == detail::romanize_wide()) forward = "AVX-512 loop";
    std::string reverse = "table loop";
    if (loop.reverse == detail::reverse_avx2()) reverse = "AVX2 wide loop and table loop";
    if (loop.reverse == detail::reverse_avx512()) reverse = "AVX-512 wide loop and table loop";
    if (loop.reverse == detail::reverse_sse2()) reverse = "SSE2 wide loop and table loop";
    return "level " + std::string(loop.info->name) + ": romanized by the " + forward + ", read back by the " +
           reverse;
}

// The level the commands run, among those under test.
const testing::Loop& command_level() {
    for (const testing::Loop& loop : testing::loops_under_test())
        if (loop.run == detail::command_kernel() && loop.reverse == detail::command_reverse()) return loop;
    return testing::loops_under_test().front();
}

void BM_IcuRussianLatinBgn(benchmark::State& state) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> bgn(
        icu::Transliterator::createInstance("Russian-Latin/BGN", UTRANS_FORWARD, status));
    if (U_FAILURE(status)) {
        state.SkipWithError("ICU has no Russian-Latin/BGN transliterator");
        return;
    }
    const icu::UnicodeString source(million().data(), static_cast<int32_t>(million().size()));
    for (auto _ : state) {
        icu::UnicodeString text = source;
        bgn->transliterate(text);
        benchmark::DoNotOptimize(text.getBuffer());
    }
}
BENCHMARK(BM_IcuRussianLatinBgn)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace tormel::bench

int main(int argc, char** argv) {
    using namespace tormel;
    testing::use_kernel_from_environment();
    for (const testing::Loop& loop : testing::loops_under_test()) {
        const std::string name = "BM_CoreTransliterate_" + std::string(loop.info->name);
        benchmark::RegisterBenchmark(name.c_str(), bench::core_transliterate_with, loop.run)
            ->Unit(benchmark::kMillisecond);
    }
    // Each level under test in both directions, beside the commands, so that one run measures
    // every level with the same moments of the machine.
    constexpr std::array<const char*, 4> kFormNames = {"private_use", "lc", "halves", "precomposed"};
    std::vector<bench::Ratio> ratios = {
        {"core_vs_icu", "BM_CoreTransliterate", "BM_IcuRussianLatinBgn"},
        {"core_vs_copy", "BM_CoreTransliterate", "BM_CopyOutputLength"},
    };
    const std::string command = bench::loops_of(bench::command_level());
    for (const std::size_t f : {1u, 2u, 3u}) {
        const std::string form = kFormNames[f];
        ratios.push_back({"core_" + form + "_vs_private_use", "BM_CoreForm/" + std::to_string(f) + "/0",
                          "BM_CoreForm/0/0", command});
    }
    for (const std::size_t f : {1u, 2u, 3u}) {
        const std::string form = kFormNames[f];
        ratios.push_back({"core_" + form + "_capitals_vs_private_use",
                          "BM_CoreForm/" + std::to_string(f) + "/1", "BM_CoreForm/0/1", command});
    }
    ratios.push_back({"core_reverse_vs_forward", "BM_Reverse/1", "BM_ForwardLc", command});
    // Each other language against Russian in the same form, through the commands.
    for (const LanguageInfo& info : kLanguages) {
        if (info.language == Language::Russian) continue;
        for (const std::size_t f : {1u, 2u, 3u}) {
            const std::string name = std::string(info.code) + "_" + kFormNames[f];
            benchmark::RegisterBenchmark(("BM_Language/" + name).c_str(), bench::language_form, info.language,
                                         kOutputForms[f])
                ->Unit(benchmark::kMillisecond);
            ratios.push_back({"core_" + name + "_vs_ru_" + kFormNames[f], "BM_Language/" + name,
                              "BM_CoreForm/" + std::to_string(f) + "/0", command + "; the languages' loop"});
        }
    }
    for (const testing::Loop& loop : testing::loops_under_test()) {
        const std::string level(loop.info->name);
        for (const std::size_t f : {0u, 1u, 2u, 3u})
            for (const bool capitals : {false, true}) {
                const std::string name =
                    "BM_LevelForm_" + level + "/" + kFormNames[f] + (capitals ? "_capitals" : "");
                benchmark::RegisterBenchmark(name.c_str(), bench::level_form, loop.run, kOutputForms[f],
                                             capitals)
                    ->Unit(benchmark::kMillisecond);
            }
        benchmark::RegisterBenchmark(("BM_LevelForwardLc_" + level).c_str(), bench::level_forward_lc,
                                     loop.run)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_LevelReverse_" + level).c_str(), bench::level_reverse, loop.reverse)
            ->Unit(benchmark::kMillisecond);
        const std::string note = bench::loops_of(loop);
        for (const std::size_t f : {1u, 2u, 3u})
            for (const bool capitals : {false, true}) {
                const std::string suffix = capitals ? "_capitals" : "";
                ratios.push_back({"core_" + std::string(kFormNames[f]) + suffix + "_vs_private_use_" + level,
                                  "BM_LevelForm_" + level + "/" + kFormNames[f] + suffix,
                                  "BM_LevelForm_" + level + "/private_use" + suffix, note});
            }
        ratios.push_back({"core_reverse_vs_forward_" + level, "BM_LevelReverse_" + level,
                          "BM_LevelForwardLc_" + level, note});
        for (const LanguageInfo& info : kLanguages) {
            if (info.language == Language::Russian) continue;
            for (const std::size_t f : {1u, 2u, 3u}) {
                const std::string name = std::string(info.code) + "_" + kFormNames[f];
                ratios.push_back({"core_" + name + "_vs_ru_" + kFormNames[f] + "_" + level,
                                  "BM_Language/" + name, "BM_LevelForm_" + level + "/" + kFormNames[f],
                                  note + "; the languages' loop"});
            }
        }
    }
    for (const LanguageInfo& info : kLanguages) {
        if (info.language == Language::Russian) continue;
        for (const std::size_t f : {1u, 2u, 3u}) {
            const std::string name = "BM_ReverseLanguage_" + std::string(info.code) + "/" + kFormNames[f];
            benchmark::RegisterBenchmark(name.c_str(), bench::reverse_language, info.language,
                                         kOutputForms[f])
                ->Unit(benchmark::kMillisecond);
            ratios.push_back({"core_reverse_" + std::string(info.code) + "_" + kFormNames[f] + "_vs_ru", name,
                              "BM_Reverse/" + std::to_string(f), "the same number of romanized units"});
        }
    }
    bench::CollectingReporter reporter;
    const int status = bench::run_and_report(argc, argv, ratios, reporter);
    // Not ratios of the summary: what core_vs_copy comes to with each loop, whichever the
    // command runs here.
    const double copy = reporter.median("BM_CopyOutputLength");
    for (const testing::Loop& loop : testing::loops_under_test()) {
        const double with = reporter.median("BM_CoreTransliterate_" + std::string(loop.info->name));
        if (with > 0 && copy > 0)
            std::printf("core_vs_copy with the %s loop: %.4f\n", std::string(loop.info->name).c_str(),
                        with / copy);
    }
    const double forward = reporter.median("BM_ForwardLc");
    const double table = reporter.median("BM_ReverseTable");
    if (forward > 0 && table > 0)
        std::printf("core_reverse_vs_forward with the table loop: %.4f (the wide loop runs here: %s)\n",
                    table / forward, detail::reverse_runs_wide() ? "yes" : "no");
    return status;
}
