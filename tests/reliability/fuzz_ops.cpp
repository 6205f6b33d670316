// libFuzzer entry: the input bytes become an operation sequence, run through the editing
// logic on fakes and through the model; a divergence aborts with the sequence printed.
#include <cstdio>
#include <cstdlib>

#include "harness.hpp"
#include "tests/support/kernels.hpp"

// Before the first input: the command runs the loop TORMEL_KERNEL names, if any.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tormel::testing::use_kernel_from_environment();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tormel::reliability;
    const auto ops = decode(data, size);
    if (const auto d = run(make_core_system, false, ops)) {
        const auto small = shrink(make_core_system, false, ops);
        std::fprintf(stderr, "divergence at step %zu: %s\nshrunk:\n%s", d->step, d->what.c_str(),
                     describe(small).c_str());
        std::abort();
    }
    return 0;
}
