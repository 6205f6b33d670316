// The wide loop of the reverse, AVX2: thirty-two units at a time on one byte a unit
// (code_units, code_group), each unit's reading from its neighbours (classify), the kept units
// squeezed together (emit); the run around its groups (record, roll_back) is reverse_wide.hpp's.
// Processors without AVX2 and other builds run the table loop alone.
#include "transliteration/reverse_wide.hpp"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TORMEL_WIDE_REVERSE 1
#include <immintrin.h>
#endif

#include "transliteration/kernels.hpp"
#include "transliteration/processor.hpp"

namespace tormel::detail::reading {

namespace {

// Room in `records` for `more`: where it must grow, to what the rest of the text will take at
// the rate of the `read` units so far, of `units` in all, though never past four times what it
// holds then. A long text's records are then moved once or twice, not at every doubling.
template <class T>
void grow_at_rate(std::vector<T>& records, std::size_t more, std::size_t read, std::size_t units) {
    const std::size_t need = records.size() + more;
    if (need <= records.capacity() || read == 0) return;
    const double expected =
        static_cast<double>(need) / static_cast<double>(read) * static_cast<double>(units);
    const std::size_t at_rate =
        static_cast<std::size_t>(std::min(expected * 1.0625, 4.0 * static_cast<double>(need)));
    records.reserve(std::max({need, at_rate, 2 * records.capacity()}));
}

}  // namespace

void flush(Reader& r, Scratch& s, const char16_t* read_to) {
    const auto read = static_cast<std::size_t>(read_to - r.first_),
               units = static_cast<std::size_t>(r.end_ - r.first_);
    grow_at_rate(r.signs_, s.sign_count, read, units);
    r.signs_.insert(r.signs_.end(), s.signs.begin(),
                    s.signs.begin() + static_cast<std::ptrdiff_t>(s.sign_count));
    grow_at_rate(r.out_.ambiguous, s.place_count, read, units);
    r.out_.ambiguous.insert(r.out_.ambiguous.end(), s.places.begin(),
                            s.places.begin() + static_cast<std::ptrdiff_t>(s.place_count));
    s.sign_count = s.place_count = 0;
}

void roll_back(Reader& r, const RunStart& start, const char16_t* clean_in, std::size_t clean_out,
               const char16_t* seen_at) {
    r.o_ = r.out_.text.data() + clean_out;
    while (r.signs_.size() > start.signs && r.signs_.back() >= clean_out) r.signs_.pop_back();
    const auto clean_at = static_cast<std::size_t>(clean_in - r.first_);
    while (r.out_.ambiguous.size() > start.places && r.out_.ambiguous.back().source >= clean_at)
        r.out_.ambiguous.pop_back();
    if (!start.untied && r.out_.first_untied_pair && *r.out_.first_untied_pair >= clean_at)
        r.out_.first_untied_pair.reset();
    if (!start.seen && seen_at && seen_at < clean_in) r.out_.ties_or_marks_seen = true;
    r.state_ = 0;
}

#if TORMEL_WIDE_REVERSE

namespace {
struct alignas(32) DirectBytes {
    std::array<std::uint8_t, 32> row{};
};

inline constexpr DirectBytes kDirectBytes = [] {
    DirectBytes t{};
    for (std::size_t key = 0; key < 16; ++key) t.row[key] = t.row[key + 16] = kDirectLetterBytes[key];
    return t;
}();

// For each set of kept units among eight, the shuffle that moves them to the front.
struct alignas(16) SqueezeTable {
    std::array<std::array<std::uint8_t, 16>, 256> rows{};
};

inline constexpr SqueezeTable kSqueeze = [] {
    SqueezeTable t{};
    for (std::size_t m = 0; m < 256; ++m) {
        std::size_t n = 0;
        for (std::size_t lane = 0; lane < 8; ++lane) {
            if (!(m & (1u << lane))) continue;
            t.rows[m][n++] = static_cast<std::uint8_t>(2 * lane);
            t.rows[m][n++] = static_cast<std::uint8_t>(2 * lane + 1);
        }
        while (n < 16) t.rows[m][n++] = 0x80;
    }
    return t;
}();

#define TORMEL_AVX2 __attribute__((target("avx2,popcnt,bmi"), always_inline)) inline

// Every constant the wide loop compares with, a whole register each. The loop reaches them
// through a pointer the compiler cannot see into, so that each compare takes its constant
// from memory as an operand instead of rebuilding it from an immediate in every group.
inline constexpr auto kSplatValues = std::to_array<char16_t>(
    {// As units, for making the byte codes.
     0x00FF,
     // As bytes, twice each.
     0x2020, 0x4141, 0x1919, 0x6161, 0x7373, 0x7474, 0x6969, 0x6565, 0x7A7A, 0x6B6B, 0x6363, 0x6868, 0x4848,
     0x4343, 0x6666, 0x7979, 0x7575, 0xE1E1, 0x8888, 0x8787, 0x8686, 0x8484, 0x8080, 0xFFFF, 0xF0F0, 0x0101,
     0x1F1F, 0x0F0F, 0x4949, 0x0404, 0x4C4C, 0xE3E3, 0x0B0B, 0x6262, 0xF2F2, 0xEFEF, 0x0D0D, 0x0202, 0x0303,
     0xB9B9, 0xB0B0, 0xA0A0, 0x3232, 0x6F6F, 0x3939, 0xDFDF, 0x7070, 0x1010, kHeadBit * 0x0101});

constexpr std::size_t splat_index(char16_t c) {
    std::size_t i = 0;
    while (i < kSplatValues.size() && kSplatValues[i] != c) ++i;
    return i;
}

struct alignas(32) SplatTable {
    std::array<std::array<char16_t, 16>, kSplatValues.size()> rows{};
};

inline constexpr SplatTable kSplats = [] {
    SplatTable t{};
    for (std::size_t i = 0; i < kSplatValues.size(); ++i) t.rows[i].fill(kSplatValues[i]);
    return t;
}();

using Splats = const __m256i*;

template <char16_t C>
TORMEL_AVX2 __m256i v16(Splats k) {
    constexpr std::size_t index = splat_index(C);
    static_assert(index < kSplatValues.size(), "a constant of the wide loop is missing from kSplatValues");
    return _mm256_load_si256(k + index);
}
template <std::uint8_t C>
TORMEL_AVX2 __m256i v8(Splats k) {
    return v16<static_cast<char16_t>(C * 0x101)>(k);
}
template <std::uint8_t C>
TORMEL_AVX2 __m256i eq8(Splats k, __m256i a) {
    return _mm256_cmpeq_epi8(a, v8<C>(k));
}
// Lo <= a < Lo + N, bytes, unsigned.
template <std::uint8_t Lo, std::uint8_t N>
TORMEL_AVX2 __m256i within8(Splats k, __m256i a) {
    const __m256i d = _mm256_sub_epi8(a, v8<Lo>(k));
    return _mm256_cmpeq_epi8(_mm256_min_epu8(d, v8<static_cast<std::uint8_t>(N - 1)>(k)), d);
}

// a < N, bytes, unsigned.
template <std::uint8_t N>
TORMEL_AVX2 __m256i below8(Splats k, __m256i a) {
    return _mm256_cmpeq_epi8(_mm256_min_epu8(a, v8<static_cast<std::uint8_t>(N - 1)>(k)), a);
}

TORMEL_AVX2 __m256i either(__m256i a, __m256i b) {
    return _mm256_or_si256(a, b);
}
TORMEL_AVX2 __m256i both(__m256i a, __m256i b) {
    return _mm256_and_si256(a, b);
}
// Two bits per unit, as the byte mask gives them.
TORMEL_AVX2 std::uint32_t bits(__m256i m) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(m));
}
TORMEL_AVX2 __m128i squeeze(std::uint32_t kept) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(kSqueeze.rows[kept].data()));
}

struct WideTables {
    __m256i alone[2], digraph[2], pair[2], marked[2], firsts[2], marks;
};

// The letters' bits of kLetterBits by their low five bits, sixteen a row, each row twice (one
// per half of the register); then the marks' bits by the low four bits of their codes.
struct alignas(32) LetterRows {
    std::array<std::array<std::uint8_t, 32>, 3> rows{};
};

inline constexpr LetterRows kLetterRows = [] {
    LetterRows t{};
    for (std::size_t i = 0; i < 16; ++i)
        for (std::size_t half = 0; half < 32; half += 16) {
            t.rows[0][half + i] = kLetterBits.firsts.bytes[0x20 + i];
            t.rows[1][half + i] = kLetterBits.firsts.bytes[0x30 + i];
            t.rows[2][half + i] = kLetterBits.marks.bytes[i];
        }
    return t;
}();
static_assert(
    [] {
        for (std::size_t i = 16; i < 64; ++i)
            if (kLetterBits.marks.bytes[i] != 0) return false;
        return true;
    }(),
    "the marks' codes lie within 0x80..0x8F");

// The entry of a table of 32 (two rows of sixteen) for each x < 32, from x + 0x70 and x - 0x10:
// a shuffle gives 0 where its index has the top bit set, so that each row answers for its own
// sixteen only.
TORMEL_AVX2 __m256i look_up(const __m256i (&rows)[2], __m256i x_low, __m256i x_high) {
    return _mm256_or_si256(_mm256_shuffle_epi8(rows[0], x_low), _mm256_shuffle_epi8(rows[1], x_high));
}

TORMEL_AVX2 __m256i row(std::size_t i) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(kWideBytes.rows[i].data()));
}
TORMEL_AVX2 __m256i letter_row(std::size_t i) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(kLetterRows.rows[i].data()));
}

TORMEL_AVX2 __m256i load(const char16_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// The byte code of each of the thirty-two units from p + at, stored at codes + at: ASCII as
// itself; a combining mark U+0300..U+0362 as 0x80 + its offset from U+0300 (the tie U+0361 is
// 0xE1); ʹ and ʺ as 0xF2 and 0xF3; the other units the wide loop passes through unread as a
// space, since no reading reaches across them either (modifier letters, Latin-1 and general
// punctuation but the primes U+2032/U+2033, which are signs after a Cyrillic letter); and 0xFF
// for the rest. The few of those it reads (kDirect) then get codes of their own; the others,
// private-use letters and most precomposed ones among them, only the table loop reads. Each
// unit's low and high bytes are compared apart, thirty-two at a time.
TORMEL_AVX2 void code_group(Splats k, const char16_t* p, std::uint8_t* codes, std::size_t at) {
    const __m256i a = load(p + at), b = load(p + at + 16);
    const __m256i lo = _mm256_packus_epi16(both(a, v16<0x00FF>(k)), both(b, v16<0x00FF>(k)));
    const __m256i hi = _mm256_packus_epi16(_mm256_srli_epi16(a, 8), _mm256_srli_epi16(b, 8));
    const __m256i zero = _mm256_setzero_si256();
    const __m256i h00 = _mm256_cmpeq_epi8(hi, zero), h02 = eq8<0x02>(k, hi);
    const __m256i ascii = _mm256_andnot_si256(_mm256_cmpgt_epi8(zero, lo), h00);
    const __m256i sign = both(h02, within8<0xB9, 2>(k, lo));
    const __m256i mark = both(eq8<0x03>(k, hi), below8<0x63>(k, lo));
    const __m256i modifier = both(h02, _mm256_cmpeq_epi8(_mm256_max_epu8(lo, v8<0xB0>(k)), lo));
    const __m256i other =
        either(either(_mm256_andnot_si256(sign, modifier), both(h00, within8<0xA0, 0x20>(k, lo))),
               _mm256_andnot_si256(within8<0x32, 2>(k, lo), both(eq8<0x20>(k, hi), below8<0x70>(k, lo))));
    // The kinds exclude each other: a letter, a mark or a sign is its low byte moved by its
    // kind's distance, anything else a space or 0xFF.
    const __m256i moved = _mm256_add_epi8(lo, either(both(mark, v8<0x80>(k)), both(sign, v8<0x39>(k))));
    const __m256i rest = _mm256_xor_si256(v8<0xFF>(k), both(other, v8<0xDF>(k)));
    const __m256i code = _mm256_blendv_epi8(rest, moved, either(either(ascii, mark), sign));
    const __m256i group = _mm256_permute4x64_epi64(code, 0xD8);
    _mm256_store_si256(reinterpret_cast<__m256i*>(codes + at), group);
    code_directs(p, codes, at, bits(eq8<0xFF>(k, group)));
}

constexpr std::size_t kLanes = 32;

// One group of thirty-two units as read: the output of each unit before the dropped ones are
// squeezed out, and one bit a unit for each thing the run records.
struct Group : GroupBits<std::uint32_t> {
    __m256i first_half, second_half;  // units 0..15 and 16..31
};

// Each unit's reading from the codes of it and the three after it (codes points at the
// group's first), q the group in the text.
TORMEL_AVX2 Group classify(Splats k, const WideTables& tables, __m256i direct, const std::uint8_t* codes,
                           const char16_t* q, const Carry& carry, bool want_untied) {
    Group g;
    const __m256i c0 = _mm256_load_si256(reinterpret_cast<const __m256i*>(codes));
    const __m256i c1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(codes + 1));
    const __m256i c2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(codes + 2));
    const __m256i c3 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(codes + 3));
    const __m256i x20 = v8<0x20>(k);
    const __m256i l0 = either(c0, x20), l2 = either(c2, x20);
    const __m256i upper0 = within8<u'A', 26>(k, c0);
    const __m256i letter0 = within8<u'a', 26>(k, l0);
    const __m256i ascii0 = _mm256_cmpgt_epi8(c0, v8<0xFF>(k));
    const __m256i s0 = eq8<u's'>(k, l0), t0 = eq8<u't'>(k, l0), i0 = eq8<u'i'>(k, l0);
    // The letter's bits (kLetterBits) by its low five bits, and those of the mark after it.
    const __m256i x = both(l0, v8<0x1F>(k));
    const __m256i x_low = _mm256_add_epi8(x, v8<0x70>(k)), x_high = _mm256_sub_epi8(x, v8<0x10>(k));
    const __m256i firsts = both(look_up(tables.firsts, x_low, x_high), letter0);
    const __m256i marks1 =
        _mm256_shuffle_epi8(tables.marks, _mm256_adds_epu8(_mm256_xor_si256(c1, v8<0x80>(k)), v8<0x70>(k)));
    const __m256i zero = _mm256_setzero_si256();
    const __m256i h1 = eq8<u'h'>(k, c1), H1 = eq8<u'H'>(k, c1);
    // zh kh ch sh: h after any of them, H only after a capital.
    const __m256i digraph = _mm256_andnot_si256(_mm256_cmpeq_epi8(both(firsts, v8<kHeadBit>(k)), zero),
                                                either(h1, both(H1, upper0)));
    // shch, Shch, SHCH.
    const __m256i shch = both(s0, either(both(h1, both(eq8<u'c'>(k, c2), eq8<u'h'>(k, c3))),
                                         both(both(upper0, H1), both(eq8<u'C'>(k, c2), eq8<u'H'>(k, c3)))));
    // t͡s i͡a i͡u i͡e, the tie U+0361 (code 0xE1) or the left half U+FE20 after the
    // first letter; a right half U+FE21 after the second goes with the left one.
    const __m256i left1 = eq8<kLeftHalfCode>(k, c1);
    const __m256i pair =
        both(either(eq8<0xE1>(k, c1), left1),
             either(both(t0, eq8<u's'>(k, l2)),
                    both(i0, either(either(eq8<u'a'>(k, l2), eq8<u'u'>(k, l2)), eq8<u'e'>(k, l2)))));
    // All but ë ė ĭ ī ḟ ẏ.
    const __m256i unmarked = _mm256_cmpeq_epi8(both(firsts, marks1), zero);
    const __m256i sign0 = within8<0xF2, 2>(k, c0);

    // The output of each unit: the low byte of a Cyrillic letter from sixteen-entry
    // tables by the letter's low five bits (the one read alone, or the one zh kh ch
    // sh make), by the second letter of a tied pair, or by the letter and its mark.
    __m256i low = _mm256_blendv_epi8(look_up(tables.alone, x_low, x_high),
                                     look_up(tables.digraph, x_low, x_high), digraph);
    low = _mm256_blendv_epi8(low, v8<kLongLetterByte>(k), shch);
    // c h j q w x alone have no letter; every other letter of the text has one.
    __m256i mapped = either(_mm256_andnot_si256(_mm256_cmpeq_epi8(low, zero), letter0), sign0);
    low = _mm256_sub_epi8(low, both(upper0, x20));
    const __m256i second = both(_mm256_srli_epi16(l2, 1), v8<0x0F>(k));
    low = _mm256_blendv_epi8(low,
                             _mm256_blendv_epi8(_mm256_shuffle_epi8(tables.pair[0], second),
                                                _mm256_shuffle_epi8(tables.pair[1], second), upper0),
                             pair);
    const __m256i with_mark = both(_mm256_add_epi8(_mm256_add_epi8(l0, l0), c1), v8<0x0F>(k));
    low = _mm256_blendv_epi8(_mm256_blendv_epi8(_mm256_shuffle_epi8(tables.marked[0], with_mark),
                                                _mm256_shuffle_epi8(tables.marked[1], with_mark), upper0),
                             low, unmarked);
    // ʹ (0xF2) and ʺ (0xF3): ь U+044C and ъ U+044A.
    const __m256i odd = both(c0, v8<1>(k));
    low = _mm256_blendv_epi8(low, _mm256_sub_epi8(v8<kSoftSignByte>(k), _mm256_add_epi8(odd, odd)), sign0);
    // The precomposed letters and the halves, rare in LC text, only where there are any.
    std::uint32_t lefts = 0, rights = 0, directs = 0;
    if (const std::uint32_t rare = bits(within8<kDirectCode, kDirect.size()>(k, c0))) [[unlikely]] {
        lefts = bits(eq8<kLeftHalfCode>(k, c0));
        rights = bits(eq8<kRightHalfCode>(k, c0));
        directs = rare & ~(lefts | rights);
        const __m256i direct0 = within8<kDirectCode, kPrecomposedCount>(k, c0);
        low = _mm256_blendv_epi8(low, _mm256_shuffle_epi8(direct, both(c0, v8<0x0F>(k))), direct0);
        mapped = either(mapped, direct0);
    }
    // Back to units: 0x04 over the byte where a letter was read, the unit itself elsewhere.
    const __m256i in_order = _mm256_permute4x64_epi64(low, 0xD8);
    const __m256i mapped_in_order = _mm256_permute4x64_epi64(mapped, 0xD8);
    g.first_half = _mm256_blendv_epi8(load(q), _mm256_unpacklo_epi8(in_order, v8<0x04>(k)),
                                      _mm256_unpacklo_epi8(mapped_in_order, mapped_in_order));
    g.second_half = _mm256_blendv_epi8(load(q + 16), _mm256_unpackhi_epi8(in_order, v8<0x04>(k)),
                                       _mm256_unpackhi_epi8(mapped_in_order, mapped_in_order));

    const std::uint32_t marks = bits(within8<0x80, 0x63>(k, c0)) | lefts | rights;
    const std::uint32_t ties = bits(eq8<0xE1>(k, c0));
    const std::uint32_t halves = bits(both(both(pair, left1), eq8<kRightHalfCode>(k, c3)));
    const std::uint32_t hs = bits(eq8<u'h'>(k, l0));
    const std::uint32_t d = bits(digraph), sh = bits(shch), pr = bits(pair), mk = ~bits(unmarked);
    const std::uint64_t deleted = (static_cast<std::uint64_t>(d | pr | mk) << 1) |
                                  (static_cast<std::uint64_t>(pr | sh) << 2) |
                                  (static_cast<std::uint64_t>(sh | halves) << 3) | carry.deleted;
    g.keep = static_cast<std::uint32_t>(~deleted);
    const std::uint32_t keep = g.keep;
    // What only the table loop reads right: a unit the wide loop does not take; a
    // mark after a mark (their order and classes matter); the h or a mark two
    // units after a tie (the letter between may belong to the tie).
    // A precomposed letter followed by a mark, or right after a tie, is read with
    // them, as the letter and its marks.
    // Of the halves, a left one is read like the tie but for the right half after
    // its pair, and a right half the pair does not take is left to the table loop.
    g.flags = bits(eq8<0xFF>(k, c0)) | (marks & ((marks << 1) | carry.mark)) |
              (((ties << 2) | carry.tie) & (hs | marks));
    // The halves and the precomposed letters, here or carried from the group before.
    if ((lefts | rights | directs | carry.left | carry.direct) != 0) [[unlikely]]
        g.flags |= (((lefts << 2) | carry.left) & (hs | (marks & ~rights))) | (rights & keep) |
                   (((directs << 1) | carry.direct) & marks) |
                   ((((ties | lefts) << 1) | ((carry.tie | carry.left) >> 1)) & directs);
    g.boundaries = bits(_mm256_andnot_si256(letter0, ascii0));
    g.signs = signs_to_settle<std::uint32_t>(bits(sign0),
                                             bits(_mm256_andnot_si256(upper0, both(letter0, mapped))), keep);
    g.shch = sh;
    g.seen = pr | mk | directs;
    if (want_untied) {
        const __m256i l1 = either(c1, x20);
        const __m256i untied =
            either(both(t0, eq8<u's'>(k, l1)), both(i0, either(eq8<u'a'>(k, l1), eq8<u'u'>(k, l1))));
        g.untied = bits(untied);
    }
    g.carry = {deleted >> 32, marks >> 31, ties >> 30, lefts >> 30, directs >> 31};
    return g;
}

// The units kept, squeezed together eight at a time; returns the end of what it wrote.
TORMEL_AVX2 char16_t* emit(char16_t* o, const Group& g) {
    for (int part = 0; part < 4; ++part) {
        const std::uint32_t kept = (g.keep >> (8 * part)) & 0xFF;
        const __m256i half = part < 2 ? g.first_half : g.second_half;
        const __m128i eight =
            part % 2 == 0 ? _mm256_castsi256_si128(half) : _mm256_extracti128_si256(half, 1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_shuffle_epi8(eight, squeeze(kept)));
        o += std::popcount(kept);
    }
    return o;
}

// The groups of one block, codes made a group at a time so that a run that stops early has
// made few.
[[gnu::target("avx2,popcnt,bmi")]] bool block_avx2(Reader& r, Scratch& s, const char16_t* p, std::size_t n,
                                                   RunPoint& at) {
    const WideTables tables = {{row(0), row(1)},
                               {row(2), row(3)},
                               {row(4), row(5)},
                               {row(6), row(7)},
                               {letter_row(0), letter_row(1)},
                               letter_row(2)};
    const __m256i direct = _mm256_load_si256(reinterpret_cast<const __m256i*>(kDirectBytes.row.data()));
    Splats k = reinterpret_cast<Splats>(kSplats.rows.data());
    asm("" : "+r"(k));
    std::uint8_t* const codes = s.codes.data();
    BlockState<std::uint32_t> state(r, s, at);
    code_group(k, p, codes, 0);
    code_group(k, p, codes, kLanes);
    for (std::size_t i = 0; i < n; i += kLanes) {
        const char16_t* const q = p + i;
        code_group(k, p, codes, i + 2 * kLanes);
        const Group g = classify(k, tables, direct, codes + i, q, state.point.carry, state.want_untied());
        const std::uint32_t upto = counting_units<std::uint32_t>(g, q, state.point);
        if (upto == 0 || state.counted(g, q, emit(state.o, g), upto)) {
            state.done();
            return true;
        }
    }
    state.done();
    return false;
}

}  // namespace

WideLoop wide_avx2() {
    static const bool here = processor_has(kAvx2 | kPopcnt | kBmi1);
    return here ? &run_wide<kLanes, &block_avx2> : nullptr;
}

#else

WideLoop wide_avx2() {
    return nullptr;
}

#endif

}  // namespace tormel::detail::reading

namespace tormel::detail {

// Each wide loop's reverse where it runs: Russian text through it, any other table by the table
// loop, since its registers compare with the Russian readings.
template <reading::WideLoop (*Wide)()>
Reversed read_wide(std::u16string_view text, const LanguageTable& table, KeepAsLatin keep) {
    return reading::read(text, table, &table == &kRussian ? Wide() : nullptr, false, keep);
}

ReverseKernel reverse_avx2() {
    return reading::wide_avx2() ? &read_wide<&reading::wide_avx2> : nullptr;
}

ReverseKernel reverse_avx512() {
    return reading::wide_avx512() ? &read_wide<&reading::wide_avx512> : nullptr;
}

ReverseKernel reverse_sse2() {
    return reading::wide_sse2() ? &read_wide<&reading::wide_sse2> : nullptr;
}

}  // namespace tormel::detail
