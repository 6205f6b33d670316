#include "transliteration/transliterate.hpp"


namespace tormel {

std::u16string transliterate_text(std::u16string_view text, OutputForm form) {
    std::u16string out;
    // Most units map to one unit; the reserve covers ordinary prose without regrowth.
    out.reserve(text.size() + text.size() / 8);
    for (const char16_t unit : text) {
        if (const auto* row = table_output(unit, form))
            out.append(*row);
        else
            out.push_back(unit);
    }
    return out;
}

void transliterate(const TextBox& input, TextBox& output, Clipboard& clipboard, OutputForm form) {
    const std::u16string out = transliterate_text(input.read_text(), form);
    output.write_text(out);
    // The clipboard gets the text computed here, not a read-back of the box, so nothing the
    // widget might do to the characters can reach it.
    clipboard.put_text(out);
}

}  // namespace tormel
