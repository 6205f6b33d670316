// A second, deliberately plain implementation of the editing and romanization rules, written
// straight from their steps. It is slow on purpose: every lookup is a linear search over the
// table records and every command rebuilds whole strings, so it is easy to check by eye.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "input/keys.hpp"
#include "tests/support/reference.hpp"
#include "transliteration/table.hpp"

namespace tormel::reliability {

// What is compared between the model and the system after every step.
struct State {
    std::u16string text1, text2;
    std::optional<std::u16string> clipboard;  // nullopt: never written
    std::int16_t b = 0;

    bool operator==(const State&) const = default;
};

inline bool high(char16_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
inline bool low(char16_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

// True where `p` lies between the two halves of one surrogate pair.
inline bool inside_pair(const std::u16string& t, std::size_t p) {
    return p > 0 && p < t.size() && high(t[p - 1]) && low(t[p]);
}

class Model {
public:
    // A real text box stores every kind of line break as its own line feed; a fake stores
    // what it is given. Only direct edits can bring such breaks in.
    explicit Model(bool box_normalizes_breaks) : normalizes_(box_normalizes_breaks) {}

    State state;
    std::size_t caret = 0;  // selection start of the input box
    OutputForm form = OutputForm::PrivateUse;

    void key(const Key& key) {
        switch (key.action) {
            case Action::Insert: ombeta(std::u16string(1, key.ch)); break;
            case Action::Backspace: backspace(); break;
            case Action::Copy: state.clipboard = state.text1; break;
            case Action::Clear:
                state.text1.clear();
                state.text2.clear();
                break;
            case Action::Transliterate: transliterate(); break;
        }
    }

    void click_text1(std::size_t pos) {
        caret = pos;
        state.b = 1;
    }

    // The user replaces [from, to) of a box with `text`, as typing or pasting over a selection.
    void edit(int box, std::size_t from, std::size_t to, std::u16string text) {
        if (normalizes_) text = normalize_breaks(text);
        std::u16string& t = box == 1 ? state.text1 : state.text2;
        t = t.substr(0, from) + text + t.substr(to);
    }

    static std::u16string normalize_breaks(const std::u16string& text) {
        std::u16string out;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char16_t c = text[i];
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') continue;
            const bool is_break = c == u'\r' || c == u'\u2029' || c == u'\uFDD0' || c == u'\uFDD1';
            out += is_break ? u'\n' : c;
        }
        return out;
    }

    static std::u16string table(const std::u16string& wrk, OutputForm form) {
        for (const FormRow& row : kFormRows)
            if (row.form == form && wrk == std::u16string(1, row.key)) return std::u16string(row.out);
        for (const TableRow& row : kTable)
            if (wrk == std::u16string(1, row.key)) return std::u16string(row.out);
        return wrk;
    }

private:
    std::size_t caret_position() const {
        std::size_t p = caret > state.text1.size() ? state.text1.size() : caret;
        if (inside_pair(state.text1, p)) p -= 1;
        return p;
    }

    static std::size_t units_in_front(const std::u16string& t, std::size_t p) {
        return p >= 2 && low(t[p - 1]) && high(t[p - 2]) ? 2 : 1;
    }

    void ombeta(const std::u16string& x) {
        if (state.b == 0) {
            state.text1 = state.text1 + x;
        } else if (state.b == 1) {
            const std::u16string& t = state.text1;
            const std::size_t p = caret_position();
            state.text1 = t.substr(0, p) + x + t.substr(p);
            state.b = 0;
        }
    }

    void backspace() {
        const std::u16string t = state.text1;
        const std::size_t n = t.size();
        if (n > 0 && state.b == 0) {
            state.text1 = t.substr(0, n - units_in_front(t, n));
            return;
        }
        const std::size_t p = caret_position();
        if (p > 0 && n > 0 && state.b == 1) {
            state.text1 = t.substr(0, p - units_in_front(t, p)) + t.substr(p);
            state.b = 0;
        }
    }

    void transliterate() {
        // The Unicode forms' rules that look at whole words are written out in the reference.
        if (form != OutputForm::PrivateUse) {
            state.text2 = testing::reference_romanization(state.text1, form);
            state.clipboard = state.text2;
            return;
        }
        const std::size_t n = state.text1.size();
        state.text2 = u"";
        for (std::size_t i = 0; i < n; ++i)
            state.text2 = state.text2 + table(std::u16string(1, state.text1[i]), form);
        state.clipboard = state.text2;
    }

    bool normalizes_;
};

}  // namespace tormel::reliability
