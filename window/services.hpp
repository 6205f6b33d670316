// What the editing logic needs of the platform: two text boxes and the clipboard.
// Kept free of any toolkit so the logic can run against plain fakes in tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tormel {

class TextBox {
public:
    virtual ~TextBox() = default;

    // The box's whole text, every UTF-16 unit exactly as the box holds it.
    [[nodiscard]] virtual std::u16string read_text() const = 0;
    // Replaces the whole text.
    virtual void write_text(std::u16string_view text) = 0;
    // Selection start: the number of units in front of the caret or the selected run.
    [[nodiscard]] virtual std::int32_t caret_pos() const = 0;
};

class Clipboard {
public:
    virtual ~Clipboard() = default;

    // Afterwards the system clipboard holds exactly `text` as plain text, even when it is empty.
    virtual void put_text(std::u16string_view text) = 0;
};

}  // namespace tormel
