// Plain stand-ins for the text boxes and the clipboard: they hold exactly what they are given.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "window/services.hpp"

namespace tormel::testing {

class FakeBox final : public TextBox {
public:
    std::u16string text;
    std::int32_t caret = 0;
    int writes = 0;

    [[nodiscard]] std::u16string read_text() const override { return text; }
    // Like a real box, the caret never lies past the end of the text.
    void write_text(std::u16string_view t) override {
        text = t;
        if (caret > static_cast<std::int32_t>(text.size())) caret = static_cast<std::int32_t>(text.size());
        ++writes;
    }
    [[nodiscard]] std::int32_t caret_pos() const override { return caret; }
};

class FakeClipboard final : public Clipboard {
public:
    std::optional<std::u16string> text;  // nullopt: never written
    int puts = 0;

    void put_text(std::u16string t) override {
        text = std::move(t);
        ++puts;
    }
};

}  // namespace tormel::testing
