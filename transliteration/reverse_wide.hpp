// The wide loops of the reverse, private to this folder: what every one of them reads in
// registers, derived from the Russian table (the byte tables and the units read directly), and
// the run they share around their groups. A wide loop decides each unit's output from the units
// around it instead of from a state carried unit to unit: the reading of ordinary LC text
// depends on at most three units ahead (the h of zh, "shch", a mark, a tie and the letter it
// joins). It keeps or drops each unit and writes the kept ones squeezed together. Each loop
// (AVX2 in reverse_wide.cpp, AVX-512 in reverse_wide512.cpp) reads a block of groups, and the
// run here gives it room, joins what it recorded to the reader and takes back what follows the
// last word boundary where a word needs the table loop.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <utility>

#include "transliteration/reverse_reader.hpp"

namespace tormel::detail::reading {

// Byte tables for the shuffle that looks up sixteen entries at once, each row twice (one per
// half of the register): the low byte of the Cyrillic letter, 0 where there is none.
struct alignas(64) WideBytes {
    std::array<std::array<std::uint8_t, 32>, 8> rows{};  // alone, digraph, pair, marked; two each

    constexpr void set(std::size_t table, std::size_t key, char16_t letter) {
        const auto byte = static_cast<std::uint8_t>(letter - 0x0400);
        rows[table * 2 + key / 16][key % 16] = byte;
        rows[table * 2 + key / 16][key % 16 + 16] = byte;
    }
};

// The keys: the letter's low five bits; a tied pair's second letter, shifted right once, low
// four bits (a e s u give 0 2 9 10); the letter doubled plus its mark, low four bits.
constexpr std::size_t pair_key(char16_t second) {
    return (lower(second) >> 1) & 0xF;
}
constexpr std::size_t marked_key(char16_t letter, char16_t mark) {
    return (2 * lower(letter) + mark) & 0xF;
}

// The wide loop is written for the shape of the Russian readings: the letters it compares with
// in registers are these, and the compiler refuses a table that reads otherwise.
inline constexpr const ReverseRules& kWideRules = detail::kRussianRules;

constexpr bool wide_loop_reads(const ReverseRules& r) {
    constexpr std::u16string_view heads = u"zkcs", tie_firsts = u"ti", alone_none = u"chjqwx";
    for (char16_t c = u'a'; c <= u'z'; ++c) {
        if (r.is_digraph_head(c) != (heads.find(c) != heads.npos)) return false;
        if (r.is_tie_first(c) != (tie_firsts.find(c) != tie_firsts.npos)) return false;
        if ((r.alone[c] == 0) != (alone_none.find(c) != alone_none.npos)) return false;
    }
    if (r.digraph_second != u'h' || r.long_first != u's' || r.long_second != u'c') return false;
    constexpr std::u16string_view pairs = u"tsiaiuie";
    if (r.tied.size() != 8) return false;  // each in both cases
    for (std::size_t i = 0; i < pairs.size(); i += 2)
        if (!r.tied_letter(pairs[i], pairs[i + 1]) || !r.tied_letter(detail::upper(pairs[i]), pairs[i + 1]))
            return false;
    // The untied pairs it notes: all but ie.
    if (r.tied[r.find_tied(u'i', u'e')].modern || !r.tied[r.find_tied(u't', u's')].modern ||
        !r.tied[r.find_tied(u'i', u'a')].modern || !r.tied[r.find_tied(u'i', u'u')].modern)
        return false;
    const std::array<std::pair<char16_t, char16_t>, 6> marked = {
        {{u'e', 0x0308}, {u'e', 0x0307}, {u'i', 0x0306}, {u'i', 0x0304}, {u'f', 0x0307}, {u'y', 0x0307}}};
    if (r.marked.size() != 2 * marked.size()) return false;
    for (const auto& [letter, mark] : marked)
        if (!r.marked_letter(letter, mark) || !r.marked_letter(detail::upper(letter), mark)) return false;
    // ʹ and ʺ by their codes 0xF2 and 0xF3, the tie as 0xE1.
    if (r.sign_letter(0x02B9) != u'ь' || r.sign_letter(0x02BA) != u'ъ') return false;
    return r.tie == 0x0361 && r.precomposed.size() == 12;
}
static_assert(wide_loop_reads(kWideRules),
              "the wide loop's registers compare with the readings of the table");

// The low bytes of the letters the registers write without a table: щ, and ь, from which ъ is
// two less.
constexpr auto kLongLetterByte = static_cast<std::uint8_t>(kWideRules.long_letter - 0x0400);
constexpr auto kSoftSignByte = static_cast<std::uint8_t>(kWideRules.sign_letter(0x02B9) - 0x0400);
static_assert(kWideRules.sign_letter(0x02B9) - kWideRules.sign_letter(0x02BA) == 2);

constexpr WideBytes make_wide_bytes(const ReverseRules& r) {
    WideBytes t{};
    for (char16_t c = u'a'; c <= u'z'; ++c)
        if (r.alone[c]) t.set(0, c & 0x1F, r.alone[c]);
    for (char16_t c = u'a'; c <= u'z'; ++c)
        if (r.digraph[c]) t.set(1, c & 0x1F, r.digraph[c]);
    // Pairs and marked letters differ from their capitals by different amounts (ѣ Ѣ, ё Ё):
    // small and capital get a table each, 2 and 3 after the first row pair.
    for (std::size_t i = 0; i < r.tied.size(); ++i) {
        const detail::TiedReading& tied = r.tied[i];
        const std::size_t row = 4 + (is_upper(tied.first) ? 1 : 0);
        t.rows[row][pair_key(tied.second)] = t.rows[row][pair_key(tied.second) + 16] =
            static_cast<std::uint8_t>(tied.letter - 0x0400);
    }
    for (std::size_t i = 0; i < r.marked.size(); ++i) {
        const detail::MarkedReading& m = r.marked[i];
        const std::size_t key = marked_key(m.base, m.mark);
        const std::size_t row = 6 + (is_upper(m.base) ? 1 : 0);
        t.rows[row][key] = t.rows[row][key + 16] = static_cast<std::uint8_t>(m.letter - 0x0400);
    }
    return t;
}

inline constexpr WideBytes kWideBytes = make_wide_bytes(kWideRules);

// What the tables take for granted: every output of theirs lies in U+0400..U+04FF; the keys
// of the pairs and of the marked letters do not collide; key 0 of the letters' table (the
// high byte of each unit looks it up) has no letter.
static_assert([] {
    std::array<int, 16> pairs{}, marks{};
    for (std::size_t i = 0; i < kWideRules.tied.size(); ++i)
        if (!is_upper(kWideRules.tied[i].first)) ++pairs[pair_key(kWideRules.tied[i].second)];
    for (std::size_t i = 0; i < kWideRules.marked.size(); ++i)
        if (!is_upper(kWideRules.marked[i].base))
            ++marks[marked_key(kWideRules.marked[i].base, kWideRules.marked[i].mark)];
    for (std::size_t i = 0; i < kWideRules.tied.size(); ++i)
        if (kWideRules.tied[i].letter < 0x0400 || kWideRules.tied[i].letter > 0x04FF) return false;
    for (std::size_t i = 0; i < kWideRules.marked.size(); ++i)
        if (kWideRules.marked[i].letter < 0x0400 || kWideRules.marked[i].letter > 0x04FF) return false;
    for (std::size_t i = 0; i < 16; ++i)
        if (pairs[i] > 1 || marks[i] > 1 || kWideBytes.rows[6][0] != 0) return false;
    return kWideBytes.rows[0][0] == 0 && kWideBytes.rows[2][0] == 0 && marks[0] == 0;
}());

// What a letter may begin, as bits that a unit after it must share for the reading: one bit
// for each of the marks the letters take (e with ¨ and ˙, i with ˘ and ¯, f and y with ˙), one
// for each first letter of a tied pair, one for the heads of zh kh ch sh. By the low six bits
// of the small letter (of the mark's code for the marks); one test of the letter's bits against those of the
// unit after it (a mark) or two after it (a pair's second letter) reads every one of these at once.
struct alignas(64) LetterBits {
    struct Row {
        std::array<std::uint8_t, 64> bytes{};
    };
    Row firsts, marks, seconds;
};
constexpr std::uint8_t kHeadBit = 0x40;

inline constexpr LetterBits kLetterBits = [] {
    LetterBits t{};
    const auto mark_bit = [](char16_t mark) {
        constexpr std::array<char16_t, 4> marks = {0x0308, 0x0307, 0x0306, 0x0304};
        std::size_t i = 0;
        while (marks[i] != mark) ++i;
        return static_cast<std::uint8_t>(1u << i);
    };
    for (std::size_t i = 0; i < kWideRules.marked.size(); ++i) {
        const detail::MarkedReading& m = kWideRules.marked[i];
        if (is_upper(m.base)) continue;
        t.firsts.bytes[m.base & 0x3F] |= mark_bit(m.mark);
        t.marks.bytes[m.mark - 0x0300] = mark_bit(m.mark);  // the mark's code, 0x80 + this
    }
    for (std::size_t i = 0; i < kWideRules.tied.size(); ++i) {
        const detail::TiedReading& tied = kWideRules.tied[i];
        if (is_upper(tied.first)) continue;
        const auto bit = static_cast<std::uint8_t>(tied.first == u't' ? 0x10 : 0x20);
        t.firsts.bytes[tied.first & 0x3F] |= bit;
        t.seconds.bytes[tied.second & 0x3F] |= bit;
    }
    for (char16_t c = u'a'; c <= u'z'; ++c)
        if (kWideRules.is_digraph_head(c)) t.firsts.bytes[c & 0x3F] |= kHeadBit;
    return t;
}();
// The tied pairs begin with t and i only (wide_loop_reads); the marks are the four above, each
// below 0x40 from U+0300.
static_assert([] {
    for (std::size_t i = 0; i < kWideRules.tied.size(); ++i)
        if (lower(kWideRules.tied[i].first) != u't' && lower(kWideRules.tied[i].first) != u'i') return false;
    for (std::size_t i = 0; i < kWideRules.marked.size(); ++i)
        if (kWideRules.marked[i].mark < 0x0300 || kWideRules.marked[i].mark >= 0x0340) return false;
    return kLetterBits.firsts.bytes[u'z' & 0x3F] == kHeadBit &&
           kLetterBits.seconds.bytes[u's' & 0x3F] == 0x10;
}());

// The units outside the ranges the wide loop codes in bulk that it reads all the same, by
// their codes kDirectCode + their place here: the precomposed letters that are one Cyrillic
// letter each, with the letter and mark they decompose to (their Cyrillic letter by the
// code's low four bits), then the tie halves.
struct Direct {
    char16_t unit, base, mark;
};
constexpr std::size_t kPrecomposedCount = 12;
inline constexpr std::array<Direct, kPrecomposedCount + 2> kDirect = [] {
    std::array<Direct, kPrecomposedCount + 2> t{};
    for (std::size_t i = 0; i < kPrecomposedCount; ++i)
        t[i] = {kWideRules.precomposed[i].unit, kWideRules.precomposed[i].base,
                kWideRules.precomposed[i].mark};
    t[kPrecomposedCount] = {kWideRules.left_half, 0, 0};
    t[kPrecomposedCount + 1] = {kWideRules.right_half, 0, 0};
    return t;
}();
constexpr std::uint8_t kDirectCode = 0xE3;
constexpr std::uint8_t kLeftHalfCode = kDirectCode + kPrecomposedCount;  // 0xEF
constexpr std::uint8_t kRightHalfCode = kLeftHalfCode + 1;               // 0xF0
static_assert(kLeftHalfCode == 0xEF && kRightHalfCode == 0xF0, "the signs' codes 0xF2 and 0xF3 stay free");

// The place of each in kDirect by its low byte, which tells them apart; 0xFF for none.
inline constexpr std::array<std::uint8_t, 256> kDirectByLowByte = [] {
    std::array<std::uint8_t, 256> t{};
    t.fill(0xFF);
    for (std::size_t i = 0; i < kDirect.size(); ++i) t[kDirect[i].unit & 0xFF] = static_cast<std::uint8_t>(i);
    return t;
}();
static_assert(
    [] {
        for (std::size_t i = 0; i < kDirect.size(); ++i)
            if (kDirectByLowByte[kDirect[i].unit & 0xFF] != i) return false;
        return true;
    }(),
    "the precomposed letters differ in their low bytes");

// What one group leaves to the next: deletions, marks, ties, halves and precomposed letters
// whose reading reaches across the edge.
struct Carry {
    std::uint64_t deleted = 0;
    std::uint32_t mark = 0, tie = 0, left = 0, direct = 0;
};

// One bit a unit of a group (`Mask` as wide as the group) for each thing the run records.
template <class Mask>
struct GroupBits {
    Mask keep = 0;        // units that stay in the output
    Mask flags = 0;       // units only the table loop reads right
    Mask boundaries = 0;  // ASCII units that are not letters
    Mask signs = 0, shch = 0, seen = 0, untied = 0;
    Carry carry;
};

constexpr std::size_t kWideBlock = Reader::kBlock;
constexpr std::size_t kMostLanes = 64;

// An ambiguous place as a block records it: AmbiguousPlace's fields without its initializers,
// so that a run does not fill the scratch's room for a block of them each time it starts.
struct PlaceRecord {
    std::size_t source, source_length, target, target_length;

    // Implicit, so that a block's records join the reader's in one insert.
    operator AmbiguousPlace() const { return {source, source_length, target, target_length}; }
};
static_assert(std::is_trivially_default_constructible_v<PlaceRecord>);

// What a run found in one block, before it joins the reader's signs and ambiguous places: the
// places whole, so that they join in one copy.
struct Scratch {
    alignas(64) std::array<std::uint8_t, kWideBlock + 2 * kMostLanes> codes;
    std::array<std::size_t, kWideBlock + kMostLanes> signs;
    std::array<PlaceRecord, kWideBlock + kMostLanes> places;
    std::size_t sign_count = 0, place_count = 0;
};

// Where a run stands between its groups: the last word boundary it passed, in the text and in
// the output; the first unit it leaves to the table loop; the first tie or mark seen; what the
// last group leaves to the next.
struct RunPoint {
    const char16_t* clean_in;
    std::size_t clean_out;
    const char16_t* flag = nullptr;
    const char16_t* seen_at = nullptr;
    Carry carry;
};

// What the reader held when the run began, so that roll_back takes back exactly what the run
// added after its last word boundary.
struct RunStart {
    std::size_t signs, places;
    bool untied, seen;
};

// The Cyrillic letter of each precomposed letter of kDirect, by its code's low four bits.
inline constexpr std::array<std::uint8_t, 16> kDirectLetterBytes = [] {
    std::array<std::uint8_t, 16> t{};
    for (std::size_t i = 0; i < kPrecomposedCount; ++i)
        t[(kDirectCode + i) & 0xF] =
            static_cast<std::uint8_t>(kWideRules.marked_letter(kDirect[i].base, kDirect[i].mark) - 0x0400);
    return t;
}();

// A block's records into the reader's, the text read up to `read_to`.
void flush(Reader& r, Scratch& s, const char16_t* read_to);

// Back to the last word boundary: what was written and recorded after it goes.
void roll_back(Reader& r, const RunStart& start, const char16_t* clean_in, std::size_t clean_out,
               const char16_t* seen_at);

// Inlined into each loop, they count and find bits with what the loop's own level has: POPCNT
// and BMI1 in the AVX2 and AVX-512 loops, the base instruction set in the SSE2 one.
#if defined(__GNUC__) || defined(__clang__)
#define TORMEL_WIDE_BITS __attribute__((always_inline)) inline
#else
#define TORMEL_WIDE_BITS inline
#endif

// The signs whose case the pass after the text must settle: of `signs`, those the group does
// not write next to a small letter, with only signs between. That pass leaves a sign small
// where the first letter on either side is small. A small ASCII letter read as a Cyrillic one
// (`small`) writes a small letter, and the units it takes with it (the h of zh, a tie and the
// pair's second letter, a mark: at most three) are dropped.
template <class Mask>
TORMEL_WIDE_BITS Mask signs_to_settle(Mask signs, Mask small, Mask keep) {
    const Mask written = small & keep;
    Mask after = written << 1, before = written >> 1;
    for (int i = 0; i < 3; ++i) {
        after |= (after & (~keep | signs)) << 1;
        before |= (before & signs) >> 1;
    }
    return signs & ~(after | before);
}

// What a wide loop found at each unit of a group of `Lanes`, a bit a unit, none past the
// group.
template <class Mask>
struct Found {
    // The units each reading takes with it after its first, by that first unit: one (zh, a
    // pair, a marked letter), two (a pair, shch) or three (shch, a pair closed by a right half).
    Mask one = 0, two = 0, three = 0;
    Mask shch = 0;
    Mask seen = 0;  // tied pairs and marked letters
    Mask marks = 0, ties = 0, lefts = 0, rights = 0, directs = 0, hs = 0;
    Mask unread = 0;      // coded 0xFF: units only the table loop reads
    Mask boundaries = 0;  // ASCII units that are not letters
    Mask signs = 0;
    Mask small = 0;  // small letters written as Cyrillic ones
};

// A group's records from what was found in it and what the group before left to it: every
// wide loop reads the same things from the same findings, whatever its width.
template <class Mask, int Lanes>
TORMEL_WIDE_BITS void settle(GroupBits<Mask>& g, const Found<Mask>& f, const Carry& carry) {
    static_assert(Lanes <= static_cast<int>(8 * sizeof(Mask)) && Lanes <= 64);
    constexpr Mask all = Lanes == static_cast<int>(8 * sizeof(Mask)) ? ~Mask{0} : (Mask{1} << Lanes) - 1;
    g.keep = ~((f.one << 1) | (f.two << 2) | (f.three << 3) | static_cast<Mask>(carry.deleted)) & all;
    // What only the table loop reads right: a unit the wide loop does not take; a mark after
    // a mark (their order and classes matter); the h or a mark two units after a tie (the
    // letter between may belong to the tie).
    g.flags = f.unread | (f.marks & ((f.marks << 1) | carry.mark)) |
              (((f.ties << 2) | carry.tie) & (f.hs | f.marks));
    // A precomposed letter followed by a mark, or right after a tie, is read with them, as
    // the letter and its marks. Of the halves, a left one is read like the tie but for the
    // right half after its pair, and a right half the pair does not take is left to the
    // table loop.
    if ((f.lefts | f.rights | f.directs | carry.left | carry.direct) != 0) [[unlikely]]
        g.flags |= (((f.lefts << 2) | carry.left) & (f.hs | (f.marks & ~f.rights))) | (f.rights & g.keep) |
                   (((f.directs << 1) | carry.direct) & f.marks) |
                   ((((f.ties | f.lefts) << 1) | ((carry.tie | carry.left) >> 1)) & f.directs);
    g.boundaries = f.boundaries;
    g.signs = signs_to_settle<Mask>(f.signs, f.small, g.keep);
    g.shch = f.shch;
    g.seen = f.seen | f.directs;
    g.carry = {static_cast<std::uint64_t>((f.one >> (Lanes - 1)) | (f.two >> (Lanes - 2)) |
                                          (f.three >> (Lanes - 3))),
               static_cast<std::uint32_t>(f.marks >> (Lanes - 1)),
               static_cast<std::uint32_t>(f.ties >> (Lanes - 2)),
               static_cast<std::uint32_t>(f.lefts >> (Lanes - 2)),
               static_cast<std::uint32_t>(f.directs >> (Lanes - 1))};
}

// The bits set in m: std::popcount where the loop's level has POPCNT; elsewhere, where the
// compiler would call a library function for it, by halves in registers.
template <bool Popcnt, class Mask>
TORMEL_WIDE_BITS std::size_t ones(Mask m) {
    if constexpr (Popcnt) {
        return static_cast<std::size_t>(std::popcount(m));
    } else {
        std::uint64_t x = m;
        x -= (x >> 1) & 0x5555555555555555u;
        x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
        x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
        return static_cast<std::size_t>((x * 0x0101010101010101u) >> 56);
    }
}

// The units of a group that count before it is written: all of them, or those up to the last
// word boundary before its first flagged unit; 0 where there is none, and the run stops before
// the group.
template <class Mask>
TORMEL_WIDE_BITS Mask counting_units(const GroupBits<Mask>& g, const char16_t* q, RunPoint& at) {
    if (!g.flags) [[likely]]
        return ~Mask{0};
    const Mask before = g.boundaries & ((g.flags & (Mask{0} - g.flags)) - 1);
    at.flag = q + std::countr_zero(g.flags);
    if (!before) return 0;
    const int last = static_cast<int>(8 * sizeof(Mask)) - 1 - std::countl_zero(before);
    return (Mask{2} << last) - 1;  // the flagged unit comes after it
}

// The output place of the unit `bit` (one bit set) of a group whose output begins at `base`.
template <class Mask, bool Popcnt>
TORMEL_WIDE_BITS std::size_t output_place(Mask keep, std::size_t base, Mask bit) {
    return base + ones<Popcnt>(keep & (bit - 1));
}

// Where a block writes its records and how many it holds: the scratch's own counts, or
// copies of them that a block keeps in registers (BlockState).
struct Records {
    std::size_t* signs;
    PlaceRecord* places;
    std::size_t& sign_count;
    std::size_t& place_count;
};

// The signs of the group's counting units where the output put them (`base` the group's
// first), the first without a branch: a group rarely holds two that the pass after the text
// must settle.
template <class Mask, bool Popcnt = true>
TORMEL_WIDE_BITS void record_signs(const Records& s, Mask keep, std::size_t base, Mask signs) {
    s.signs[s.sign_count] = output_place<Mask, Popcnt>(keep, base, signs & (Mask{0} - signs));
    s.sign_count += signs != 0;
    if ((signs & (signs - 1)) != 0) [[unlikely]]
        for (Mask b = signs & (signs - 1); b; b &= b - 1)
            s.signs[s.sign_count++] = output_place<Mask, Popcnt>(keep, base, b & (Mask{0} - b));
}

// The shch places among `found`, from `source` in the text, the first two without a branch:
// prose holds one in about every fifty units, so that a wide group often holds two.
template <class Mask, bool Popcnt = true>
TORMEL_WIDE_BITS void record_shch(const Records& s, Mask keep, std::size_t source, std::size_t base,
                                  Mask found) {
    const auto place = [&](Mask b) {
        return PlaceRecord{source + static_cast<std::size_t>(std::countr_zero(b)), 4,
                           output_place<Mask, Popcnt>(keep, base, b & (Mask{0} - b)), 1};
    };
    const Mask rest = found & (found - 1);
    s.places[s.place_count] = place(found);
    s.place_count += found != 0;
    s.places[s.place_count] = place(rest);
    s.place_count += rest != 0;
    if ((rest & (rest - 1)) != 0) [[unlikely]]
        for (Mask b = rest & (rest - 1); b; b &= b - 1) s.places[s.place_count++] = place(b);
}

// The first tie or mark seen among the group's counting units (`upto`), and the first untied
// pair.
template <class Mask>
TORMEL_WIDE_BITS void record_seen(Reader& r, const GroupBits<Mask>& g, const char16_t* q, Mask upto,
                                  const char16_t*& seen_at) {
    if (!seen_at) {
        if (const Mask seen = g.seen & upto) seen_at = q + std::countr_zero(seen);
    }
    if (!r.out_.first_untied_pair) {
        if (const Mask untied = g.untied & upto)
            r.out_.first_untied_pair = static_cast<std::size_t>(q - r.first_) + std::countr_zero(untied);
    }
}

// What the group's counting units (`upto`) record: the signs and the shch places where the
// output put them (`base` the group's first), the first tie or mark seen, the first untied
// pair.
template <class Mask, bool Popcnt = true>
TORMEL_WIDE_BITS void record(Reader& r, const Records& s, const GroupBits<Mask>& g, const char16_t* q,
                             std::size_t base, Mask upto, const char16_t*& seen_at) {
    record_signs<Mask, Popcnt>(s, g.keep, base, g.signs & upto);
    record_shch<Mask, Popcnt>(s, g.keep, static_cast<std::size_t>(q - r.first_), base, g.shch & upto);
    record_seen<Mask>(r, g, q, upto, seen_at);
}

// After a group's kept units went to `end` from output unit `base` of `text` and its records
// were kept: the output `o` ends after the counting units and the last word boundary moves on.
// True where the run stops after the group.
template <class Mask, bool Popcnt = true>
TORMEL_WIDE_BITS bool moved_on(char16_t*& o, char16_t* text, const GroupBits<Mask>& g, const char16_t* q,
                               std::size_t base, char16_t* end, Mask upto, RunPoint& at) {
    constexpr int kBits = 8 * sizeof(Mask);
    o = upto == ~Mask{0} ? end : text + base + ones<Popcnt>(g.keep & upto);
    if (upto != ~Mask{0}) {
        at.clean_in = q + (kBits - std::countl_zero(upto));
        at.clean_out = static_cast<std::size_t>(o - text);
        return true;
    }
    if (g.boundaries) {
        const int last = kBits - 1 - std::countl_zero(g.boundaries);
        at.clean_in = q + last + 1;
        at.clean_out = base + ones<Popcnt>(g.keep & (last == kBits - 1 ? ~Mask{0} : (Mask{2} << last) - 1));
    }
    at.carry = g.carry;
    return false;
}

// The group's records, then moved_on, on the reader and the scratch themselves.
template <class Mask, bool Popcnt = true>
TORMEL_WIDE_BITS bool counted(Reader& r, Scratch& s, const GroupBits<Mask>& g, const char16_t* q,
                              std::size_t base, char16_t* o, Mask upto, RunPoint& at) {
    record<Mask, Popcnt>(r, {s.signs.data(), s.places.data(), s.sign_count, s.place_count}, g, q, base, upto,
                         at.seen_at);
    return moved_on<Mask, Popcnt>(r.o_, r.out_.text.data(), g, q, base, o, upto, at);
}

// What a block keeps in registers from group to group: the output's end, the records' counts,
// where the run stands. The output is stored through vectors, which may alias anything, so
// that the compiler would otherwise read each of them again from memory after every group.
// `done` gives them back to the reader, the scratch and the run.
template <class Mask, bool Popcnt = true>
class BlockState {
public:
    TORMEL_WIDE_BITS BlockState(Reader& r, Scratch& s, RunPoint& at)
        : r_(r),
          s_(s),
          at_(at),
          text_(r.out_.text.data()),
          o(r.o_),
          point(at),
          sign_count_(s.sign_count),
          place_count_(s.place_count) {}

    TORMEL_WIDE_BITS void done() {
        r_.o_ = o;
        s_.sign_count = sign_count_;
        s_.place_count = place_count_;
        at_ = point;
    }

    // The group's records and moved_on, its kept units written from `o` to `end`.
    TORMEL_WIDE_BITS bool counted(const GroupBits<Mask>& g, const char16_t* q, char16_t* end, Mask upto) {
        const auto base = static_cast<std::size_t>(o - text_);
        record<Mask, Popcnt>(r_, {s_.signs.data(), s_.places.data(), sign_count_, place_count_}, g, q, base,
                             upto, point.seen_at);
        return moved_on<Mask, Popcnt>(o, text_, g, q, base, end, upto, point);
    }

    [[nodiscard]] bool want_untied() const { return !r_.out_.first_untied_pair; }

private:
    Reader& r_;
    Scratch& s_;
    RunPoint& at_;
    char16_t* const text_;

public:
    char16_t* o;     // the output's end
    RunPoint point;  // the run's, while the block reads

private:
    std::size_t sign_count_, place_count_;
};

// The precomposed letters that are one Cyrillic letter each (ë ĭ ė ī ḟ ẏ, as text in NFC has
// them) and the halves get codes of their own, looked for only where a unit was left out
// (`left`, a bit for each of the group from p + at).
template <class Mask>
TORMEL_WIDE_BITS void code_directs(const char16_t* p, std::uint8_t* codes, std::size_t at, Mask left) {
    for (; left != 0; left &= left - 1) {
        const auto lane = static_cast<std::size_t>(std::countr_zero(left));
        const char16_t u = p[at + lane];
        const std::uint8_t i = kDirectByLowByte[u & 0xFF];
        if (i != 0xFF && kDirect[i].unit == u) codes[at + lane] = static_cast<std::uint8_t>(kDirectCode + i);
    }
}

// Reads `n` units from p, a whole number of groups with two more readable after them, until
// the first group that stops the run; true where one did.
using WideBlock = bool (*)(Reader& r, Scratch& s, const char16_t* p, std::size_t n, RunPoint& at);

// A wide loop's run from p, where nothing is open, `lanes` units a group, for as long as every
// unit is one the loop takes in a place where its reading is plain. At the first that is not,
// everything written since the last word boundary before it is taken back, and the stop is
// that boundary, with the flag at the unit. What it records it takes back with it.
template <std::size_t Lanes, WideBlock Block>
WideStop run_wide(Reader& r, const char16_t* p) {
    Scratch scratch;
    const RunStart start{r.signs_.size(), r.out_.ambiguous.size(), r.out_.first_untied_pair.has_value(),
                         r.out_.ties_or_marks_seen};
    RunPoint at{p, r.written(), nullptr, nullptr, {}};
    while (true) {
        const auto left = static_cast<std::size_t>(r.end_ - p);
        r.make_room(left);
        // Codes are made two groups ahead of the group read (its readings look three units
        // ahead; the distance lets the stores settle before the loads that span two of them).
        const std::size_t n = left < 3 * Lanes ? 0 : std::min(kWideBlock, (left - 2 * Lanes) / Lanes * Lanes);
        if (n == 0) {
            at.flag = p;
            break;
        }
        const bool stopped = Block(r, scratch, p, n, at);
        flush(r, scratch, p + n);
        if (stopped) break;
        p += n;
    }
    roll_back(r, start, at.clean_in, at.clean_out, at.seen_at);
    return {at.clean_in, at.flag};
}

}  // namespace tormel::detail::reading
