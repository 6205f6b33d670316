// The wide loop of the reverse on the base instruction set of x86-64, SSE2: sixteen units at a
// time on one byte a unit (code_units, code_group), what each unit is read as from its
// neighbours in registers (classify), then a pass that looks each unit's letter up, eight
// into a register, and squeezes out the dropped ones there (emit). Without a byte shuffle to
// look letters up in registers, classify makes one key a unit for a table of the units
// written; no unit waits for the one before but through the output's one addition for each
// eight. Other processors and builds run the table loop alone at this level.
#include "transliteration/reverse_wide.hpp"

#if defined(__SSE2__) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TORMEL_WIDE128_REVERSE 1
#include <emmintrin.h>
#endif

#include "transliteration/kernels.hpp"

namespace tormel::detail::reading {

#if TORMEL_WIDE128_REVERSE

namespace {

// The keys classify gives each unit, into kWritten, each a sum of what the unit's reading
// takes: the code itself where it is read alone (A..Z a..z, ʹ ʺ and the precomposed letters),
// 0x40 less where it heads a digraph, 0x40 more where it heads shch, the code plus the second
// letter's (small) for a tied pair and the code less the mark's for a marked letter, each with
// an offset that keeps the kinds apart; 0 for a unit written as it is. The capital of each
// letter takes its own code, and no key needs a compare of its own.
constexpr std::uint8_t kDigraphShift = 0xC0, kLongShift = 0x80, kPairOffset = 0x11, kMarkedOffset = 0xC0;

constexpr std::size_t digraph_key(char16_t head) {
    return (head + kDigraphShift) & 0xFF;
}
constexpr std::size_t long_key(char16_t first) {
    return (first + kDigraphShift + kLongShift) & 0xFF;
}
constexpr std::size_t tied_key(char16_t first, char16_t second) {
    return (first + lower(second) + kPairOffset) & 0xFF;
}
constexpr std::uint8_t mark_code(char16_t mark) {
    return static_cast<std::uint8_t>(0x80 + (mark - 0x0300));
}
constexpr std::size_t marked_key(char16_t base, char16_t mark) {
    return (base - mark_code(mark) + kMarkedOffset) & 0xFF;
}

// The top bit of an entry marks a letter read from a small Latin letter (the sign pass leaves
// a sign next to one as it is); emit takes it off before the unit is stored.
constexpr char16_t kFromSmall = 0x8000;

struct alignas(64) WrittenTable {
    std::array<char16_t, 256> units{};
    bool collides = false;

    constexpr void set(std::size_t key, char16_t unit, bool from_small = false) {
        collides = collides || units[key] != 0 || (unit & kFromSmall) != 0;
        units[key] = static_cast<char16_t>(unit | (from_small ? kFromSmall : 0));
    }
};

// The capitals of the letters read alone, of the digraphs and of shch are 0x20 below the small
// ones, as the other wide loops take them. The letters without a reading of their own (c h j q
// w x) are written as they are, from the table like every other letter.
constexpr WrittenTable make_written(const ReverseRules& r) {
    WrittenTable t{};
    for (char16_t c = u'a'; c <= u'z'; ++c) {
        if (r.alone[c]) {
            t.set(c, r.alone[c], true);
            t.set(upper(c), static_cast<char16_t>(r.alone[c] - 0x20));
        } else {
            t.set(c, c);
            t.set(upper(c), upper(c));
        }
        if (r.digraph[c]) {
            t.set(digraph_key(c), r.digraph[c], true);
            t.set(digraph_key(upper(c)), static_cast<char16_t>(r.digraph[c] - 0x20));
        }
    }
    t.set(long_key(r.long_first), r.long_letter, true);
    t.set(long_key(upper(r.long_first)), static_cast<char16_t>(r.long_letter - 0x20));
    for (std::size_t i = 0; i < r.tied.size(); ++i)
        t.set(tied_key(r.tied[i].first, r.tied[i].second), r.tied[i].letter, !is_upper(r.tied[i].first));
    for (std::size_t i = 0; i < r.marked.size(); ++i)
        t.set(marked_key(r.marked[i].base, r.marked[i].mark), r.marked[i].letter,
              !is_upper(r.marked[i].base));
    t.set(0xF2, r.sign_letter(0x02B9));
    t.set(0xF3, r.sign_letter(0x02BA));
    for (std::size_t i = 0; i < kPrecomposedCount; ++i)
        t.set(kDirectCode + i, r.marked_letter(kDirect[i].base, kDirect[i].mark));
    return t;
}

inline constexpr WrittenTable kWritten = make_written(kWideRules);
static_assert(!kWritten.collides && kWritten.units[0] == 0, "each key of the SSE2 loop names one unit");
// A group is four parts of sixteen units, one register each: the run's bookkeeping then
// comes once for sixty-four units.
constexpr std::size_t kPart = 16, kLanes = 64;
using Mask = std::uint64_t;

#define TORMEL_SSE2 __attribute__((always_inline)) inline

TORMEL_SSE2 __m128i v8(std::uint8_t c) {
    return _mm_set1_epi8(static_cast<char>(c));
}
TORMEL_SSE2 __m128i either(__m128i a, __m128i b) {
    return _mm_or_si128(a, b);
}
TORMEL_SSE2 __m128i both(__m128i a, __m128i b) {
    return _mm_and_si128(a, b);
}
TORMEL_SSE2 __m128i eq8(__m128i a, std::uint8_t c) {
    return _mm_cmpeq_epi8(a, v8(c));
}
// Lo <= a < Lo + N, unsigned bytes.
template <std::uint8_t Lo, std::uint8_t N>
TORMEL_SSE2 __m128i within8(__m128i a) {
    return _mm_cmpeq_epi8(_mm_subs_epu8(_mm_sub_epi8(a, v8(Lo)), v8(N - 1)), _mm_setzero_si128());
}
TORMEL_SSE2 std::uint32_t bits(__m128i m) {
    return static_cast<std::uint32_t>(_mm_movemask_epi8(m));
}
TORMEL_SSE2 __m128i load(const char16_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
TORMEL_SSE2 __m128i load(const std::uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// The codes of the sixteen units from p + at, stored at codes + at: the AVX2 loop's codes,
// made from each unit's high and low byte side by side. rare[at / 16] says whether any of them
// is one classify reads apart (the precomposed letters, the halves, the units it does not take),
// so that the many parts without any skip that reading.
TORMEL_SSE2 void code_group(const char16_t* p, std::uint8_t* codes, std::uint8_t* rare, std::size_t at) {
    const __m128i a = load(p + at), b = load(p + at + 8);
    // Packed with saturation (the units taken as signed), U+0001..U+007F are their own bytes,
    // 1..0x7F, and no other unit packs to one of those: U+0000 and U+8000 and above pack to 0,
    // so the rare NUL goes to the table loop. 0x280 below them, the marks U+0300..U+0362 come
    // to 0x80..0xE2 and ʹ ʺ to 0x39 and 0x3A, which nothing else packs to.
    const __m128i own = _mm_packus_epi16(a, b);
    const __m128i x280 = _mm_set1_epi16(0x280);
    const __m128i low = _mm_packus_epi16(_mm_sub_epi16(a, x280), _mm_sub_epi16(b, x280));
    const __m128i ascii = _mm_cmpgt_epi8(own, _mm_setzero_si128());
    const __m128i mark = _mm_cmpgt_epi8(v8(0xE3), low);  // 0x80..0xE2, signed below 0xE3
    const __m128i sign = eq8(either(_mm_add_epi8(low, v8(1)), v8(1)), 0x3B);
    __m128i taken = either(ascii, either(mark, sign));
    // low is 0 for ASCII, and a mark's code as it is: only the signs move. The units not taken
    // get their codes below.
    __m128i group = either(both(ascii, own), _mm_add_epi8(low, both(sign, v8(0xF2 - 0x39))));
    // Read as a space: U+02B0..U+02FF but the signs, U+00A0..U+00BF, U+2000..U+206F but the
    // primes U+2032 and U+2033. LC text has few of them, and most of its groups none.
    std::uint8_t odd = 0;
    if (bits(taken) != 0xFFFF) [[unlikely]] {
        const __m128i low_byte = _mm_set1_epi16(0xFF);
        const __m128i hi = _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8));
        const __m128i lo = _mm_packus_epi16(both(a, low_byte), both(b, low_byte));
        const __m128i latin1 = eq8(hi, 0x00), spacing = eq8(hi, 0x02);
        const __m128i other = either(
            either(_mm_andnot_si128(sign, both(spacing, _mm_cmpeq_epi8(_mm_max_epu8(lo, v8(0xB0)), lo))),
                   both(latin1, within8<0xA0, 0x20>(lo))),
            _mm_andnot_si128(within8<0x32, 2>(lo), both(eq8(hi, 0x20), within8<0x00, 0x70>(lo))));
        group = either(both(group, taken), both(other, v8(0x20)));
        taken = either(taken, other);
        group = either(group, _mm_andnot_si128(taken, v8(0xFF)));
        odd = bits(taken) != 0xFFFF;
    }
    _mm_store_si128(reinterpret_cast<__m128i*>(codes + at), group);
    rare[at / kPart] = odd;
    if (odd) [[unlikely]]
        code_directs(p, codes, at, bits(_mm_andnot_si128(taken, v8(0xFF))));
}

// One group as read: each unit's key into kWritten, 0 for a unit written as it is.
struct Group : GroupBits<Mask> {
    alignas(16) std::array<std::uint8_t, kLanes> keys;
    Mask found_signs = 0;
    Mask small = 0;  // by emit: letters read from small ones

    TORMEL_SSE2 void settle_signs() { signs = signs_to_settle<Mask>(found_signs, small, keep); }
};

// What classify finds in a group's parts, a bit a unit: the readings by their kind, from which
// the run's counts of units taken along come.
struct Readings {
    enum Kind { kDigraphs, kPairs, kMarked, kShch, kMarks, kTies, kHs, kBoundaries, kSigns, kKinds };
    std::array<Mask, kKinds> masks{};
    Mask halves = 0, lefts = 0, rights = 0, directs = 0, unread = 0;

    template <std::size_t Part>
    TORMEL_SSE2 void note(Kind kind, __m128i m) {
        masks[kind] |= static_cast<Mask>(bits(m)) << (Part * kPart);
    }
    [[nodiscard]] TORMEL_SSE2 Mask all(Kind kind) const { return masks[kind]; }
};

// The readings of part `Part` of a group from the codes of each unit and the three after it
// (codes points at the group's first, rare at its parts' flags): the AVX2 loop's classify,
// with keys for the letters instead of the letters.
template <std::size_t Part>
TORMEL_SSE2 void classify(Group& g, Readings& f, const std::uint8_t* codes, const std::uint8_t* rare,
                          bool want_untied) {
    constexpr std::size_t at = Part * kPart;
    const auto found = [](__m128i m) { return static_cast<Mask>(bits(m)) << at; };
    const __m128i c0 = _mm_load_si128(reinterpret_cast<const __m128i*>(codes + at));
    const __m128i c1 = load(codes + at + 1), c2 = load(codes + at + 2), c3 = load(codes + at + 3);
    const __m128i x20 = v8(0x20);
    const __m128i l0 = either(c0, x20), l2 = either(c2, x20);
    const __m128i letter0 = within8<u'a', 26>(l0), small0 = _mm_cmpeq_epi8(l0, c0);
    const __m128i upper0 = _mm_andnot_si128(small0, letter0);
    const __m128i s0 = eq8(l0, u's'), t0 = eq8(l0, u't'), i0 = eq8(l0, u'i'), e0 = eq8(l0, u'e');
    const __m128i head0 = either(either(eq8(l0, u'z'), eq8(l0, u'k')), either(eq8(l0, u'c'), s0));
    const __m128i h1 = eq8(c1, u'h');
    const __m128i digraph = both(head0, either(h1, both(eq8(c1, u'H'), upper0)));
    // shch, Shch, SHCH: after the h of sh, c and h in the case of that h.
    const __m128i shch = both(both(s0, digraph), both(_mm_cmpeq_epi8(c3, c1),
                                                      _mm_cmpeq_epi8(_mm_add_epi8(c2, v8(u'h' - u'c')), c1)));
    // A left half after the unit joins a pair as the tie does; halves are rare units, so only
    // the parts whose next units hold any look for them (c1 reaches into the part after).
    const bool near_rare = (rare[Part] | rare[Part + 1]) != 0;
    __m128i tie1 = eq8(c1, 0xE1);
    if (near_rare) [[unlikely]]
        tie1 = either(tie1, eq8(c1, kLeftHalfCode));
    const __m128i pair =
        both(tie1, either(both(t0, eq8(l2, u's')),
                          both(i0, either(either(eq8(l2, u'a'), eq8(l2, u'u')), eq8(l2, u'e')))));
    const __m128i m307 = eq8(c1, 0x87);
    const __m128i marked =
        either(either(both(e0, either(eq8(c1, 0x88), m307)), both(i0, either(eq8(c1, 0x86), eq8(c1, 0x84)))),
               both(either(eq8(l0, u'f'), eq8(l0, u'y')), m307));
    const __m128i sign0 = eq8(either(c0, v8(1)), 0xF3);
    // Every letter and sign is written from the table, the rest as it is.
    const __m128i h0 = eq8(l0, u'h');
    const __m128i mapped = either(letter0, sign0);

    // The readings are exclusive (each asks for a different unit after its first), so each
    // adds what it takes to the code.
    __m128i key = both(c0, mapped);
    key = _mm_add_epi8(key, _mm_add_epi8(both(digraph, v8(kDigraphShift)), both(shch, v8(kLongShift))));
    key = _mm_add_epi8(key, both(pair, _mm_add_epi8(l2, v8(kPairOffset))));
    key = _mm_add_epi8(key, both(marked, _mm_sub_epi8(v8(kMarkedOffset), c1)));

    // The precomposed letters, the halves and the units only the table loop reads, rare in LC
    // text, only in the parts that have any.
    if (rare[Part]) [[unlikely]] {
        const __m128i lefts = eq8(c0, kLeftHalfCode), rights = eq8(c0, kRightHalfCode);
        const __m128i direct0 = within8<kDirectCode, kPrecomposedCount>(c0);
        f.lefts |= found(lefts);
        f.rights |= found(rights);
        f.directs |= found(direct0);
        f.unread |= found(eq8(c0, 0xFF));
        key = either(key, both(direct0, c0));
    }
    _mm_store_si128(reinterpret_cast<__m128i*>(g.keys.data() + at), key);

    f.template note<Part>(Readings::kDigraphs, digraph);
    f.template note<Part>(Readings::kPairs, pair);
    f.template note<Part>(Readings::kMarked, marked);
    f.template note<Part>(Readings::kShch, shch);
    if (near_rare) [[unlikely]]
        f.halves |= found(both(both(pair, eq8(c1, kLeftHalfCode)), eq8(c3, kRightHalfCode)));
    f.template note<Part>(Readings::kMarks, _mm_cmpgt_epi8(v8(0xE3), c0));  // 0x80..0xE2, signed below 0xE3
    f.template note<Part>(Readings::kTies, eq8(c0, 0xE1));
    f.template note<Part>(Readings::kHs, h0);
    f.template note<Part>(Readings::kBoundaries, _mm_andnot_si128(letter0, _mm_cmpgt_epi8(c0, v8(0xFF))));
    f.template note<Part>(Readings::kSigns, sign0);
    if (want_untied) {
        const __m128i l1 = either(c1, x20);
        g.untied |= found(either(both(t0, eq8(l1, u's')), both(i0, either(eq8(l1, u'a'), eq8(l1, u'u')))));
    }
}

TORMEL_SSE2 void classify(Group& g, const std::uint8_t* codes, const std::uint8_t* rare, const Carry& carry,
                          bool want_untied) {
    Readings r;
    g.untied = 0;
    classify<0>(g, r, codes, rare, want_untied);
    classify<1>(g, r, codes, rare, want_untied);
    classify<2>(g, r, codes, rare, want_untied);
    classify<3>(g, r, codes, rare, want_untied);
    Found<Mask> f;
    const Mask pairs = r.all(Readings::kPairs), marked = r.all(Readings::kMarked),
               shch = r.all(Readings::kShch);
    f.one = r.all(Readings::kDigraphs) | pairs | marked;
    f.two = pairs | shch;
    f.three = shch | r.halves;
    f.shch = shch;
    f.seen = pairs | marked;
    f.marks = r.all(Readings::kMarks) | r.lefts | r.rights;
    f.ties = r.all(Readings::kTies);
    f.lefts = r.lefts;
    f.rights = r.rights;
    f.directs = r.directs;
    f.hs = r.all(Readings::kHs);
    f.unread = r.unread;
    f.boundaries = r.all(Readings::kBoundaries);
    f.signs = r.all(Readings::kSigns);
    // The letters written small are known once emit has looked them up: the signs to settle
    // come after it (settle_signs), and settle leaves every sign to the pass meanwhile.
    g.found_signs = f.signs;
    settle<Mask, kLanes>(g, f, carry);
}

// For each set of kept units among eight, the masks of the three steps that squeeze them
// together in a register: at step s a kept unit with an odd count of dropped units before it,
// counted in steps of 2^s, moves 2^s places down. Counted from the lowest step, no two kept
// units ever meet, so each step is one shift and one blend, whatever the units dropped.
struct alignas(64) SqueezeTable {
    // A fourth row, unused, makes each set's rows 64 bytes: its place is then one shift away.
    std::array<std::array<std::array<std::uint16_t, 8>, 4>, 256> steps{};
    std::array<std::uint8_t, 256> count{};
    std::array<bool, 256> far{};  // a kept unit moves four places or more: few sets of eight have one
};

inline constexpr SqueezeTable kSqueeze = [] {
    SqueezeTable t{};
    for (std::size_t m = 0; m < 256; ++m) {
        std::size_t dropped = 0;
        for (std::size_t lane = 0; lane < 8; ++lane) {
            if (!((m >> lane) & 1)) {
                ++dropped;
                continue;
            }
            for (std::size_t step = 0; step < 3; ++step) {
                const std::size_t by = std::size_t{1} << step;
                if (dropped & by) t.steps[m][step][lane - (dropped & (2 * by - 1))] = 0xFFFF;
            }
            t.far[m] = t.far[m] || dropped >= 4;
        }
        t.count[m] = static_cast<std::uint8_t>(8 - dropped);
    }
    return t;
}();

template <int Step>
TORMEL_SSE2 __m128i squeeze_step(__m128i v, const std::array<std::uint16_t, 8>& mask) {
    const __m128i moved = _mm_srli_si128(v, 2 << Step);
    return _mm_xor_si128(
        v, both(_mm_xor_si128(moved, v), _mm_load_si128(reinterpret_cast<const __m128i*>(mask.data()))));
}

// Each unit's letter of eight in one register, the unit itself where the table has none (key
// 0: every key of a reading names a unit); which of them are read from small letters goes to
// g.small.
TORMEL_SSE2 __m128i written_eight(const std::uint8_t* keys, std::uint32_t& small, const char16_t* q) {
    __m128i v = _mm_cvtsi32_si128(kWritten.units[keys[0]]);
    v = _mm_insert_epi16(v, kWritten.units[keys[1]], 1);
    v = _mm_insert_epi16(v, kWritten.units[keys[2]], 2);
    v = _mm_insert_epi16(v, kWritten.units[keys[3]], 3);
    v = _mm_insert_epi16(v, kWritten.units[keys[4]], 4);
    v = _mm_insert_epi16(v, kWritten.units[keys[5]], 5);
    v = _mm_insert_epi16(v, kWritten.units[keys[6]], 6);
    v = _mm_insert_epi16(v, kWritten.units[keys[7]], 7);
    small = bits(_mm_packs_epi16(v, v)) & 0xFF;  // the top bits, kFromSmall
    v = _mm_and_si128(v, _mm_set1_epi16(static_cast<short>(~kFromSmall & 0xFFFF)));
    return either(v, both(_mm_cmpeq_epi16(v, _mm_setzero_si128()), load(q)));
}

// The units kept, squeezed together eight at a time and stored whole; the output moves on by
// the units kept. Returns the end of what it wrote.
TORMEL_SSE2 char16_t* emit(char16_t* o, Group& g, const char16_t* q) {
    Mask keep = g.keep;
    g.small = 0;
    for (std::size_t eight = 0; eight < kLanes; eight += 8, keep >>= 8) {
        const auto kept = static_cast<std::size_t>(keep & 0xFF);
        const auto& steps = kSqueeze.steps[kept];
        std::uint32_t small = 0;
        __m128i v = written_eight(g.keys.data() + eight, small, q + eight);
        g.small |= static_cast<Mask>(small) << eight;
        v = squeeze_step<0>(v, steps[0]);
        v = squeeze_step<1>(v, steps[1]);
        if (kSqueeze.far[kept]) [[unlikely]]
            v = squeeze_step<2>(v, steps[2]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
        o += kSqueeze.count[kept];
    }
    return o;
}

bool block_sse2(Reader& r, Scratch& s, const char16_t* p, std::size_t n, RunPoint& at) {
    std::uint8_t* const codes = s.codes.data();
    std::array<std::uint8_t, (kWideBlock + 2 * kMostLanes) / kPart> rare;
    for (std::size_t i = 0; i < 2 * kLanes; i += kPart) code_group(p, codes, rare.data(), i);
    Group g;
    for (std::size_t i = 0; i < n; i += kLanes) {
        const char16_t* const q = p + i;
        for (std::size_t part = 0; part < kLanes; part += kPart)
            code_group(p, codes, rare.data(), i + 2 * kLanes + part);
        classify(g, codes + i, rare.data() + i / kPart, at.carry, !r.out_.first_untied_pair);
        const Mask upto = counting_units<Mask>(g, q, at);
        if (upto == 0) return true;
        const std::size_t base = r.written();
        char16_t* const end = emit(r.o_, g, q);
        g.settle_signs();
        if (counted<Mask, false>(r, s, g, q, base, end, upto, at)) return true;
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
