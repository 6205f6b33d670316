// The seed of the seeded random tests: fixed, so a run repeats, unless TORMEL_SEED names the
// one a failure printed.
#pragma once

#include <cstdint>

namespace tormel::testing {

[[nodiscard]] std::uint64_t base_seed();

}  // namespace tormel::testing
