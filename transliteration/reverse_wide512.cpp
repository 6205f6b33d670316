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

// The low bytes, and the high bytes, of the 32 units of each of two registers, in order.
template <std::size_t High>
inline constexpr Lookup kUnitBytes = [] {
    Lookup t{};
    for (std::size_t i = 0; i < 64; ++i) t.bytes[i] = static_cast<std::uint8_t>(2 * i + High);
    return t;
}();

#define TORMEL_AVX512 \
    __attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,popcnt,bmi"), always_inline)) inline

template <class Bytes>
TORMEL_AVX512 __m512i table(const Bytes& t) {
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
                                                                 0xFF,
                                                                 0x03,
                                                                 0xB9,
                                                                 0x39,
                                                                 0xB0,
                                                                 0xA0,
                                                                 0x32,
                                                                 0x70,
                                                                 kHeadBit});
inline constexpr auto kUnitValues = std::to_array<char16_t>({0x0400});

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
TORMEL_AVX512 __m512i load(const char16_t* p) {
    return _mm512_loadu_si512(p);
}

struct Tables {
    __m512i letters, joined, direct, low_bytes, high_bytes, firsts, marks, seconds;
};

// The byte code of each of the sixty-four units from p + at, stored at codes + at: the AVX2
// loop's code_units, on the units' low and high bytes apart, so that every compare takes
// sixty-four units at once.
TORMEL_AVX512 void code_group(Splats k, const char16_t* p, std::uint8_t* codes, std::size_t at,
                              const Tables& t) {
    const __m512i a = load(p + at), b = load(p + at + 32);
    const __m512i lo = _mm512_permutex2var_epi8(a, t.low_bytes, b);
    const __m512i hi = _mm512_permutex2var_epi8(a, t.high_bytes, b);
    const Mask h00 = _mm512_testn_epi8_mask(hi, hi), h02 = eq<0x02>(k, hi), h20 = eq<0x20>(k, hi);
    // ʹ U+02B9 and ʺ U+02BA; the other modifier letters, Latin-1 and general punctuation but
    // the primes U+2032/U+2033 are read as a space.
    const Mask sign = h02 & within8<0xB9, 2>(k, lo);
    const Mask other = _mm512_mask_cmpge_epu8_mask(h02 & ~sign, lo, b8<0xB0>(k)) |
                       (h00 & within8<0xA0, 0x20>(k, lo)) |
                       _mm512_mask_cmplt_epu8_mask((h20 & ~within8<0x32, 2>(k, lo)), lo, b8<0x70>(k));
    const Mask mark = _mm512_mask_cmplt_epu8_mask(eq<0x03>(k, hi), lo, b8<0x63>(k));
    const Mask ascii = h00 & ~_mm512_movepi8_mask(lo);
    __m512i code = _mm512_mask_blend_epi8(other, b8<0xFF>(k), b8<0x20>(k));
    code = _mm512_mask_add_epi8(code, sign, lo, b8<0x39>(k));
    code = _mm512_mask_add_epi8(code, mark, lo, b8<0x80>(k));
    code = _mm512_mask_mov_epi8(code, ascii, lo);
    _mm512_store_si512(codes + at, code);
    code_directs(p, codes, at, eq<0xFF>(k, code));
}

// One group of sixty-four units as read: the output of each unit before the dropped ones are
// squeezed out, and one bit a unit for each thing the run records.
struct Group : GroupBits<Mask> {
    __m512i first_half, second_half;  // units 0..31 and 32..63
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
    // The letter's bits (kLetterBits), those of the mark after it and of the letter two after.
    const __m512i firsts = _mm512_maskz_permutexvar_epi8(letter0, l0, t.firsts);
    const __m512i marks1 =
        _mm512_maskz_permutex2var_epi8(_mm512_movepi8_mask(c1), t.marks, c1, _mm512_setzero_si512());
    const __m512i seconds2 = _mm512_maskz_permutexvar_epi8(within8<u'a', 26>(k, l2), l2, t.seconds);
    const Mask s0 = eq<u's'>(k, l0);
    const Mask head0 = _mm512_test_epi8_mask(firsts, b8<kHeadBit>(k));
    const Mask h1 = eq<u'h'>(k, c1), H1 = eq<u'H'>(k, c1);
    const Mask digraph = head0 & (h1 | (H1 & upper0));
    const Mask shch =
        s0 & ((h1 & eq<u'c'>(k, c2) & eq<u'h'>(k, c3)) | (upper0 & H1 & eq<u'C'>(k, c2) & eq<u'H'>(k, c3)));
    const Mask left1 = eq<kLeftHalfCode>(k, c1);
    // t͡s i͡a i͡u i͡e, the tie or a left half after the first letter; ë ė ĭ ī ḟ ẏ.
    const Mask pair = _mm512_mask_test_epi8_mask(eq<0xE1>(k, c1) | left1, firsts, seconds2);
    const Mask marked = _mm512_test_epi8_mask(firsts, marks1);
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
        const Mask t0 = eq<u't'>(k, l0), i0 = eq<u'i'>(k, l0);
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
    const Tables tables = {table(kLetters),          table(kJoined),
                           table(kDirectLetters),    table(kUnitBytes<0>),
                           table(kUnitBytes<1>),     table(kLetterBits.firsts),
                           table(kLetterBits.marks), table(kLetterBits.seconds)};
    Splats k = reinterpret_cast<Splats>(kSplats.rows.data());
    asm("" : "+r"(k));
    std::uint8_t* const codes = s.codes.data();
    BlockState<Mask> state(r, s, at);
    code_group(k, p, codes, 0, tables);
    code_group(k, p, codes, kLanes, tables);
    for (std::size_t i = 0; i < n; i += kLanes) {
        const char16_t* const q = p + i;
        code_group(k, p, codes, i + 2 * kLanes, tables);
        const Group g = classify(k, tables, codes + i, q, state.point.carry, state.want_untied());
        const Mask upto = counting_units<Mask>(g, q, state.point);
        if (upto == 0 || state.counted(g, q, emit(state.o, g), upto)) {
            state.done();
            return true;
        }
    }
    state.done();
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
