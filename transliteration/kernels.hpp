// The loops that romanize a run of units, behind the whole-text command. Each writes at most
// four units per input unit and may store whole blocks past its last unit within that bound,
// so its output buffer must have room for four units per input unit.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "transliteration/table.hpp"

namespace tormel::detail {

using Kernel = char16_t* (*)(const char16_t* first, const char16_t* last, char16_t* out, OutputForm form);

// One unit through the dense table: one load of its output block, one store, no branch on
// which letter it is. The branch on the range is the same for nearly every unit of real text.
inline char16_t* romanize_unit(char16_t unit, char16_t* out, const DenseTable& dense) {
    if (unit >= kDenseEnd) {
        *out = unit;
        return out + 1;
    }
    const std::uint64_t block = dense.blocks[unit];
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out, &block, sizeof block);
    } else {
        for (int i = 0; i < 4; ++i) out[i] = static_cast<char16_t>(block >> (16 * i));
    }
    return out + dense.sizes[unit];
}

char16_t* romanize_scalar(const char16_t* first, const char16_t* last, char16_t* out, OutputForm form);

// The AVX-512 loop, or nullptr when this build or this processor cannot run it.
Kernel romanize_wide();

// The fastest loop this processor runs, chosen once.
Kernel best_kernel();

// The whole-text romanization through the given loop; the tests compare the loops with it.
std::u16string transliterate_with(std::u16string_view text, OutputForm form, Kernel kernel);

}  // namespace tormel::detail
