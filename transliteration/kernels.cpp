#include "transliteration/kernels.hpp"

#include <array>
#include <atomic>

#include "transliteration/context.hpp"
#include "transliteration/dense.hpp"

namespace tormel::detail {

char16_t* romanize_scalar(TextBounds text, const char16_t* first, const char16_t* last, char16_t* out,
                          OutputForm form) {
    if (!has_context(form)) return romanize_units(first, last, out, form);
    return romanize_units_with_context(text.begin, text.end, first, first, last, out, form);
}

namespace {

Kernel plain_here() {
    return &romanize_scalar;
}

constexpr std::array<KernelInfo, 2> kKernels = {{
    {"avx512", "AVX-512 F, BW and VBMI2", &romanize_wide},
    {"plain", "nothing beyond the base instruction set", &plain_here},
}};

std::atomic<Kernel> chosen{nullptr};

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
    if (const Kernel kernel = chosen.load(std::memory_order_relaxed)) return kernel;
    static const Kernel best = [] {
        for (const KernelInfo& kernel : kKernels)
            if (const Kernel here = kernel.here()) return here;
        return &romanize_scalar;
    }();
    return best;
}

void use_kernel(Kernel kernel) {
    chosen.store(kernel, std::memory_order_relaxed);
}

}  // namespace tormel::detail
