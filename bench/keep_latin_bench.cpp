// The cost of the keep-as-Latin rule and of the dictionary over the plain reverse. On romanized
// Russian without any word to keep, the rule's scan is all it adds; on the same prose with
// English words, subfield codes, numerals and phrases mixed in, the words found are read on
// their own; the dictionary is asked about the words with "shch" only.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "dictionary/hunspell_dictionary.hpp"
#include "ratios.hpp"
#include "tests/support/kernels.hpp"
#include "tests/support/prose.hpp"
#include "transliteration/keep_latin.hpp"
#include "transliteration/reverse.hpp"
#include "transliteration/transliterate.hpp"

namespace tormel::bench {
namespace {

constexpr std::size_t kMillion = 1'000'000;

const std::u16string& cyrillic() {
    static const std::u16string text = testing::prose(kMillion);
    return text;
}

const std::u16string& romanized() {
    static const std::u16string text = transliterate_text(cyrillic(), OutputForm::LcMarc21);
    return text;
}

// A romanized text with a word of a record that is not romanized Russian after about every
// twentieth space.
std::u16string with_records(const std::u16string& latin) {
    constexpr std::u16string_view kInserts[] = {u"Windows", u"Microsoft", u"$a", u"XIV",   u"[s.n.]",
                                                u"Linux",   u"et al.",    u"|b", u"t. II", u"Java"};
    std::u16string out;
    std::size_t spaces = 0, next = 0;
    for (const char16_t c : latin) {
        out += c;
        if (c == u' ' && ++spaces % 20 == 0) {
            out += kInserts[next++ % std::size(kInserts)];
            out += u' ';
        }
    }
    return out;
}

// The first 100,000 units of the romanized prose: text and reading stay in the processor's
// cache, as a batch of records does, so the layer's own work shows rather than memory's.
const std::u16string& cached() {
    static const std::u16string text = romanized().substr(0, 100'000);
    return text;
}

const std::u16string& mixed() {
    static const std::u16string text = with_records(romanized());
    return text;
}

// The prose's letters are equally frequent, so about every sixth word has a щ: thirteen times
// as many "shch" places as Russian prose has (one in some 330 units). The same prose with
// all but every eighth щ written ш has about as many.
const std::u16string& thinned() {
    static const std::u16string text = [] {
        std::u16string cyrillic_text = cyrillic();
        std::size_t seen = 0;
        for (char16_t& c : cyrillic_text)
            if ((c == u'щ' || c == u'Щ') && ++seen % 8 != 0) c = c == u'щ' ? u'ш' : u'Ш';
        return with_records(transliterate_text(cyrillic_text, OutputForm::LcMarc21));
    }();
    return text;
}

const Dictionary* russian() {
    static const std::unique_ptr<Dictionary> dictionary = find_hunspell("ru_RU");
    return dictionary.get();
}

// A user opens a language's dictionary once: what its filter adds to hunspell's own reading.
void BM_OpenDictionary(benchmark::State& state, bool filtered) {
    for (const std::filesystem::path& folder : hunspell_search_path()) {
        const std::filesystem::path aff = folder / "ru_RU.aff", dic = folder / "ru_RU.dic";
        if (!std::filesystem::exists(aff) || !std::filesystem::exists(dic)) continue;
        for (auto _ : state) benchmark::DoNotOptimize(detail::open_hunspell(aff, dic, filtered));
        return;
    }
    state.SkipWithError("hunspell-ru is not installed");
}
BENCHMARK_CAPTURE(BM_OpenDictionary, hunspell, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OpenDictionary, filtered, true)->Unit(benchmark::kMillisecond);

void BM_Forward(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(transliterate_text(cyrillic(), OutputForm::LcMarc21));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * cyrillic().size()));
}
BENCHMARK(BM_Forward)->Unit(benchmark::kMillisecond);

void BM_Reverse(benchmark::State& state, const std::u16string& (*text)()) {
    for (auto _ : state) benchmark::DoNotOptimize(reverse_romanization(text()));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * text().size()));
}
BENCHMARK_CAPTURE(BM_Reverse, prose, romanized)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Reverse, mixed, mixed)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Reverse, cached, cached)->Unit(benchmark::kMicrosecond);

void BM_ReadBack(benchmark::State& state, const std::u16string& (*text)(), bool dictionary) {
    ReadBackOptions options;
    options.dictionary = dictionary ? russian() : nullptr;
    if (dictionary && !options.dictionary) {
        state.SkipWithError("hunspell-ru is not installed");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(read_back(text(), options));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * text().size()));
}
BENCHMARK_CAPTURE(BM_ReadBack, prose, romanized, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadBack, mixed, mixed, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadBack, cached, cached, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ReadBack, mixed_dictionary, mixed, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadBack, thinned, thinned, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadBack, thinned_dictionary, thinned, true)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tormel::bench

int main(int argc, char** argv) {
    tormel::testing::use_kernel_from_environment();
    tormel::bench::romanized();  // made before any timing
    tormel::bench::cached();
    tormel::bench::mixed();
    tormel::bench::thinned();
    tormel::bench::CollectingReporter reporter;
    return tormel::bench::run_and_report(
        argc, argv,
        {{"keep_latin_overhead", "BM_ReadBack/prose", "BM_Reverse/prose"},
         {"keep_latin_read_back_vs_forward", "BM_ReadBack/prose", "BM_Forward"},
         {"keep_latin_overhead_cached", "BM_ReadBack/cached", "BM_Reverse/cached"},
         {"keep_latin_reverse_vs_forward", "BM_Reverse/prose", "BM_Forward"},
         {"keep_latin_mixed_vs_reverse", "BM_ReadBack/mixed", "BM_Reverse/mixed"},
         {"keep_latin_dictionary_vs_without", "BM_ReadBack/mixed_dictionary", "BM_ReadBack/mixed"},
         {"keep_latin_dictionary_vs_without_thinned", "BM_ReadBack/thinned_dictionary",
          "BM_ReadBack/thinned"}},
        reporter);
}
