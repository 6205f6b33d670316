/*
 * Picks at run time the romanizing loop and the reverse that the program runs. The levels are
 * listed in order of preference, and the first whose two functions both return a loop is found
 * once and kept. Three atomics hold an explicit choice, which the command getters look at before
 * they fall back on that level. A forward loop can be forced alone, or a whole level for both
 * directions.
 */
#include "transliteration/kernels.hpp"

#include <array>
#include <atomic>
#include <cstdint>

#include "transliteration/context.hpp"
#include "transliteration/dense.hpp"
#include "transliteration/processor.hpp"

namespace tormel::detail {

char16_t* romanize_scalar(TextBounds text, const char16_t* first, const char16_t* last, char16_t* out,
                          OutputForm form) {
    if (!has_context(form)) return romanize_units(first, last, out, form);
    return romanize_units_with_context(text.begin, text.end, first, first, last, out, form);
}

std::uint32_t processor_features() {
    static const std::uint32_t features = [] {
        // Stays 0 in a build for another processor or compiler, so tests for these features fail
        // there.
        std::uint32_t f = 0;
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
        // Must come before the queries below, since this may run during static initialization,
        // ahead of the runtime's own setup.
        __builtin_cpu_init();
        f |= __builtin_cpu_supports("popcnt") ? kPopcnt : 0u;
        f |= __builtin_cpu_supports("bmi") ? kBmi1 : 0u;
        f |= __builtin_cpu_supports("avx2") ? kAvx2 : 0u;
        f |= __builtin_cpu_supports("avx512f") ? kAvx512F : 0u;
        f |= __builtin_cpu_supports("avx512bw") ? kAvx512Bw : 0u;
        f |= __builtin_cpu_supports("avx512vbmi2") ? kAvx512Vbmi2 : 0u;
        f |= __builtin_cpu_supports("avx512vbmi") ? kAvx512Vbmi : 0u;
#endif
        return f;
    }();
    return features;
}

namespace {

Kernel plain_here() {
    return &romanize_scalar;
}

// SSE2 is part of the base instruction set of x86-64; elsewhere the table loop reads alone.
ReverseKernel reverse_plain_here() {
    const ReverseKernel wide = reverse_sse2();
    return wide != nullptr ? wide : &reverse_table_loop;
}

// Order matters: best_level takes the first level that runs, and falls back on the last without
// testing it.
constexpr std::array<KernelInfo, 3> kKernels = {{
    {"avx512", "AVX-512 F, BW, VBMI and VBMI2", &romanize_wide, &reverse_avx512},
    {"avx2", "AVX2, POPCNT and BMI1", &romanize_where_avx2, &reverse_avx2},
    {"plain", "nothing beyond the base instruction set", &plain_here, &reverse_plain_here},
}};

std::atomic<Kernel> chosen{nullptr};
std::atomic<ReverseKernel> chosen_reverse{nullptr};
std::atomic<const KernelInfo*> chosen_info{nullptr};

const KernelInfo& best_level() {
    static const KernelInfo& best = []() -> const KernelInfo& {
        // With AVX2, POPCNT and BMI1 but no AVX-512, the first entry gives nullptr and the second
        // is taken.
        for (const KernelInfo& level : kKernels)
            if (level.runs_here()) return level;
        return kKernels.back();
    }();
    return best;
}

}  // namespace

std::span<const KernelInfo> kernels() {
    return kKernels;
}

const KernelInfo* find_kernel(std::string_view name) {
    for (const KernelInfo& kernel : kKernels)
        if (kernel.name == name) return &kernel;
    return nullptr;
}

Kernel command_kernel() {
    // Null means no choice was made. Relaxed order is enough, as the pointer publishes no other
    // data.
    if (const Kernel kernel = chosen.load(std::memory_order_relaxed)) return kernel;
    static const Kernel best = best_level().here();
    return best;
}

ReverseKernel command_reverse() {
    if (const ReverseKernel reverse = chosen_reverse.load(std::memory_order_relaxed)) return reverse;
    static const ReverseKernel best = best_level().reverse_here();
    return best;
}

void use_kernel(Kernel kernel) {
    // The reverse and chosen_level stay as they were: after use_level with "avx2", this replaces
    // the forward loop only.
    chosen.store(kernel, std::memory_order_relaxed);
}

void use_level(const KernelInfo& level) {
    chosen.store(level.here(), std::memory_order_relaxed);
    chosen_reverse.store(level.reverse_here(), std::memory_order_relaxed);
    // Keeps the address, not a copy, so `level` must outlive the choice; the language guess also
    // compares levels by address.
    chosen_info.store(&level, std::memory_order_relaxed);
}

const KernelInfo* chosen_level() {
    return chosen_info.load(std::memory_order_relaxed);
}

Kernel romanize_where_avx2() {
    // Asking the reverse itself keeps both halves of the level present or absent together.
    return reverse_avx2() != nullptr ? &romanize_scalar : nullptr;
}

}  // namespace tormel::detail
