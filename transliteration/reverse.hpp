// Back from the library romanization to Cyrillic. It reads every spelling the romanizer
// writes (private-use code points, decomposed marks, precomposed letters, one tie U+0361 or
// the halves U+FE20/U+FE21) and the variants found in real records: NFC and NFD mixed, a tie
// half missing or paired with U+0361, the primes U+2032/U+2033 for the signs.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "transliteration/table.hpp"
#include "window/services.hpp"

namespace tormel {

// A place where the Latin text admits two readings and the one chosen may be wrong: "shch"
// is read as щ, but шч gives the same letters (веснушчатый).
struct AmbiguousPlace {
    std::size_t source = 0;         // first unit of the sequence in the romanized text
    std::size_t source_length = 0;  // its units there
    std::size_t target = 0;         // the unit of the letter in the Cyrillic text
    std::size_t target_length = 1;

    friend bool operator==(const AmbiguousPlace&, const AmbiguousPlace&) = default;
};

struct Reversed {
    std::u16string text;
    std::vector<AmbiguousPlace> ambiguous;
    // Whether the text holds any tie or any of the marks the romanization writes.
    bool ties_or_marks_seen = false;
    // The first "ia", "iu" or "ts" (any case) read as two letters, by its unit in the source.
    std::optional<std::size_t> first_untied_pair;

    // Text romanized without ties and marks cannot be reversed exactly: its ia, iu, ts are
    // read as иа, иу, тс. Said once for the whole text.
    [[nodiscard]] bool ties_and_marks_seem_missing() const {
        return !ties_or_marks_seen && first_untied_pair.has_value();
    }
};

// The Cyrillic text of a romanized one. Characters without a Cyrillic counterpart (digits,
// punctuation, spaces, line breaks, ASCII quotes, c h j q w x on their own, anything else)
// come through exactly. Only the letters read are touched: a precomposed Latin letter over
// one of them is read as that letter followed by its marks, and marks that are not part of
// the romanization stay after the Cyrillic letter.
[[nodiscard]] Reversed reverse_romanization(std::u16string_view text);

// Whether a word of the romanized text (a run of units between ASCII units that are not
// letters) is left as it is, in Latin letters, rather than read back.
using KeepAsLatin = bool (*)(std::u16string_view word);

// The same by a language's table, with the words `keep` names left as they are; nullptr keeps
// none. Places and the first untied pair count in the whole text. A table is known by its
// address, and what is derived from it kept for the life of the program: tables are constants.
[[nodiscard]] Reversed reverse_romanization(std::u16string_view text, const LanguageTable& table,
                                            KeepAsLatin keep = nullptr);

// "Back to Cyrillic", the reverse of the "翻字" key: the output box's text read back into the
// input box, written once so that it is one undoable edit there, and put on the clipboard.
// Returns the places in the input box that may be read wrong, for the window to mark.
std::vector<AmbiguousPlace> reverse_into(const TextBox& output, TextBox& input, Clipboard& clipboard);

namespace detail {

// Appends the reading of a stretch of the text that began at unit `from` of it: its places
// and its first untied pair moved to their units in the whole text and in the whole reading.
void append_reading(Reversed& all, Reversed&& part, std::size_t from);

// Appends the reading of the stretch [from, to) of `text` by `table` at the command's level
// to `all`, as append_reading does with the stretch read on its own, but written in place
// where it can be: the first stretch makes room for the reading of the rest of the text, so
// that a text read in stretches around the words kept as they are grows its output once.
void append_reverse(Reversed& all, std::u16string_view text, std::size_t from, std::size_t to,
                    const LanguageTable& table);

// The same reading with none of the bulk loop's shortcuts: every letter through the general
// reader. What the bulk loop must produce; the tests compare the two.
[[nodiscard]] Reversed reverse_unit_by_unit(std::u16string_view text);

// The table loop alone: one table step a unit, the general reader at the rarer places.
// reverse_romanization takes it for what the wide loops do not read.
[[nodiscard]] Reversed reverse_by_table(std::u16string_view text);

// Whether reverse_romanization runs the wide loop on this processor and build, with the
// implementation chosen.
[[nodiscard]] bool reverse_runs_wide();

// The table loop with the general reader, on any processor; the reverse of the "plain" level
// in builds for processors other than x86-64.
[[nodiscard]] Reversed reverse_table_loop(std::u16string_view text, const LanguageTable& table,
                                          KeepAsLatin keep);

}  // namespace detail

}  // namespace tormel
