// The processor levels as the tests, the fuzzers and the benchmarks see them: every level of
// the registry this processor runs, both directions, or the one TORMEL_KERNEL names.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "transliteration/kernels.hpp"

namespace tormel::testing {

struct Loop {
    const detail::KernelInfo* info;
    detail::Kernel run;
    detail::ReverseKernel reverse;
};

// The loops to exercise: with `name` nullptr, every one of the registry this processor runs,
// in the registry's order; otherwise only the one so named. An unknown name, or a loop this
// build or processor cannot run, leaves the list empty and says why in `error`.
[[nodiscard]] std::vector<Loop> select_loops(const char* name, std::string& error);

// select_loops(TORMEL_KERNEL). Where it fails, prints the reason on stderr and exits with
// status 2: a run told to use a loop it cannot use must not pass on another one.
[[nodiscard]] std::vector<Loop> loops_from_environment();

// The same, read once.
[[nodiscard]] const std::vector<Loop>& loops_under_test();

// Makes the commands of both directions run the level TORMEL_KERNEL names, if it names one
// (same errors).
void use_kernel_from_environment();

// The levels both directions run when it was made, back in place when it goes (or at
// restore()), however a test that switches levels ends.
class LevelsKept {
public:
    LevelsKept();
    ~LevelsKept() { restore(); }
    LevelsKept(const LevelsKept&) = delete;
    LevelsKept& operator=(const LevelsKept&) = delete;
    void restore() const;

    const detail::Kernel kernel;
    const detail::ReverseKernel reverse;
};

// One loop called directly, on a copy of `text` in an allocation of its own and into an output
// of exactly four units per input unit, so that a read or write past either is an
// out-of-bounds access for the sanitizers, not a quiet use of spare room.
[[nodiscard]] std::u16string run_exact(detail::Kernel kernel, std::u16string_view text, OutputForm form);

}  // namespace tormel::testing
