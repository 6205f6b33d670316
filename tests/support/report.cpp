#include "tests/support/report.hpp"

#include <algorithm>
#include <cstdio>

namespace tormel::testing {

std::string escape(std::u16string_view text) {
    std::string out;
    for (const char16_t c : text) {
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(c));
            out += buf;
        }
    }
    return out;
}

std::string difference(std::string_view name, std::u16string_view want, std::u16string_view got,
                       std::string_view want_label, std::string_view got_label) {
    if (want == got) return {};
    const auto at = static_cast<std::size_t>(
        std::mismatch(want.begin(), want.end(), got.begin(), got.end()).first - want.begin());
    std::string out(name);
    out += " differs at unit " + std::to_string(at) + ": ";
    out += std::string(want_label) + " \"" + escape(want.substr(at, 24)) + "\" (" +
           std::to_string(want.size()) + " units), ";
    out += std::string(got_label) + " \"" + escape(got.substr(at, 24)) + "\" (" + std::to_string(got.size()) +
           " units)";
    return out;
}

}  // namespace tormel::testing
