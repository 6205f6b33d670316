// Keys found by what they do, for the tests of behaviour, the harness and the benchmarks: the
// numbers belong to the layout, which only the tests of naming and focus order look at.
#pragma once

#include "input/keys.hpp"

namespace tormel::testing {

// The control number of the key that types `ch`; 0 where no key does.
[[nodiscard]] constexpr int control_typing(char16_t ch) {
    for (const Key& key : kKeys)
        if (key.action == Action::Insert && key.ch == ch) return key.control;
    return 0;
}

// The control number of the key that runs `command` (not Action::Insert).
[[nodiscard]] constexpr int control_running(Action command) {
    return control_of(command);
}

static_assert(control_typing(u'я') != 0 && control_running(Action::Transliterate) != 0);

}  // namespace tormel::testing
