// libFuzzer entry: the input bytes become a text (two bytes a unit, the first byte choosing
// the output form), romanized by every loop this processor runs and by a unit-by-unit lookup
// in the table itself; any difference aborts with its position.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/reference.hpp"
#include "transliteration/kernels.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tormel;
    if (size == 0) return 0;
    const OutputForm form = kOutputForms[data[0] % kOutputForms.size()];
    std::u16string text((size - 1) / 2, u'\0');
    std::memcpy(text.data(), data + 1, text.size() * 2);

    const std::u16string want = testing::reference_romanization(text, form);
    for (const detail::Kernel kernel : {detail::Kernel{&detail::romanize_scalar}, detail::romanize_wide()}) {
        if (kernel == nullptr) continue;
        const std::u16string got = detail::transliterate_with(text, form, kernel);
        if (got != want) {
            std::size_t at = 0;
            while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
            std::fprintf(stderr, "%s loop differs at output unit %zu of %zu (text of %zu units)\n",
                         kernel == &detail::romanize_scalar ? "plain" : "wide", at, want.size(), text.size());
            std::abort();
        }
    }
    return 0;
}
