// The reverse's shared parts, private to this folder: what Unicode says of the units involved,
// the step table of the table loop, a letter and its marks as the general reader takes them,
// and the reader whose output, records and open state every loop works on. The general reader
// (reverse_general.cpp) says what every input means; the table loop (reverse_table.cpp) and
// the wide loop (reverse_wide.cpp) stand in front of it, and the driver (reverse.cpp) runs them
// and hands over between them.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include <unicode/uchar.h>

#include "transliteration/reverse.hpp"
#include "transliteration/reverse_rules.hpp"

namespace tormel::detail::reading {

// What Unicode says of the characters involved, looked up once: the canonical combining
// class (marks of different classes may come in either order) and the decomposition of each
// precomposed Latin letter over a letter with a reading.
struct Decomposition {
    char16_t base = 0;
    std::uint8_t count = 0;
    std::array<char16_t, 3> marks{};
};

constexpr char32_t kDecomposedEnd = 0x1F00;  // Latin-1 to Latin Extended Additional

struct UnicodeFacts {
    std::array<std::uint8_t, 0x70> combining_class{};  // U+0300..U+036F
    std::array<Decomposition, kDecomposedEnd> decomposition{};
    // The Cyrillic letter of a precomposed letter that is exactly one of the marked letters
    // (ë ĭ ė ī ḟ ẏ and their capitals), 0 for every other unit.
    std::array<char16_t, kDecomposedEnd> direct{};

    explicit UnicodeFacts(const ReverseRules& rules);

    [[nodiscard]] std::uint8_t ccc(char16_t u) const {
        if (u < 0x0300) return 0;
        if (u < 0x0370) return combining_class[u - 0x0300];
        if (u >= 0xD800 && u <= 0xDFFF) return 0;  // halves of pairs stand for themselves
        return static_cast<std::uint8_t>(u_getCombiningClass(u));
    }
};

// The bulk of the text goes one unit at a time through a table indexed by a state (what the
// units just read leave open) and the unit's column (ASCII, the combining marks U+0300..U+036F,
// the tie halves, the two signs; everything else shares one column). An entry holds the unit
// to write; whether it takes a new place or rewrites the one just written (the h of zh, a mark
// that makes e into ё, the second letter of a tied pair); the next state; and whether the
// closer look is needed. Without a branch on the kind of unit, the loop keeps no mispredicted
// jumps for the marks and ties that LC text has on every few letters.
constexpr std::uint32_t kAdvance = 1u << 16;
constexpr std::uint32_t kCheck = 1u << 17;
constexpr std::uint32_t kSign = 1u << 18;
constexpr std::uint32_t kSeen = 1u << 19;
constexpr int kStateShift = 24;

constexpr std::size_t kColumns = 256;
constexpr std::uint8_t kMarkColumn = 128;  // U+0300..U+036F
constexpr std::uint8_t kLeftColumn = 240, kRightColumn = 241, kSoftColumn = 242, kHardColumn = 243;
constexpr std::uint8_t kOtherColumn = 255;

// States: 0 none; then one per letter whose reading the next unit can change; then a tie
// open after a tied pair's first letter (t T i I); then a tied pair that a right half may
// still close; then a marked letter that is also a tied pair's first (й or і), after which a
// tie is no longer free to join (it belongs to the letter before the breve); then the first
// digraph of the four-letter reading (ш), as state 0 but that it remembers a "shch" may have
// begun, and the head of the second (c or C) after it, whose h is the one that asks for a
// closer look. Every other ch is just ч. All of it from the language's readings.
struct StateLayout {
    std::array<char16_t, 64> letters{};  // the open letters, small then capital, then the two after ш
    std::size_t own_letters = 0;         // the open letters' own states; two more follow ш
    std::array<char16_t, 64> tie_letters{};
    std::size_t tie_count = 0;
    std::array<char16_t, detail::kMaxReadings> pair_letters{};
    std::size_t pair_count = 0;

    std::size_t first_letter = 1, first_tie = 0, first_pair = 0, breve = 0, after_sh = 0, states = 0,
                after_sh_letter = 0;

    [[nodiscard]] constexpr std::size_t find(const char16_t* list, std::size_t n, char16_t c) const {
        std::size_t i = 0;
        while (i < n && list[i] != c) ++i;
        return i;
    }
    [[nodiscard]] constexpr std::size_t tie_state(char16_t first) const {
        return first_tie + find(tie_letters.data(), tie_count, first);
    }
    [[nodiscard]] constexpr std::size_t pair_state(char16_t letter) const {
        return first_pair + find(pair_letters.data(), pair_count, letter);
    }
    // How many units of the text the open state covers: the closer look reads them again.
    [[nodiscard]] constexpr std::size_t units_open(std::size_t state) const {
        if (state == 0 || state == after_sh) return 0;
        if (state < first_tie) return 1;
        if (state < first_pair) return 2;
        return 3;  // a pair; after й or і, the closer look counts back itself
    }
    [[nodiscard]] constexpr bool is_letter(std::size_t state) const {
        return state >= first_letter && state < first_tie;
    }
    [[nodiscard]] constexpr bool is_tie(std::size_t state) const {
        return state >= first_tie && state < first_pair;
    }
};

struct StepTable {
    const ReverseRules& rules;
    const StateLayout layout;
    std::array<std::uint8_t, 0x10000> column{};
    std::vector<std::uint32_t> entries;
    // The next state of each entry, as the index of its first entry: the loop's one chain
    // from unit to unit is then a single load.
    std::vector<std::uint16_t> following;
    std::array<std::uint32_t, 128> letter_state{};  // the state an ASCII unit leaves, 0 for most
    std::array<char16_t, 2> sign_letters{};         // the small signs of the two sign columns

    StepTable(const ReverseRules& r, const UnicodeFacts& uf);

    [[nodiscard]] static std::uint32_t next(std::size_t state) {
        return static_cast<std::uint32_t>(state) << kStateShift;
    }

    // Writes `unit` at a new place and leaves the state `state`.
    [[nodiscard]] static std::uint32_t put(char16_t unit, std::size_t state) {
        return unit | kAdvance | next(state);
    }
    [[nodiscard]] static std::uint32_t rewrite(char16_t unit, std::size_t state) {
        return unit | kSeen | next(state);
    }

    [[nodiscard]] std::uint32_t entry(const UnicodeFacts& uf, std::size_t state, std::uint8_t col) const;
};

// Where the wide loop and the table loop hand over to each other: just after an ASCII unit
// that is not a letter. No reading reaches across one, and the table loop has nothing open
// after it.
constexpr bool is_separator(char16_t u) {
    return u < 0x80 && !((u | 0x20) >= u'a' && (u | 0x20) <= u'z');
}

// One letter as read: an ASCII letter, or a precomposed letter taken apart, with the marks
// that follow it.
struct Cluster {
    char16_t base = 0;  // 0: not a letter with a reading
    const char16_t* next = nullptr;
    std::uint8_t count = 0;
    std::uint16_t consumed = 0;  // bit per mark
    std::array<char16_t, 16> marks{};
    std::array<std::uint8_t, 16> classes{};

    // The first mark of a combining class: only that one may be taken as part of the letter,
    // marks of other classes may stand before it in canonically equivalent text.
    [[nodiscard]] int first_of_class(std::uint8_t ccc) const {
        for (int i = 0; i < count; ++i)
            if (classes[static_cast<std::size_t>(i)] == ccc) return i;
        return -1;
    }
    bool take(std::uint8_t ccc, char16_t mark) {
        const int i = first_of_class(ccc);
        if (i < 0 || marks[static_cast<std::size_t>(i)] != mark) return false;
        consumed = static_cast<std::uint16_t>(consumed | (1u << i));
        return true;
    }
    [[nodiscard]] bool has_mark(std::uint8_t ccc, char16_t mark) const {
        const int i = first_of_class(ccc);
        return i >= 0 && marks[static_cast<std::size_t>(i)] == mark;
    }
};

Cluster cluster_at(const char16_t* p, const char16_t* end, const UnicodeFacts& uf, const ReverseRules& rules);

// One language's tables for the reader, built once, on its first use.
struct ReaderTables {
    const LanguageTable* language;
    ReverseRules rules;
    UnicodeFacts facts;
    StepTable steps;

    explicit ReaderTables(const LanguageTable& table);
};

[[nodiscard]] const ReaderTables& tables_for(const LanguageTable& table);

class Reader;

// Where a run of the wide loop stopped: `clean` is the word boundary the table loop goes on
// from, everything after it taken back; `flag` the first unit the wide loop left to it.
struct WideStop {
    const char16_t* clean;
    const char16_t* flag;
};
// A wide loop: from p, where nothing is open, for as long as it reads plainly.
using WideLoop = WideStop (*)(Reader& reader, const char16_t* p);

// The AVX2 wide loop, or nullptr where this build or this processor cannot run it.
[[nodiscard]] WideLoop wide_avx2();
// The AVX-512 one likewise.
[[nodiscard]] WideLoop wide_avx512();
// The SSE2 one, on every x86-64 processor; nullptr in builds for other processors.
[[nodiscard]] WideLoop wide_sse2();

// The reading of `text` by the given loops; `keep` names the words left as they are.
[[nodiscard]] Reversed read(std::u16string_view text, const LanguageTable& table, WideLoop wide,
                            bool unit_by_unit, KeepAsLatin keep);

// The reading of one text. Its members are the loops' common state: the output written in
// place, what was recorded, and the table loop's open state.
class Reader {
public:
    static constexpr std::size_t kBlock = 2048;
    // Worst case of a block of `units` (at most kBlock): every unit a precomposed letter of
    // three marks, and the last reading running on over four clusters of up to seventeen
    // units past the block's end. A short text gets room for itself only.
    static constexpr std::size_t room_for(std::size_t units) {
        return 4 * (std::min(units, kBlock) + std::size_t{4} * 17);
    }
    // The wide loop makes codes two groups ahead; it leaves the last few words to the
    // table loop.
    static constexpr std::size_t kWideTail = 128;

    // `wide` nullptr: the table loop alone; `unit_by_unit`: the general reader alone.
    Reader(std::u16string_view text, const ReaderTables& tables, WideLoop wide, bool unit_by_unit = false)
        : first_(text.data()),
          end_(text.data() + text.size()),
          uf_(tables.facts),
          steps_(tables.steps),
          rules_(tables.rules),
          language_(tables.language),
          wide_(wide),
          unit_by_unit_(unit_by_unit) {}

    // The driver: the wide loop where it can, the table loop between, the signs' case last.
    Reversed run();

    const char16_t* const first_;
    const char16_t* const end_;
    Reversed out_;
    std::vector<std::size_t> signs_;
    const UnicodeFacts& uf_;
    char16_t* o_ = nullptr;
    const StepTable& steps_;
    const ReverseRules& rules_;
    const LanguageTable* const language_;
    std::array<std::size_t, kBlock> block_signs_;
    std::uint32_t state_ = 0;  // the table's open state for the next unit, kept across blocks
    const WideLoop wide_;
    const bool unit_by_unit_;

    // Room for a block of the `units` from where the reading stands, or of kBlock of them.
    // The text grows only a block's room past what is written: the zeros it is filled with
    // are written just before the output overwrites them, while they are still in the cache,
    // and the capacity reserved for the whole output is never filled ahead.
    void make_room(std::size_t units) {
        const std::size_t at = written();
        const std::size_t need = at + room_for(units);
        if (out_.text.size() >= need) return;
        if (need > out_.text.capacity()) out_.text.reserve(std::max(out_.text.capacity() * 2, need));
        out_.text.resize(need);
        o_ = out_.text.data() + at;
    }

    [[nodiscard]] std::size_t written() const { return static_cast<std::size_t>(o_ - out_.text.data()); }
    [[nodiscard]] char16_t last_written() const { return o_ != out_.text.data() ? o_[-1] : char16_t{0}; }

    void note_untied(const char16_t* p) {
        if (!out_.first_untied_pair) out_.first_untied_pair = static_cast<std::size_t>(p - first_);
    }

    // The unit `k` places on, 0 past the end of the text.
    [[nodiscard]] char16_t at(const char16_t* p, std::size_t k) const {
        return static_cast<std::size_t>(end_ - p) > k ? p[k] : char16_t{0};
    }

    void put(char16_t u) { *o_++ = u; }

    void put_rest(const Cluster& c) {
        for (int i = 0; i < c.count; ++i)
            if (!(c.consumed & (1u << i))) put(c.marks[static_cast<std::size_t>(i)]);
    }

    // The table loop (reverse_table.cpp).
    const char16_t* table_until_clean(const char16_t* p, const char16_t* target);
    const char16_t* block(const char16_t* p, const char16_t* block_end);
    const char16_t* closer_look(const char16_t* p, char16_t c, std::size_t state, std::uint32_t e);
    const char16_t* checked(const char16_t* p, char16_t c, std::uint32_t e);

    // The general reader (reverse_general.cpp).
    const char16_t* general(const char16_t* p);
    const char16_t* other(const char16_t* p);
    const char16_t* pass(const char16_t* p);
    const char16_t* letter(const char16_t* p, char16_t cyrillic);
    const char16_t* private_pair(const char16_t* p);
    const char16_t* sign(const char16_t* p, char16_t small);
    void fix_sign_case();
};

[[nodiscard]] constexpr bool is_cyrillic_letter(char16_t u) {
    return u >= 0x0400 && u <= 0x04FF;
}

}  // namespace tormel::detail::reading
