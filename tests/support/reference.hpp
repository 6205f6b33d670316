// Romanization through the table's own lookup, with none of the bulk loops' layout and the
// context rules of the Unicode forms written out over whole words: what every loop must produce.
#pragma once

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <string>
#include <string_view>
#include <vector>

#include "transliteration/table.hpp"

namespace tormel::testing {

namespace reference_detail {

inline bool is_mark(UChar32 c) {
    return (U_GET_GC_MASK(c) & U_GC_M_MASK) != 0;
}

inline std::u16string row_or_self(char16_t unit, OutputForm form) {
    if (const std::u16string_view* row = table_output(unit, form)) return std::u16string(*row);
    return std::u16string(1, unit);
}

}  // namespace reference_detail

inline std::u16string reference_romanization(std::u16string_view text, OutputForm form) {
    using namespace reference_detail;
    std::u16string out;
    if (form == OutputForm::PrivateUse) {
        for (const char16_t unit : text) out += row_or_self(unit, form);
        return out;
    }

    // Words are runs of letters and marks; for each unit, the letters of its word (by unit
    // offset) and where the unit stands among them.
    struct Cp {
        std::size_t at;
        UChar32 c;
    };
    std::vector<Cp> cps;
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(text.size());) {
        const std::int32_t at = i;
        UChar32 c;
        U16_NEXT(text.data(), i, static_cast<std::int32_t>(text.size()), c);
        cps.push_back({static_cast<std::size_t>(at), c});
    }
    std::vector<int> word_of(text.size(), -1);
    std::vector<std::vector<Cp>> words;
    for (std::size_t k = 0; k < cps.size(); ++k) {
        const bool in_word = u_isalpha(cps[k].c) || is_mark(cps[k].c);
        if (!in_word) continue;
        if (k == 0 || !(u_isalpha(cps[k - 1].c) || is_mark(cps[k - 1].c))) words.emplace_back();
        if (u_isalpha(cps[k].c)) words.back().push_back(cps[k]);
        word_of[cps[k].at] = static_cast<int>(words.size()) - 1;
    }
    const auto all_capitals = [&](std::size_t at) {
        const std::vector<Cp>& letters = words[static_cast<std::size_t>(word_of[at])];
        std::size_t k = 0;
        while (letters[k].at != at) ++k;
        if (k + 1 < letters.size()) return static_cast<bool>(u_isupper(letters[k + 1].c));
        return k > 0 && u_isupper(letters[k - 1].c);
    };

    constexpr std::u16string_view kBases = u"иИеЕ";
    constexpr std::u16string_view kMarks = u"\u0306\u0306\u0308\u0308";
    constexpr std::u16string_view kLetters = u"йЙёЁ";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        const std::size_t b = kBases.find(unit);
        if (b != std::u16string_view::npos && i + 1 < text.size() && text[i + 1] == kMarks[b]) {
            out += row_or_self(kLetters[b], form);
            ++i;
            continue;
        }
        std::u16string r = row_or_self(unit, form);
        const bool mixed = r.size() > 1 && u_isupper(unit) && r[1] >= u'a' && r[1] <= u'z';
        if (mixed && all_capitals(i))
            for (char16_t& c : r) c = static_cast<char16_t>(u_toupper(c));
        out += r;
    }
    return out;
}

}  // namespace tormel::testing
