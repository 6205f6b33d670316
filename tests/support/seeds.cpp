#include "tests/support/seeds.hpp"

#include <cstdlib>

namespace tormel::testing {

std::uint64_t base_seed() {
    if (const char* s = std::getenv("TORMEL_SEED")) return std::strtoull(s, nullptr, 0);
    return 20261220;
}

}  // namespace tormel::testing
