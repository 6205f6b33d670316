#include "transliteration/context.hpp"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>

namespace tormel::detail {
namespace {

enum class Kind : std::uint8_t { Other, Mark, Capital, Letter };

// Russian text is ASCII and Cyrillic; those are told apart here, everything else by ICU.
Kind kind_of(UChar32 c) {
    if (c < 0x80) {
        if (c >= 'A' && c <= 'Z') return Kind::Capital;
        if (c >= 'a' && c <= 'z') return Kind::Letter;
        return Kind::Other;
    }
    if (c >= 0x0400 && c <= 0x042F) return Kind::Capital;
    if (c >= 0x0430 && c <= 0x045F) return Kind::Letter;
    if (c >= 0x0300 && c <= 0x036F) return Kind::Mark;
    switch (u_charType(c)) {
        case U_UPPERCASE_LETTER: return Kind::Capital;
        case U_LOWERCASE_LETTER:
        case U_TITLECASE_LETTER:
        case U_MODIFIER_LETTER:
        case U_OTHER_LETTER: return Kind::Letter;
        case U_NON_SPACING_MARK:
        case U_ENCLOSING_MARK:
        case U_COMBINING_SPACING_MARK: return Kind::Mark;
        default: return Kind::Other;
    }
}

}  // namespace

bool all_capitals_at(const char16_t* begin, const char16_t* at, const char16_t* end) {
    const auto* text = reinterpret_cast<const UChar*>(begin);
    const auto length = static_cast<std::int32_t>(end - begin);
    const auto here = static_cast<std::int32_t>(at - begin);

    std::int32_t i = here;
    UChar32 c;
    U16_NEXT(text, i, length, c);  // the capital itself
    while (i < length) {
        U16_NEXT(text, i, length, c);
        const Kind kind = kind_of(c);
        if (kind == Kind::Mark) continue;
        if (kind == Kind::Capital) return true;
        if (kind == Kind::Letter) return false;
        break;
    }
    std::int32_t j = here;
    while (j > 0) {
        U16_PREV(text, 0, j, c);
        const Kind kind = kind_of(c);
        if (kind == Kind::Mark) continue;
        return kind == Kind::Capital;
    }
    return false;
}

char16_t* romanize_mark(const char16_t* at, bool pair_base, char16_t* out, OutputForm form) {
    if (pair_base) {
        for (const DecomposedPair& pair : kDecomposedPairs) {
            if (pair.base != at[-1] || pair.mark != *at) continue;
            const std::u16string_view letter = *table_output(pair.letter, form);
            return std::copy(letter.begin(), letter.end(), out);
        }
    }
    *out = *at;
    return out + 1;
}

}  // namespace tormel::detail
