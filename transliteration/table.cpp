#include "transliteration/table.hpp"

namespace tormel {

std::u16string tranf_table(std::u16string_view wrk, OutputForm form) {
    if (wrk.size() == 1) {
        if (const auto* out = table_output(wrk.front(), form)) return std::u16string(*out);
    }
    return std::u16string(wrk);
}

}  // namespace tormel
