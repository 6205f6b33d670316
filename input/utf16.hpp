// UTF-16 facts the editing code and the text box share.
#pragma once

namespace tormel {

constexpr bool is_high_surrogate(char16_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
constexpr bool is_low_surrogate(char16_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

}  // namespace tormel
