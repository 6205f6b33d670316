// The wide loop of the reverse, AVX-512: sixty-four units at a time on one byte a unit, the
// same readings as the AVX2 loop with one bit a unit in mask registers instead of a byte mask,
// each output looked up in one 64-entry table (VBMI) and the kept units squeezed together by
// compression (VBMI2). The run around its groups is reverse_wide.hpp's.
#include "transliteration/reverse_wide.hpp"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TORMEL_WIDE_REVERSE_512 1
#include <immintrin.h>
#endif

#include "transliteration/kernels.hpp"
#include "transliteration/processor.hpp"

namespace tormel::detail::reading {
#if TORMEL_WIDE_REVERSE_512

namespace {

constexpr std::size_t kLanes = 64;
using Mask = std::uint64_t;

// 64 bytes for one vpermb.
struct alignas(64) Lookup {
    std::array<std::uint8_t, 64> bytes{};
};

// The letter read alone (by its low five bits) or, 32 on, the one zh kh ch sh make.
inline constexpr Lookup kLetters = [] {
    Lookup t{};
    for (std::size_t i = 0; i < 64; ++i) t.bytes[i] = kWideBytes.rows[i / 16][i % 16];
    return t;
}();

// The tied pairs, small then capital, by the second letter's key; 32 on, the marked letters,
// small then capital, by the letter and its mark.
inline constexpr Lookup kJoined = [] {
    Lookup t{};
    for (std::size_t i = 0; i < 64; ++i) t.bytes[i] = kWideBytes.rows[4 + i / 16][i % 16];
    return t;
}();

inline constexpr Lookup kDirectLetters = [] {
    Lookup t{};
    for (std::size_t i = 0; i < 16; ++i) t.bytes[i] = kDirectLetterBytes[i];
    return t;
}();

// The low byte of each of the 32 units of two registers, in order.
inline constexpr Lookup kLowBytes = [] {
    Lookup t{};
    for (std::size_t i = 0; i < 64; ++i) t.bytes[i] = static_cast<std::uint8_t>(2 * i);
    return t;
}();

#define TORMEL_AVX512 \
    __attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,popcnt,bmi"), always_inline)) inline

TORMEL_AVX512 __m512i table(const Lookup& t) {
    return _mm512_load_si512(t.bytes.data());
}
// Every constant the loop compares with, a whole register each, bytes then units. As in the
// AVX2 loop, the loop reaches them through a pointer the compiler cannot see into, so that each
// instruction takes its constant from memory as an operand instead of rebuilding it from an
// immediate in every group.
inline constexpr auto kByteValues = std::to_array<std::uint8_t>({0x20,
                                                                 u'A',
                                                                 26,
                                                                 u'a',
                                                                 u's',
                                                                 u't',
                                                                 u'i',
                                                                 u'e',
                                                                 u'z',
                                                                 u'k',
                                                                 u'c',
                                                                 u'h',
                                                                 u'H',
                                                                 u'C',
                                                                 kLeftHalfCode,
                                                                 0xE1,
                                                                 u'u',
                                                                 0x87,
                                                                 0x88,
                                                                 0x86,
                                                                 0x84,
                                                                 u'f',
                                                                 u'y',
                                                                 0xF2,
                                                                 2,
                                                                 0x1F,
                                                                 kLongLetterByte,
                                                                 0x0F,
                                                                 0x10,
                                                                 1,
                                                                 kSoftSignByte,
                                                                 kDirectCode,
                                                                 kDirect.size(),
                                                                 kRightHalfCode,
                                                                 0x80,
                                                                 0x63,
                                                                 0xFF});
inline constexpr auto kUnitValues =
    std::to_array<char16_t>({0x02B9, 2, 0x02B0, 0x50, 0x00A0, 0x20, 0x2032, 0x2000, 0x70, 0xFF, 0x01C7,
                             0x0300, 0x63, 0x0280, 0xFF80, 0x0400});

template <class T, std::size_t N>
constexpr std::size_t index_of(const std::array<T, N>& values, T v) {
    std::size_t i = 0;
    while (i < N && values[i] != v) ++i;
    return i;
}

struct alignas(64) SplatTable {
    std::array<std::array<std::uint8_t, 64>, kByteValues.size() + kUnitValues.size()> rows{};
};

inline constexpr SplatTable kSplats = [] {
    SplatTable t{};
    for (std::size_t i = 0; i < kByteValues.size(); ++i) t.rows[i].fill(kByteValues[i]);
    for (std::size_t i = 0; i < kUnitValues.size(); ++i)
        for (std::size_t b = 0; b < 64; b += 2) {
            t.rows[kByteValues.size() + i][b] = static_cast<std::uint8_t>(kUnitValues[i] & 0xFF);
            t.rows[kByteValues.size() + i][b + 1] = static_cast<std::uint8_t>(kUnitValues[i] >> 8);
        }
    return t;
}();

using Splats = const __m512i*;

template <std::uint8_t V>
TORMEL_AVX512 __m512i b8(Splats k) {
    constexpr std::size_t i = index_of(kByteValues, V);
    static_assert(i < kByteValues.size(), "a constant of the wide loop is missing from kByteValues");
    return _mm512_load_si512(k + i);
}
template <char16_t V>
TORMEL_AVX512 __m512i b16(Splats k) {
    constexpr std::size_t i = index_of(kUnitValues, V);
    static_assert(i < kUnitValues.size(), "a constant of the wide loop is missing from kUnitValues");
    return _mm512_load_si512(k + kByteValues.size() + i);
}
template <std::uint8_t V>
TORMEL_AVX512 Mask eq(Splats k, __m512i a) {
    return _mm512_cmpeq_epi8_mask(a, b8<V>(k));
}
// Lo <= a < Lo + N, bytes, unsigned.
template <std::uint8_t Lo, std::uint8_t N>
TORMEL_AVX512 Mask within8(Splats k, __m512i a) {
    return _mm512_cmplt_epu8_mask(_mm512_sub_epi8(a, b8<Lo>(k)), b8<N>(k));
}
// The same for units.
template <char16_t Lo, char16_t N>
TORMEL_AVX512 __mmask32 within16(Splats k, __m512i a) {
    return _mm512_cmplt_epu16_mask(_mm512_sub_epi16(a, b16<Lo>(k)), b16<N>(k));
}
TORMEL_AVX512 __m512i load(const char16_t* p) {
    return _mm512_loadu_si512(p);
}

// The byte code of each of 32 units, in sixteen-bit lanes, as the AVX2 loop's code_units
// makes them.
TORMEL_AVX512 __m512i code_units(Splats k, const char16_t* p) {
    const __m512i u = load(p);
    const __mmask32 sign = within16<0x02B9, 2>(k, u);
    const __mmask32 other = (~sign & within16<0x02B0, 0x50>(k, u)) | within16<0x00A0, 0x20>(k, u) |
                            (~within16<0x2032, 2>(k, u) & within16<0x2000, 0x70>(k, u));
    __m512i code = _mm512_mask_blend_epi16(other, b16<0xFF>(k), b16<0x20>(k));
    code = _mm512_mask_sub_epi16(code, sign, u, b16<0x01C7>(k));
    code = _mm512_mask_sub_epi16(code, within16<0x0300, 0x63>(k, u), u, b16<0x0280>(k));
    return _mm512_mask_mov_epi16(code, _mm512_testn_epi16_mask(u, b16<0xFF80>(k)), u);
}

// The codes of the sixty-four units from p + at, stored at codes + at.
TORMEL_AVX512 void code_group(Splats k, const char16_t* p, std::uint8_t* codes, std::size_t at,
                              __m512i low_bytes) {
    const __m512i group =
        _mm512_permutex2var_epi8(code_units(k, p + at), low_bytes, code_units(k, p + at + 32));
    _mm512_store_si512(codes + at, group);
    code_directs(p, codes, at, eq<0xFF>(k, group));
}

// One group of sixty-four units as read: the output of each unit before the dropped ones are
// squeezed out, and one bit a unit for each thing the run records.
struct Group : GroupBits<Mask> {
    __m512i first_half, second_half;  // units 0..31 and 32..63
};

struct Tables {
    __m512i letters, joined, direct;
};

// Each unit's reading from the codes of it and the three after it (codes points at the
// group's first), q the group in the text: the AVX2 loop's classify, a bit a unit.
TORMEL_AVX512 Group classify(Splats k, const Tables& t, const std::uint8_t* codes, const char16_t* q,
                             const Carry& carry, bool want_untied) {
    Group g;
    const __m512i c0 = _mm512_load_si512(codes);
    const __m512i c1 = _mm512_loadu_si512(codes + 1);
    const __m512i c2 = _mm512_loadu_si512(codes + 2);
    const __m512i c3 = _mm512_loadu_si512(codes + 3);
    const __m512i x20 = b8<0x20>(k);
    const __m512i l0 = _mm512_or_si512(c0, x20), l2 = _mm512_or_si512(c2, x20);
    const Mask upper0 = within8<u'A', 26>(k, c0);
    const Mask letter0 = within8<u'a', 26>(k, l0);
    const Mask ascii0 = ~_mm512_movepi8_mask(c0);
    const Mask s0 = eq<u's'>(k, l0), t0 = eq<u't'>(k, l0), i0 = eq<u'i'>(k, l0), e0 = eq<u'e'>(k, l0);
    const Mask head0 = eq<u'z'>(k, l0) | eq<u'k'>(k, l0) | eq<u'c'>(k, l0) | s0;
    const Mask h1 = eq<u'h'>(k, c1), H1 = eq<u'H'>(k, c1);
    const Mask digraph = head0 & (h1 | (H1 & upper0));
    const Mask shch =
        s0 & ((h1 & eq<u'c'>(k, c2) & eq<u'h'>(k, c3)) | (upper0 & H1 & eq<u'C'>(k, c2) & eq<u'H'>(k, c3)));
    const Mask left1 = eq<kLeftHalfCode>(k, c1);
    const Mask pair = (eq<0xE1>(k, c1) | left1) &
                      ((t0 & eq<u's'>(k, l2)) | (i0 & (eq<u'a'>(k, l2) | eq<u'u'>(k, l2) | eq<u'e'>(k, l2))));
    const Mask m307 = eq<0x87>(k, c1);
    const Mask marked = (e0 & (eq<0x88>(k, c1) | m307)) | (i0 & (eq<0x86>(k, c1) | eq<0x84>(k, c1))) |
                        ((eq<u'f'>(k, l0) | eq<u'y'>(k, l0)) & m307);
    const Mask sign0 = within8<0xF2, 2>(k, c0);

    // The output of each unit: the low byte of a Cyrillic letter by the letter's low five
    // bits (the one read alone, or 32 on the one zh kh ch sh make), by the second letter of a
    // tied pair, or by the letter and its mark.
    const __m512i x = _mm512_and_si512(l0, b8<0x1F>(k));
    __m512i low = _mm512_permutexvar_epi8(_mm512_mask_add_epi8(x, digraph, x, x20), t.letters);
    low = _mm512_mask_mov_epi8(low, shch, b8<kLongLetterByte>(k));
    // c h j q w x alone have no letter; every other letter of the text has one.
    Mask mapped = (_mm512_test_epi8_mask(low, low) & letter0) | sign0;
    low = _mm512_mask_sub_epi8(low, upper0, low, x20);
    const __m512i second = _mm512_and_si512(_mm512_srli_epi16(l2, 1), b8<0x0F>(k));
    const __m512i with_mark = _mm512_and_si512(_mm512_add_epi8(_mm512_add_epi8(l0, l0), c1), b8<0x0F>(k));
    __m512i joined = _mm512_mask_mov_epi8(_mm512_or_si512(with_mark, x20), pair, second);
    joined = _mm512_mask_add_epi8(joined, upper0, joined, b8<0x10>(k));
    low = _mm512_mask_permutexvar_epi8(low, pair | marked, joined, t.joined);
    // ʹ (0xF2) and ʺ (0xF3): ь U+044C and ъ U+044A.
    const __m512i odd = _mm512_and_si512(c0, b8<1>(k));
    low = _mm512_mask_sub_epi8(low, sign0, b8<kSoftSignByte>(k), _mm512_add_epi8(odd, odd));
    // The precomposed letters and the halves, rare in LC text, only where there are any.
    Mask lefts = 0, rights = 0, directs = 0;
    if (const Mask rare = within8<kDirectCode, kDirect.size()>(k, c0)) [[unlikely]] {
        lefts = eq<kLeftHalfCode>(k, c0);
        rights = eq<kRightHalfCode>(k, c0);
        directs = rare & ~(lefts | rights);
        low = _mm512_mask_permutexvar_epi8(low, directs, _mm512_and_si512(c0, b8<0x0F>(k)), t.direct);
        mapped |= directs;
    }
    // Back to units: 0x04 over the byte where a letter was read, the unit itself elsewhere.
    const __m512i cyrillic = b16<0x0400>(k);
    g.first_half =
        _mm512_mask_mov_epi16(load(q), static_cast<__mmask32>(mapped),
                              _mm512_or_si512(_mm512_cvtepu8_epi16(_mm512_castsi512_si256(low)), cyrillic));
    g.second_half = _mm512_mask_mov_epi16(
        load(q + 32), static_cast<__mmask32>(mapped >> 32),
        _mm512_or_si512(_mm512_cvtepu8_epi16(_mm512_extracti64x4_epi64(low, 1)), cyrillic));

    const Mask marks = within8<0x80, 0x63>(k, c0) | lefts | rights;
    const Mask ties = eq<0xE1>(k, c0);
    const Mask halves = pair & left1 & eq<kRightHalfCode>(k, c3);
    const Mask hs = eq<u'h'>(k, l0);
    const Mask one = digraph | pair | marked, two = pair | shch, three = shch | halves;
    g.keep = ~((one << 1) | (two << 2) | (three << 3) | carry.deleted);
    // What only the table loop reads right, as in the AVX2 loop.
    g.flags =
        eq<0xFF>(k, c0) | (marks & ((marks << 1) | carry.mark)) | (((ties << 2) | carry.tie) & (hs | marks));
    // The halves and the precomposed letters, here or carried from the group before.
    if ((lefts | rights | directs | carry.left | carry.direct) != 0) [[unlikely]]
        g.flags |= (((lefts << 2) | carry.left) & (hs | (marks & ~rights))) | (rights & g.keep) |
                   (((directs << 1) | carry.direct) & marks) |
                   ((((ties | lefts) << 1) | ((carry.tie | carry.left) >> 1)) & directs);
    g.boundaries = ~letter0 & ascii0;
    g.signs = signs_to_settle<Mask>(sign0, letter0 & ~upper0 & mapped, g.keep);
    g.shch = shch;
    g.seen = pair | marked | directs;
    if (want_untied) {
        const __m512i l1 = _mm512_or_si512(c1, x20);
        g.untied = (t0 & eq<u's'>(k, l1)) | (i0 & (eq<u'a'>(k, l1) | eq<u'u'>(k, l1)));
    }
    g.carry = {(one >> 63) | (two >> 62) | (three >> 61), static_cast<std::uint32_t>(marks >> 63),
               static_cast<std::uint32_t>(ties >> 62), static_cast<std::uint32_t>(lefts >> 62),
               static_cast<std::uint32_t>(directs >> 63)};
    return g;
}

// The units kept, squeezed together; returns the end of what it wrote.
TORMEL_AVX512 char16_t* emit(char16_t* o, const Group& g) {
    const auto first = static_cast<__mmask32>(g.keep), second = static_cast<__mmask32>(g.keep >> 32);
    _mm512_storeu_si512(o, _mm512_maskz_compress_epi16(first, g.first_half));
    o += std::popcount(first);
    _mm512_storeu_si512(o, _mm512_maskz_compress_epi16(second, g.second_half));
    return o + std::popcount(second);
}

[[gnu::target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,popcnt,bmi")]] bool block_avx512(Reader& r, Scratch& s,
                                                                                        const char16_t* p,
                                                                                        std::size_t n,
                                                                                        RunPoint& at) {
    const Tables tables = {table(kLetters), table(kJoined), table(kDirectLetters)};
    const __m512i low_bytes = table(kLowBytes);
    Splats k = reinterpret_cast<Splats>(kSplats.rows.data());
    asm("" : "+r"(k));
    std::uint8_t* const codes = s.codes.data();
    code_group(k, p, codes, 0, low_bytes);
    code_group(k, p, codes, kLanes, low_bytes);
    for (std::size_t i = 0; i < n; i += kLanes) {
        const char16_t* const q = p + i;
        code_group(k, p, codes, i + 2 * kLanes, low_bytes);
        const Group g = classify(k, tables, codes + i, q, at.carry, !r.out_.first_untied_pair);
        const Mask upto = counting_units<Mask>(g, q, at);
        if (upto == 0) return true;
        const std::size_t base = r.written();
        if (counted<Mask>(r, s, g, q, base, emit(r.o_, g), upto, at)) return true;
    }
    return false;
}

}  // namespace

WideLoop wide_avx512() {
    static const bool here =
        processor_has(kAvx512F | kAvx512Bw | kAvx512Vbmi | kAvx512Vbmi2 | kPopcnt | kBmi1);
    return here ? &run_wide<kLanes, &block_avx512> : nullptr;
}

#else

WideLoop wide_avx512() {
    return nullptr;
}

#endif

}  // namespace tormel::detail::reading
