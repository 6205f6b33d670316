// The romanize command on plain fakes over a million units, against ICU's BGN transliterator
// over the same text (what a user would script for bulk text) and against copying a text as
// long as the output (the floor: the command must at least write its result).
#include <benchmark/benchmark.h>
#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <memory>

#include "core/fakes.hpp"
#include "fixtures.hpp"
#include "ratios.hpp"
#include "transliteration/kernels.hpp"
#include "transliteration/transliterate.hpp"

namespace tormel::bench {
namespace {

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

// The romanizing loops on their own, for the record: which one the command runs depends on
// the processor, and a machine without AVX-512 gets the plain one.
void BM_TextLoop(benchmark::State& state, detail::Kernel kernel) {
    if (kernel == nullptr) {
        state.SkipWithError("this processor has no AVX-512 loop");
        return;
    }
    for (auto _ : state) {
        std::u16string out = detail::transliterate_with(million(), OutputForm::PrivateUse, kernel);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kMillion));
}
BENCHMARK_CAPTURE(BM_TextLoop, plain, &detail::romanize_scalar)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TextLoop, avx512, detail::romanize_wide())->Unit(benchmark::kMillisecond);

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
    tormel::bench::CollectingReporter reporter;
    return tormel::bench::run_and_report(argc, argv,
                                         {{"core_vs_icu", "BM_CoreTransliterate", "BM_IcuRussianLatinBgn"},
                                          {"core_vs_copy", "BM_CoreTransliterate", "BM_CopyOutputLength"}},
                                         reporter);
}
