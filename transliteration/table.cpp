#include "transliteration/table.hpp"

namespace tormel {

std::u16string tranf_table(std::u16string_view wrk) {
    if (wrk.size() == 1) {
        if (const auto* out = table_output(wrk.front())) return std::u16string(*out);
    }
    return std::u16string(wrk);
}

}  // namespace tormel
