// Prints where the window puts each key, from the program's own key table and its own
// conversion of twips to pixels, so that the end-to-end script clicks the keys where they
// are instead of keeping a copy of their places. One line a key:
//
//   CONTROL ACTION CAPTION X Y WIDTH HEIGHT
//
// in device-independent pixels from the top-left of the client area; ACTION is insert,
// backspace, copy, clear or transliterate; CAPTION is UTF-8 without spaces.
#include <cstdio>
#include <string>

#include "input/keys.hpp"
#include "window/form1.hpp"

namespace {

const char* action_name(tormel::Action action) {
    switch (action) {
        case tormel::Action::Insert: return "insert";
        case tormel::Action::Backspace: return "backspace";
        case tormel::Action::Copy: return "copy";
        case tormel::Action::Clear: return "clear";
        case tormel::Action::Transliterate: return "transliterate";
    }
    return "?";
}

// The captions are all in the Basic Multilingual Plane.
std::string utf8(std::u16string_view text) {
    std::string out;
    for (const char16_t u : text) {
        if (u < 0x80) {
            out += static_cast<char>(u);
        } else if (u < 0x800) {
            out += static_cast<char>(0xC0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (u >> 12));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return out;
}

}  // namespace

int main() {
    using namespace tormel;
    for (const Key& key : kKeys) {
        std::printf("%d %s %s %d %d %d %d\n", key.control, action_name(key.action), utf8(key.caption).c_str(),
                    twips_to_px(key.x), twips_to_px(key.y), twips_to_px(key.width), twips_to_px(key.height));
    }
    return 0;
}
