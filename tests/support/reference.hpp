// Romanization one unit at a time through the table's own lookup, with none of the bulk
// loops' layout: what every loop must produce.
#pragma once

#include <string>
#include <string_view>

#include "transliteration/table.hpp"

namespace tormel::testing {

inline std::u16string reference_romanization(std::u16string_view text, OutputForm form) {
    std::u16string out;
    for (const char16_t unit : text) {
        if (const std::u16string_view* row = table_output(unit, form))
            out += *row;
        else
            out += unit;
    }
    return out;
}

}  // namespace tormel::testing
