// How the program hands its offer to the helper over a pipe: for each target, its name and its
// bytes, each as a 32-bit length in host order followed by the bytes.
#pragma once

#include <optional>
#include <string>

#include "keeper/selection.hpp"

namespace tormel::x11 {

[[nodiscard]] std::string encode_offer(const Offer& offer);
// Reads records up to the end of `fd`; none if the stream breaks off inside one.
[[nodiscard]] std::optional<Offer> read_offer(int fd);

}  // namespace tormel::x11
