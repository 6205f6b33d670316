// The loops' layout of the table, private to this folder: the public table says what each
// letter becomes, this says how the loops find it fast.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "transliteration/table.hpp"

namespace tormel::detail {

// The outputs of the index laid out for the bulk loop over every unit below U+0480 (ASCII, Latin-1
// and all of Cyrillic, which is what Russian text consists of): each unit's output, its own
// unit where it has no row, as one eight-byte block of up to four units, and the output's
// length beside it. Romanizing such a unit is two loads and one store.
inline constexpr char16_t kDenseEnd = 0x0480;

struct DenseTable {
    std::array<std::uint64_t, kDenseEnd> blocks{};  // units in little-endian order
    std::array<std::uint8_t, kDenseEnd> sizes{};
};

constexpr DenseTable make_dense(const FormIndex& index) {
    DenseTable dense{};
    for (std::size_t unit = 0; unit < kDenseEnd; ++unit) {
        std::u16string_view out;
        const char16_t self = static_cast<char16_t>(unit);
        const std::size_t slot = unit - kIndexBase;
        if (unit >= kIndexBase && slot < kIndexSize && !index[slot].empty())
            out = index[slot];
        else
            out = std::u16string_view(&self, 1);
        std::uint64_t block = 0;
        for (std::size_t i = 0; i < out.size(); ++i) block |= static_cast<std::uint64_t>(out[i]) << (16 * i);
        dense.blocks[unit] = block;
        dense.sizes[unit] = static_cast<std::uint8_t>(out.size());
    }
    return dense;
}

inline constexpr std::array<DenseTable, kOutputForms.size()> kDense = [] {
    std::array<DenseTable, kOutputForms.size()> dense{};
    for (std::size_t f = 0; f < kOutputForms.size(); ++f) dense[f] = make_dense(kIndex[f]);
    return dense;
}();

static_assert(kLongestOutput == 4, "an output block is eight bytes");

// One unit through the dense table: one load of its output block, one store, no branch on which letter it is.
// The branch on the range is the same for nearly every unit of real text.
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

// The table alone, unit by unit, with no rule that looks past the unit: the private-use form
// whole, and the runs between the context units of the others.
inline char16_t* romanize_units(const char16_t* first, const char16_t* last, char16_t* out, OutputForm form) {
    const DenseTable& dense = kDense[static_cast<std::size_t>(form)];
    for (; first != last; ++first) out = romanize_unit(*first, out, dense);
    return out;
}

}  // namespace tormel::detail
