#include "transliteration/transliterate.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

namespace tormel {
namespace {

// Writes four units packed little-endian into a 64-bit block.
inline void store_block(char16_t* at, std::uint64_t block) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(at, &block, sizeof block);
    } else {
        for (int i = 0; i < 4; ++i) at[i] = static_cast<char16_t>(block >> (16 * i));
    }
}

}  // namespace

// One pass over the text, which may be millions of units long. Units below U+0480 take
// their output from the dense table without a branch on which letter they are; the branch on
// the range itself is the same for nearly every unit of any real text, so it predicts well.
// The storage is sized for ordinary prose up front and grown, rarely, a block at a time.
std::u16string transliterate_text(std::u16string_view text, OutputForm form) {
    const detail::DenseTable& dense = detail::kDense[static_cast<std::size_t>(form)];
    constexpr std::size_t kBlock = 4096;
    constexpr std::size_t kMaxUnits = 4;  // the longest output of any row

    std::u16string out(text.size() + text.size() / 4 + kBlock * kMaxUnits, u'\0');
    std::size_t used = 0;
    for (std::size_t begin = 0; begin < text.size(); begin += kBlock) {
        const std::size_t end = std::min(text.size(), begin + kBlock);
        // Room for the worst case of this block, each unit stored as a whole four-unit block.
        const std::size_t worst = used + (end - begin) * kMaxUnits;
        if (out.size() < worst) out.resize(std::max(worst, out.size() + out.size() / 2));

        char16_t* at = out.data() + used;
        for (std::size_t i = begin; i < end; ++i) {
            const char16_t unit = text[i];
            if (unit < detail::kDenseEnd) {
                store_block(at, dense.blocks[unit]);
                at += dense.sizes[unit];
            } else {
                *at++ = unit;
            }
        }
        used = static_cast<std::size_t>(at - out.data());
    }
    out.resize(used);
    return out;
}

void transliterate(const TextBox& input, TextBox& output, Clipboard& clipboard, OutputForm form) {
    std::u16string out = transliterate_text(input.read_text(), form);
    output.write_text(out);
    // The clipboard gets the text computed here, not a read-back of the box, so nothing the
    // widget might do to the characters can reach it.
    clipboard.put_text(std::move(out));
}

}  // namespace tormel
