// The romanize command on plain fakes over a million units, against ICU's BGN transliterator
// over the same text (what a user would script for bulk text) and against copying a text as
// long as the output (the floor: the command must at least write its result).
#include <benchmark/benchmark.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "ratios.hpp"
#include "tests/support/fakes.hpp"
#include "tests/support/kernels.hpp"
#include "tests/support/prose.hpp"
#include "transliteration/kernels.hpp"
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
// The same with the loop that runs where the processor has no AVX2.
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
    bench::CollectingReporter reporter;
    const int status = bench::run_and_report(
        argc, argv,
        {{"core_vs_icu", "BM_CoreTransliterate", "BM_IcuRussianLatinBgn"},
         {"core_vs_copy", "BM_CoreTransliterate", "BM_CopyOutputLength"},
         {"core_lc_vs_private_use", "BM_CoreForm/1/0", "BM_CoreForm/0/0"},
         {"core_halves_vs_private_use", "BM_CoreForm/2/0", "BM_CoreForm/0/0"},
         {"core_precomposed_vs_private_use", "BM_CoreForm/3/0", "BM_CoreForm/0/0"},
         {"core_lc_capitals_vs_private_use", "BM_CoreForm/1/1", "BM_CoreForm/0/1"},
         {"core_halves_capitals_vs_private_use", "BM_CoreForm/2/1", "BM_CoreForm/0/1"},
         {"core_precomposed_capitals_vs_private_use", "BM_CoreForm/3/1", "BM_CoreForm/0/1"},
         {"core_reverse_vs_forward", "BM_Reverse/1", "BM_ForwardLc"}},
        reporter);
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
