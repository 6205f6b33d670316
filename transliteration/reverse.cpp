// The driver of the reverse: which loops read a text, and the hand-over between them. The wide
// loop reads where it can; the table loop takes every word it cannot read plainly, from the last
// word boundary before it to the first after; the signs' capitals are settled last.
#include "transliteration/reverse.hpp"

#include <algorithm>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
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
    // Written in place into the result, after whatever it holds, grown a block's worst case at
    // a time: a reading may look back at what it wrote just before, across any block boundary.
    const auto size = static_cast<std::size_t>(end_ - first_);
    const std::size_t base = out_.text.size();
    if (const std::size_t want = base + size + size / 8 + room_for(size); out_.text.capacity() < want)
        out_.text.reserve(want);
    out_.text.resize(base + room_for(size));
    o_ = out_.text.data() + base;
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

namespace {

// The wide loop of the reverse the command runs (nullptr: the table loop alone), as read_wide
// runs it; false for a reverse this driver does not know.
bool command_wide(reading::WideLoop& wide) {
    const ReverseKernel level = command_reverse();
    if (level == &reverse_table_loop) {
        wide = nullptr;
        return true;
    }
    const std::pair<ReverseKernel, reading::WideLoop (*)()> loops[] = {
        {reverse_avx512(), &reading::wide_avx512},
        {reverse_avx2(), &reading::wide_avx2},
        {reverse_sse2(), &reading::wide_sse2}};
    for (const auto& [kernel, loop] : loops) {
        if (kernel != nullptr && kernel == level) {
            wide = loop();
            return true;
        }
    }
    return false;
}

}  // namespace

void append_reverse(Reversed& all, std::u16string_view text, std::size_t from, std::size_t to,
                    const LanguageTable& table) {
    if (from == to) return;
    const std::u16string_view part = text.substr(from, to - from);
    reading::WideLoop wide = nullptr;
    const reading::ReaderTables* const tables = &table == &kRussian ? &reading::tables_for(table) : nullptr;
    // The reader looks back at what it wrote before: whether a prime follows a Cyrillic letter,
    // and over the letters and marks before a sign for its case. Written after anything else it
    // reads as on its own.
    const auto apart = [&](char16_t u) {
        return !reading::is_cyrillic_letter(u) && tables->facts.ccc(u) == 0;
    };
    if (tables == nullptr || !command_wide(wide) || (!all.text.empty() && !apart(all.text.back()))) {
        append_reading(all, reverse_romanization(part, table), from);
        return;
    }
    // Room for the rest of the text as the reverse makes it for one text, so that a text read
    // in stretches grows its output once.
    const std::size_t rest = text.size() - from;
    if (const std::size_t want = all.text.size() + rest + rest / 8 + reading::Reader::room_for(rest);
        all.text.capacity() < want)
        all.text.reserve(want);
    const std::size_t places = all.ambiguous.size();
    const std::optional<std::size_t> untied = all.first_untied_pair;
    const bool seen = all.ties_or_marks_seen;
    // The loops note only the first untied pair, and only where none is noted yet.
    all.first_untied_pair.reset();
    all.ties_or_marks_seen = false;
    reading::Reader reader(part, *tables, wide);
    reader.out_ = std::move(all);
    all = reader.run();
    for (auto place = all.ambiguous.begin() + static_cast<std::ptrdiff_t>(places);
         place != all.ambiguous.end(); ++place)
        place->source += from;
    if (untied)
        all.first_untied_pair = untied;
    else if (all.first_untied_pair)
        *all.first_untied_pair += from;
    all.ties_or_marks_seen = all.ties_or_marks_seen || seen;
}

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
