#pragma once

#include <string>
#include <string_view>

#include "transliteration/table.hpp"
#include "window/services.hpp"

namespace tormel {

// The romanization of a whole text: every unit through the table, units without a row
// (spaces, line breaks, digits, Latin letters, halves of surrogate pairs) copied as they are.
[[nodiscard]] std::u16string transliterate_text(std::u16string_view text,
                                                OutputForm form = OutputForm::PrivateUse);

// The "翻字" key: rebuilds the output box from the input box and puts the result on the
// clipboard. The output box is written once with the finished text; writing it piece by
// piece, as a naive loop would, costs a full re-layout per character on a real widget.
void transliterate(const TextBox& input, TextBox& output, Clipboard& clipboard,
                   OutputForm form = OutputForm::PrivateUse);

}  // namespace tormel
