// How the tests report two texts that should be equal: where they first differ, with a little
// of each from there, as the texts run to millions of units.
#pragma once

#include <string>
#include <string_view>

namespace tormel::testing {

// Printable ASCII as it is, every other unit as \uXXXX.
[[nodiscard]] std::string escape(std::u16string_view text);

// Empty when the texts are equal; otherwise "NAME differs at unit I: WANT_LABEL "..." (N units),
// GOT_LABEL "..." (M units)", with up to 24 units of each from the first difference.
[[nodiscard]] std::string difference(std::string_view name, std::u16string_view want, std::u16string_view got,
                                     std::string_view want_label = "expected",
                                     std::string_view got_label = "got");

}  // namespace tormel::testing
