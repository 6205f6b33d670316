// The driver of the reverse: which loops read a text, and the hand-over between them. The wide
// loop reads where it can; the table loop takes every word it cannot read plainly, from the last
// word boundary before it to the first after; the signs' capitals are settled last.
#include "transliteration/reverse.hpp"

#include <algorithm>
#include <deque>
#include <mutex>
#include <utility>

#include "transliteration/kernels.hpp"
#include "transliteration/reverse_language_rules.hpp"
#include "transliteration/reverse_reader.hpp"

namespace tormel {
namespace detail {
namespace reading {

ReaderTables::ReaderTables(const LanguageTable& table)
    : language(&table), rules(derive_rules(table)), facts(rules), steps(rules, facts) {}

const ReaderTables& tables_for(const LanguageTable& table) {
    if (&table == &kRussian) {
        static const ReaderTables russian(kRussian);
        return russian;
    }
    // Each further language's tables once, kept for the life of the program.
    static std::mutex mutex;
    static std::deque<ReaderTables> built;
    const std::lock_guard lock(mutex);
    for (const ReaderTables& tables : built)
        if (tables.language == &table) return tables;
    return built.emplace_back(table);
}

Reversed Reader::run() {
    // Written in place into the result, grown a block's worst case at a time: a reading
    // may look back at what it wrote just before, across any block boundary.
    const auto size = static_cast<std::size_t>(end_ - first_);
    out_.text.reserve(size + size / 8 + room_for(size));
    out_.text.resize(room_for(size));
    o_ = out_.text.data();
    const char16_t* p = first_;
    if (wide_) {
        // The wide loop where it can, the table loop from the last word boundary before
        // whatever it cannot take to the first one after it. Texts full of such units
        // (the private-use form) soon stop trying the wide loop every word.
        std::size_t pause = 0;
        while (static_cast<std::size_t>(end_ - p) >= kWideTail) {
            const char16_t* const from = p;
            const WideStop stop = wide_(*this, p);
            p = stop.clean;
            if (p == end_) break;
            pause = static_cast<std::size_t>(stop.flag - from) >= 256
                        ? 0
                        : std::min<std::size_t>(pause * 2 + 16, 4096);
            p = table_until_clean(p, std::min<const char16_t*>(stop.flag + 1 + pause, end_));
        }
    }
    table_until_clean(p, end_);
    // A tie left open at the very end went unwritten: read its letter again.
    if (const std::size_t state = state_ / kColumns; steps_.layout.is_tie(state)) {
        --o_;
        general(end_ - steps_.layout.units_open(state));
    }
    out_.text.resize(written());
    fix_sign_case();
    return std::move(out_);
}

namespace {

// Whether the unit may stand inside a word that the predicate is asked about.
constexpr bool in_word(char16_t u) {
    return !is_separator(u);
}

}  // namespace

Reversed read(std::u16string_view text, const LanguageTable& table, WideLoop wide, bool unit_by_unit,
              KeepAsLatin keep) {
    // The other languages' tables have a reader of their own (reverse_languages.cpp): their
    // digraphs and ties are not Russian's few.
    const ReaderTables* const tables = &table == &kRussian ? &tables_for(table) : nullptr;
    const auto one = [&](std::u16string_view part) {
        return tables ? Reader(part, *tables, wide, unit_by_unit).run() : languages::read(part, table);
    };
    if (keep == nullptr) return one(text);
    // The words kept as they are split the text into stretches read on their own; places in
    // each are moved to where the stretch lies in the whole.
    Reversed all;
    std::size_t from = 0;
    const auto read_stretch = [&](std::size_t end) {
        if (end == from) return;
        detail::append_reading(all, one(text.substr(from, end - from)), from);
    };
    std::size_t i = 0;
    while (i < text.size()) {
        if (!in_word(text[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && in_word(text[end])) ++end;
        if (keep(text.substr(i, end - i))) {
            read_stretch(i);
            all.text.append(text.substr(i, end - i));
            from = end;
        }
        i = end;
    }
    read_stretch(text.size());
    return all;
}

}  // namespace reading

Reversed reverse_table_loop(std::u16string_view text, const LanguageTable& table, KeepAsLatin keep) {
    return reading::read(text, table, nullptr, false, keep);
}

Reversed reverse_unit_by_unit(std::u16string_view text) {
    return reading::read(text, kRussian, nullptr, true, nullptr);
}

Reversed reverse_by_table(std::u16string_view text) {
    return reverse_table_loop(text, kRussian, nullptr);
}

bool reverse_runs_wide() {
    const ReverseKernel reverse = command_reverse();
    return reverse != nullptr &&
           (reverse == reverse_avx2() || reverse == reverse_avx512() || reverse == reverse_sse2());
}

}  // namespace detail

Reversed reverse_romanization(std::u16string_view text) {
    return detail::command_reverse()(text, kRussian, nullptr);
}

Reversed reverse_romanization(std::u16string_view text, const LanguageTable& table, KeepAsLatin keep) {
    return detail::command_reverse()(text, table, keep);
}

std::vector<AmbiguousPlace> reverse_into(const TextBox& output, TextBox& input, Clipboard& clipboard) {
    Reversed back = reverse_romanization(output.read_text());
    input.write_text(back.text);
    // As the key does: the clipboard gets the text computed here, not a read-back of the box.
    clipboard.put_text(std::move(back.text));
    return std::move(back.ambiguous);
}

namespace detail {

void append_reading(Reversed& all, Reversed&& part, std::size_t from) {
    for (AmbiguousPlace place : part.ambiguous) {
        place.source += from;
        place.target += all.text.size();
        all.ambiguous.push_back(place);
    }
    if (!all.first_untied_pair && part.first_untied_pair)
        all.first_untied_pair = *part.first_untied_pair + from;
    all.ties_or_marks_seen = all.ties_or_marks_seen || part.ties_or_marks_seen;
    all.text += part.text;
}

}  // namespace detail

}  // namespace tormel
