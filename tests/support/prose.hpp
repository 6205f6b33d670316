// Deterministic Russian prose for the benchmarks and the tests of long texts: sentences of
// words over all 66 letters, with spaces and punctuation and a line break every 60 to 80
// characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tormel::testing {

inline constexpr std::u16string_view kCapitals = u"АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ";
inline constexpr std::u16string_view kSmall = u"абвгдеёжзийклмнопрстуфхцчшщъыьэюя";

inline std::u16string prose(std::size_t length, bool line_breaks = true) {
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    std::u16string out;
    out.reserve(length);
    std::size_t line = 0;
    std::size_t next_break = 60 + next() % 21;
    bool sentence_start = true;
    while (out.size() < length) {
        // A word of 1 to 10 letters; capitals only where a sentence begins.
        const std::size_t word = 1 + next() % 10;
        for (std::size_t i = 0; i < word && out.size() < length; ++i, ++line) {
            const std::size_t letter = next() % 33;
            out += (sentence_start && i == 0 ? kCapitals : kSmall)[letter];
        }
        sentence_start = false;
        const std::uint64_t r = next() % 12;
        if (r == 0) {
            out += u'.';
            sentence_start = true;
        } else if (r == 1) {
            out += u',';
        } else if (r == 2) {
            out += u';';
        }
        if (line_breaks && line >= next_break) {
            out += u'\n';
            line = 0;
            next_break = 60 + next() % 21;
        } else {
            out += u' ';
            ++line;
        }
    }
    out.resize(length);
    return out;
}

// The same prose full of what the check marks: every о and с of a word typed as the Latin
// look-alike, every и of a word that has one as the pre-1918 і (which the private-use form
// leaves Cyrillic), and a Roman numeral in Cyrillic letters at every full stop.
inline std::u16string marked_prose(std::size_t length, bool line_breaks = true) {
    std::u16string out = prose(length, line_breaks);
    for (std::size_t i = 0; i < out.size(); ++i) {
        switch (out[i]) {
            case u'о': out[i] = u'o'; break;
            case u'с': out[i] = u'c'; break;
            case u'и': out[i] = u'і'; break;
            case u'.':
                // The first three letters of the next sentence, when it has them.
                if (i + 4 < out.size() && out[i + 1] == u' ' && out[i + 3] != u' ' && out[i + 4] != u' ' &&
                    out[i + 3] != u'\n' && out[i + 4] != u'\n') {
                    out[i + 2] = u'Х';
                    out[i + 3] = u'І';
                    out[i + 4] = u'Х';
                }
                break;
            default: break;
        }
    }
    return out;
}

}  // namespace tormel::testing
