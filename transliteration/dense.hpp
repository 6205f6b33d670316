// One unit through the loops' dense layout of the table, private to this folder.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "transliteration/table.hpp"

namespace tormel::detail {

// One load of the unit's output block, one store, no branch on which letter it is. The
// branch on the range is the same for nearly every unit of real text.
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

}  // namespace tormel::detail
