// The wide loop of the reverse on the base instruction set of x86-64, SSE2: sixteen units at a
// time on one byte a unit (code_units, code_group), what each unit is read as from its
// neighbours in registers (classify), then a short pass in ordinary registers that writes each
// unit's letter and moves on by its keep bit (emit). Without a byte shuffle to look letters up
// in registers, classify makes one key a unit for a table of the units written; no unit waits
// for the one before but through that one addition. Other processors and builds run the table
// loop alone at this level.
#include "transliteration/reverse_wide.hpp"

#if defined(__SSE2__) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TORMEL_WIDE128_REVERSE 1
#include <emmintrin.h>
#endif

#include "transliteration/kernels.hpp"

namespace tormel::detail::reading {

#if TORMEL_WIDE128_REVERSE

namespace {

// The keys classify gives each unit, into kWritten: the letter's code itself where it is read
// alone (A..Z a..z), or for ʹ ʺ and the precomposed letters; its low six bits where it heads a
// digraph; kLongKey and the next for a small and a capital shch; a tied pair by its second
// letter and a marked letter by its mark, each with 0x10 for a capital; 0 for a unit written
// as it is.
constexpr std::uint8_t kDigraphKeyBits = 0x3F;
constexpr std::uint8_t kPairKey = 0x80, kMarkedKey = 0xA0, kLongKey = 0xC0, kCapitalKey = 0x10;

struct alignas(64) WrittenTable {
    std::array<char16_t, 256> units{};
    bool collides = false;

    constexpr void set(std::size_t key, char16_t unit) {
        collides = collides || units[key] != 0;
        units[key] = unit;
    }
};

// The capitals of the letters read alone, of the digraphs and of shch are 0x20 below the small
// ones, as the other wide loops take them.
constexpr WrittenTable make_written(const ReverseRules& r) {
    WrittenTable t{};
    for (char16_t c = u'a'; c <= u'z'; ++c) {
        if (r.alone[c]) {
            t.set(c, r.alone[c]);
            t.set(upper(c), static_cast<char16_t>(r.alone[c] - 0x20));
        }
        if (r.digraph[c]) {
            t.set(c & kDigraphKeyBits, r.digraph[c]);
            t.set(upper(c) & kDigraphKeyBits, static_cast<char16_t>(r.digraph[c] - 0x20));
        }
    }
    t.set(kLongKey, r.long_letter);
    t.set(kLongKey + 1, static_cast<char16_t>(r.long_letter - 0x20));
    for (std::size_t i = 0; i < r.tied.size(); ++i)
        t.set(kPairKey + pair_key(r.tied[i].second) + (is_upper(r.tied[i].first) ? kCapitalKey : 0),
              r.tied[i].letter);
    for (std::size_t i = 0; i < r.marked.size(); ++i)
        t.set(kMarkedKey + marked_key(r.marked[i].base, r.marked[i].mark) + (is_upper(r.marked[i].base) ? kCapitalKey : 0),
              r.marked[i].letter);
    t.set(0xF2, r.sign_letter(0x02B9));
    t.set(0xF3, r.sign_letter(0x02BA));
    for (std::size_t i = 0; i < kPrecomposedCount; ++i)
        t.set(kDirectCode + i, r.marked_letter(kDirect[i].base, kDirect[i].mark));
    return t;
}

inline constexpr WrittenTable kWritten = make_written(kWideRules);
static_assert(!kWritten.collides && kWritten.units[0] == 0, "each key of the SSE2 loop names one unit");

constexpr std::size_t kLanes = 16;
using Mask = std::uint32_t;  // a bit a unit, sixteen used

#define TORMEL_SSE2 __attribute__((always_inline)) inline

TORMEL_SSE2 __m128i v8(std::uint8_t c) {
    return _mm_set1_epi8(static_cast<char>(c));
}
TORMEL_SSE2 __m128i v16(char16_t c) {
    return _mm_set1_epi16(static_cast<short>(c));
}
TORMEL_SSE2 __m128i either(__m128i a, __m128i b) {
    return _mm_or_si128(a, b);
}
TORMEL_SSE2 __m128i both(__m128i a, __m128i b) {
    return _mm_and_si128(a, b);
}
// a where m is set, b elsewhere.
TORMEL_SSE2 __m128i pick(__m128i m, __m128i a, __m128i b) {
    return _mm_or_si128(_mm_and_si128(m, a), _mm_andnot_si128(m, b));
}
TORMEL_SSE2 __m128i eq8(__m128i a, std::uint8_t c) {
    return _mm_cmpeq_epi8(a, v8(c));
}
// Lo <= a < Lo + N, unsigned, bytes and units.
template <std::uint8_t Lo, std::uint8_t N>
TORMEL_SSE2 __m128i within8(__m128i a) {
    return _mm_cmpeq_epi8(_mm_subs_epu8(_mm_sub_epi8(a, v8(Lo)), v8(N - 1)), _mm_setzero_si128());
}
template <char16_t Lo, char16_t N>
TORMEL_SSE2 __m128i within16(__m128i a) {
    return _mm_cmpeq_epi16(_mm_subs_epu16(_mm_sub_epi16(a, v16(Lo)), v16(N - 1)), _mm_setzero_si128());
}
TORMEL_SSE2 Mask bits(__m128i m) {
    return static_cast<Mask>(_mm_movemask_epi8(m));
}
TORMEL_SSE2 __m128i load(const char16_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
TORMEL_SSE2 __m128i load(const std::uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// The byte code of each of eight units, in sixteen-bit lanes, as the AVX2 loop's code_units
// makes them.
TORMEL_SSE2 __m128i code_units(const char16_t* p) {
    const __m128i u = load(p);
    const __m128i sign = within16<0x02B9, 2>(u);
    const __m128i other =
        either(either(_mm_andnot_si128(sign, within16<0x02B0, 0x50>(u)), within16<0x00A0, 0x20>(u)),
               _mm_andnot_si128(within16<0x2032, 2>(u), within16<0x2000, 0x70>(u)));
    __m128i code = pick(other, v16(0x0020), v16(0x00FF));
    code = pick(sign, _mm_sub_epi16(u, v16(0x01C7)), code);
    code = pick(within16<0x0300, 0x63>(u), _mm_sub_epi16(u, v16(0x0280)), code);
    return pick(_mm_cmpeq_epi16(both(u, v16(0xFF80)), _mm_setzero_si128()), u, code);
}

// The codes of the sixteen units from p + at, stored at codes + at.
TORMEL_SSE2 void code_group(const char16_t* p, std::uint8_t* codes, std::size_t at) {
    const __m128i group = _mm_packus_epi16(code_units(p + at), code_units(p + at + 8));
    _mm_store_si128(reinterpret_cast<__m128i*>(codes + at), group);
    code_directs(p, codes, at, bits(eq8(group, 0xFF)));
}

// One group of sixteen units as read: each unit's key into kWritten, and the unit itself where
// it is written as it is (0 where a letter is written instead).
struct Group : GroupBits<Mask> {
    alignas(16) std::array<std::uint8_t, kLanes> keys;
    alignas(16) std::array<char16_t, kLanes> passed;
};

// Each unit's reading from the codes of it and the three after it (codes points at the
// group's first), q the group in the text: the AVX2 loop's classify, with keys for the
// letters instead of the letters.
TORMEL_SSE2 void classify(Group& g, const std::uint8_t* codes, const char16_t* q, const Carry& carry,
                          bool want_untied) {
    const __m128i c0 = _mm_load_si128(reinterpret_cast<const __m128i*>(codes));
    const __m128i c1 = load(codes + 1), c2 = load(codes + 2), c3 = load(codes + 3);
    const __m128i x20 = v8(0x20);
    const __m128i l0 = either(c0, x20), l2 = either(c2, x20);
    const __m128i upper0 = within8<u'A', 26>(c0);
    const __m128i letter0 = within8<u'a', 26>(l0);
    const __m128i s0 = eq8(l0, u's'), t0 = eq8(l0, u't'), i0 = eq8(l0, u'i'), e0 = eq8(l0, u'e');
    const __m128i head0 = either(either(eq8(l0, u'z'), eq8(l0, u'k')), either(eq8(l0, u'c'), s0));
    const __m128i h1 = eq8(c1, u'h'), H1 = eq8(c1, u'H');
    const __m128i digraph = both(head0, either(h1, both(H1, upper0)));
    const __m128i shch = both(s0, either(both(h1, both(eq8(c2, u'c'), eq8(c3, u'h'))),
                                         both(both(upper0, H1), both(eq8(c2, u'C'), eq8(c3, u'H')))));
    const __m128i left1 = eq8(c1, kLeftHalfCode);
    const __m128i pair = both(either(eq8(c1, 0xE1), left1),
                              either(both(t0, eq8(l2, u's')),
                                     both(i0, either(either(eq8(l2, u'a'), eq8(l2, u'u')), eq8(l2, u'e')))));
    const __m128i m307 = eq8(c1, 0x87);
    const __m128i marked = either(either(both(e0, either(eq8(c1, 0x88), m307)),
                                         both(i0, either(eq8(c1, 0x86), eq8(c1, 0x84)))),
                                  both(either(eq8(l0, u'f'), eq8(l0, u'y')), m307));
    const __m128i sign0 = within8<0xF2, 2>(c0);
    // c h j q w x alone have no letter; every other letter of the text has one.
    const __m128i none = either(either(either(eq8(l0, u'c'), eq8(l0, u'h')), either(eq8(l0, u'j'), eq8(l0, u'q'))),
                                either(eq8(l0, u'w'), eq8(l0, u'x')));
    __m128i mapped = either(_mm_andnot_si128(_mm_andnot_si128(digraph, none), letter0), sign0);

    const __m128i capital = both(upper0, v8(kCapitalKey));
    const __m128i joined = either(digraph, either(pair, marked));
    __m128i key = _mm_andnot_si128(joined, both(c0, either(letter0, sign0)));
    const __m128i digraph_key =
        pick(shch, either(v8(kLongKey), both(upper0, v8(1))), both(c0, v8(kDigraphKeyBits)));
    const __m128i pair_key = either(either(v8(kPairKey), capital), both(_mm_srli_epi16(l2, 1), v8(0x0F)));
    const __m128i marked_key =
        either(either(v8(kMarkedKey), capital), both(_mm_add_epi8(_mm_add_epi8(l0, l0), c1), v8(0x0F)));
    key = either(key, either(both(digraph, digraph_key), either(both(pair, pair_key), both(marked, marked_key))));

    Found<Mask> f;
    // The precomposed letters and the halves, rare in LC text, only where there are any.
    if (const Mask rare = bits(within8<kDirectCode, kDirect.size()>(c0))) [[unlikely]] {
        f.lefts = bits(eq8(c0, kLeftHalfCode));
        f.rights = bits(eq8(c0, kRightHalfCode));
        f.directs = rare & ~(f.lefts | f.rights);
        const __m128i direct0 = within8<kDirectCode, kPrecomposedCount>(c0);
        key = either(key, both(direct0, c0));
        mapped = either(mapped, direct0);
    }
    _mm_store_si128(reinterpret_cast<__m128i*>(g.keys.data()), key);
    _mm_store_si128(reinterpret_cast<__m128i*>(g.passed.data()),
                    _mm_andnot_si128(_mm_unpacklo_epi8(mapped, mapped), load(q)));
    _mm_store_si128(reinterpret_cast<__m128i*>(g.passed.data() + 8),
                    _mm_andnot_si128(_mm_unpackhi_epi8(mapped, mapped), load(q + 8)));

    f.digraph = bits(digraph);
    f.shch = bits(shch);
    f.pair = bits(pair);
    f.marked = bits(marked);
    f.halves = bits(both(both(pair, left1), eq8(c3, kRightHalfCode)));
    f.marks = bits(within8<0x80, 0x63>(c0)) | f.lefts | f.rights;
    f.ties = bits(eq8(c0, 0xE1));
    f.hs = bits(eq8(l0, u'h'));
    f.unread = bits(eq8(c0, 0xFF));
    f.letters = bits(letter0);
    f.ascii = ~bits(c0) & 0xFFFF;
    f.upper = bits(upper0);
    f.signs = bits(sign0);
    f.mapped = bits(mapped);
    settle<Mask, kLanes>(g, f, carry);
    g.untied = 0;
    if (want_untied) {
        const __m128i l1 = either(c1, x20);
        g.untied = bits(either(both(t0, eq8(l1, u's')), both(i0, either(eq8(l1, u'a'), eq8(l1, u'u')))));
    }
}

// The units kept, squeezed together: each stored where the output stands, which moves on only
// past a kept one. Returns the end of what it wrote.
TORMEL_SSE2 char16_t* emit(char16_t* o, const Group& g) {
    for (std::size_t lane = 0; lane < kLanes; ++lane) {
        *o = static_cast<char16_t>(g.passed[lane] | kWritten.units[g.keys[lane]]);
        o += (g.keep >> lane) & 1;
    }
    return o;
}

bool block_sse2(Reader& r, Scratch& s, const char16_t* p, std::size_t n, RunPoint& at) {
    std::uint8_t* const codes = s.codes.data();
    code_group(p, codes, 0);
    code_group(p, codes, kLanes);
    Group g;
    for (std::size_t i = 0; i < n; i += kLanes) {
        const char16_t* const q = p + i;
        code_group(p, codes, i + 2 * kLanes);
        classify(g, codes + i, q, at.carry, !r.out_.first_untied_pair);
        const Mask upto = counting_units<Mask>(g, q, at);
        if (upto == 0) return true;
        const std::size_t base = r.written();
        if (counted<Mask>(r, s, g, q, base, emit(r.o_, g), upto, at)) return true;
    }
    return false;
}

}  // namespace

WideLoop wide_sse2() {
    return &run_wide<kLanes, &block_sse2>;
}

#else

WideLoop wide_sse2() {
    return nullptr;
}

#endif

}  // namespace tormel::detail::reading
