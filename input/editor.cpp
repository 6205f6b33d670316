#include "input/editor.hpp"

#include <algorithm>
#include <cstddef>
#include <string>

#include "transliteration/transliterate.hpp"

namespace tormel {
namespace {

constexpr bool is_high_surrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
constexpr bool is_low_surrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Units taken by the character in front of `pos`: a whole surrogate pair counts as one
// character, so BS never leaves half of one behind. A lone half is removed on its own.
std::size_t units_before(const std::u16string& t, std::size_t pos) {
    if (pos >= 2 && is_low_surrogate(t[pos - 1]) && is_high_surrogate(t[pos - 2])) return 2;
    return 1;
}

// The caret as a position between characters of `t`. A box always reports one inside its
// text, but clamping keeps a misbehaving one from taking the logic outside it, and a position
// between the halves of a surrogate pair (which no click or cursor key produces) counts as in
// front of the pair, so neither an insertion nor BS can split it.
std::size_t caret_in(const TextBox& box, const std::u16string& t) {
    const std::int32_t reported = box.caret_pos();
    std::size_t p = reported <= 0 ? 0 : std::min(static_cast<std::size_t>(reported), t.size());
    if (p > 0 && p < t.size() && is_high_surrogate(t[p - 1]) && is_low_surrogate(t[p])) --p;
    return p;
}

}  // namespace

void Editor::ombeta(std::u16string_view x) {
    if (b == kAppend) {
        std::u16string t = text1_.read_text();
        t.append(x);
        text1_.write_text(t);
    } else if (b == kCaret) {
        std::u16string t = text1_.read_text();
        // A selection is not replaced: x goes in front of it.
        t.insert(caret_in(text1_, t), x);
        text1_.write_text(t);
        b = kAppend;
    }
}

// Works on the whole text at any length; there is no 16-bit ceiling on the input.
void Editor::backspace() {
    std::u16string t = text1_.read_text();
    const std::size_t n = t.size();
    if (n > 0 && b == kAppend) {
        t.resize(n - units_before(t, n));
        text1_.write_text(t);
        return;
    }
    if (n == 0 || b != kCaret) return;
    const std::size_t p = caret_in(text1_, t);
    // With the caret at 0 nothing is deleted and caret mode stays armed for the next key.
    if (p == 0) return;
    const std::size_t k = units_before(t, p);
    t.erase(p - k, k);
    text1_.write_text(t);
    b = kAppend;
}

void Editor::clear() {
    // The insertion mode is left alone: a caret mode armed before clear stays armed.
    text1_.write_text(u"");
    text2_.write_text(u"");
}

void Editor::copy() { clipboard_.put_text(text1_.read_text()); }

void Editor::transliterate() { tormel::transliterate(text1_, text2_, clipboard_, form); }

void Editor::press(const Key& key) {
    switch (key.action) {
    case Action::Insert: ombeta(std::u16string_view(&key.ch, 1)); break;
    case Action::Backspace: backspace(); break;
    case Action::Copy: copy(); break;
    case Action::Clear: clear(); break;
    case Action::Transliterate: transliterate(); break;
    }
}

}  // namespace tormel
