// libFuzzer entry: the input bytes become a text (two bytes a unit, the first byte choosing
// the output form), romanized by every loop under test (each directly, in buffers of exactly
// the documented size, and through the command's staging blocks) and by a unit-by-unit
// lookup in the table itself; any difference aborts with its position.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/support/kernels.hpp"
#include "tests/support/reference.hpp"
#include "tests/support/report.hpp"
#include "transliteration/kernels.hpp"

// Before the first input: the command runs the loop TORMEL_KERNEL names, if any.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tormel::testing::use_kernel_from_environment();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tormel;
    if (size == 0) return 0;
    const OutputForm form = kOutputForms[data[0] % kOutputForms.size()];
    std::u16string text((size - 1) / 2, u'\0');
    std::memcpy(text.data(), data + 1, text.size() * 2);

    const std::u16string want = testing::reference_romanization(text, form);
    for (const testing::Loop& loop : testing::loops_under_test()) {
        for (const bool staged : {false, true}) {
            const std::u16string got = staged ? detail::transliterate_with(text, form, loop.run)
                                              : testing::run_exact(loop.run, text, form);
            const std::string report = testing::difference("output", want, got, "table", loop.info->name);
            if (report.empty()) continue;
            std::fprintf(stderr, "%s loop%s, text of %zu units: %s\n", std::string(loop.info->name).c_str(),
                         staged ? " in staging blocks" : "", text.size(), report.c_str());
            std::abort();
        }
    }
    return 0;
}
