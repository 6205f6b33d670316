#include "transliteration/language_guess.hpp"

#include <immintrin.h>
#include <unicode/uchar.h>

#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <vector>

#include "transliteration/kernels.hpp"
#include "transliteration/processor.hpp"
#include "transliteration/reverse.hpp"

namespace tormel {
namespace {

constexpr std::size_t kLanguageCount = kLanguages.size();
constexpr std::uint8_t kEvery = (1u << kLanguageCount) - 1;
constexpr char16_t kFirst = 0x0400;  // every key of every table lies in U+0400..U+04FF
constexpr std::size_t kKeys = 0x100;

// Letters a table has for older texts only: in a line without other signs of such a text
// they count against the language. Russian's are its pre-1918 letters; Belarusian's those of
// Old Belarusian and the Tarashkevitsa; Bulgarian's those before the 1945 reform.
struct OlderLetters {
    Language language;
    std::u16string_view letters;
};
constexpr std::array<OlderLetters, 3> kOlderLetters = {{
    {Language::Russian, u"ІіѲѳѴѵѢѣ"},
    {Language::Belarusian, u"ҐґИиЇїЩщЪъѢѣ"},
    {Language::Bulgarian, u"ѢѣѪѫ"},
}};

// Russian's pre-1918 letters that no modern Slavic alphabet keeps, beside the word-final ъ.
constexpr std::u16string_view kPre1918 = u"ѢѣѲѳѴѵ";
// The vowels a ъ stands before in Russian (and Belarusian) spelling; before anything else a
// letter follows it only in Bulgarian, where it is a vowel.
constexpr std::u16string_view kAfterHardSign = u"ЕеЁёЮюЯяѢѣ";

bool in(std::u16string_view set, char16_t c) {
    return set.find(c) != std::u16string_view::npos;
}

bool is_key(char16_t c) {
    return c >= kFirst && c < kFirst + kKeys;
}

bool is_apostrophe(char16_t c) {
    return c == u'\'' || c == u'\u2019' || c == u'\u02BC';
}

// A set of keys of U+0400..U+04FF, a bit each.
using KeySet = std::array<std::uint64_t, kKeys / 64>;

void add(KeySet& set, std::size_t key) {
    set[key / 64] |= std::uint64_t{1} << (key % 64);
}

bool meet(const KeySet& a, const KeySet& b) {
    std::uint64_t both = 0;
    for (std::size_t w = 0; w < a.size(); ++w) both |= a[w] & b[w];
    return both != 0;
}

// Six counters in one word, ten bits each, one for each language by its value: a letter adds
// to the counters of a set of languages in one addition. A line has at most kKeys letters to
// count, well within a lane.
constexpr std::size_t kLaneBits = 10;
static_assert(kKeys < (1u << kLaneBits));

constexpr std::uint64_t spread(unsigned set) {
    std::uint64_t out = 0;
    for (std::size_t l = 0; l < kLanguageCount; ++l)
        if (set >> l & 1u) out |= std::uint64_t{1} << (kLaneBits * l);
    return out;
}

std::uint32_t lane(std::uint64_t lanes, std::size_t language) {
    return static_cast<std::uint32_t>((lanes >> (kLaneBits * language)) & ((1u << kLaneBits) - 1));
}

// What the guess needs to know of every unit of U+0400..U+04FF, worked out once from the tables
// as sets of keys, so that a line's letters are weighed a word of 64 keys at a time.
struct Facts {
    std::array<std::uint8_t, kKeys> allowed{};  // languages_of
    std::array<std::uint8_t, kKeys> older{};    // the languages that have it for older texts only
    KeySet letters{};                           // every key some table has
    KeySet pre1918{};
    // By key: the lanes of the languages that lack it, and of those that have it for older texts.
    std::array<std::uint64_t, kKeys> lacking{}, dated_lanes{};
    KeySet weighed{};  // the letters with a lane to add to: most of Russian's have none
    // By form, then by set of languages: the letters those languages spell differently.
    std::array<std::array<KeySet, kEvery + 1>, kOutputForms.size()> differs{};
};

Facts make_facts() {
    Facts facts;
    for (std::size_t k = 0; k < kKeys; ++k) {
        const auto key = static_cast<char16_t>(kFirst + k);
        const std::uint8_t allowed = facts.allowed[k] = languages_of(key);
        if (allowed == 0) continue;
        add(facts.letters, k);
        for (const OlderLetters& row : kOlderLetters)
            if (in(row.letters, key)) facts.older[k] |= language_bit(row.language);
        if (in(kPre1918, key)) add(facts.pre1918, k);
        facts.lacking[k] = spread(allowed ^ kEvery);
        facts.dated_lanes[k] = spread(facts.older[k]);
        if (facts.lacking[k] != 0 || facts.dated_lanes[k] != 0) add(facts.weighed, k);
        for (std::size_t f = 0; f < kOutputForms.size(); ++f) {
            std::array<std::u16string_view, kLanguageCount> spelt;
            for (const LanguageInfo& info : kLanguages)
                spelt[static_cast<std::size_t>(info.language)] =
                    spelling(*info.table, key, form_for(info.language, kOutputForms[f]));
            for (unsigned set = 1; set <= kEvery; ++set) {
                std::u16string_view first;
                bool any = false, differ = false;
                for (std::size_t l = 0; l < kLanguageCount; ++l) {
                    if (!(set >> l & 1u)) continue;
                    if (!any) first = spelt[l];
                    differ = differ || (any && spelt[l] != first);
                    any = true;
                }
                if (differ) add(facts.differs[f][set], k);
            }
        }
    }
    return facts;
}

const Facts& facts() {
    static const Facts made = make_facts();
    return made;
}

std::size_t form_index(OutputForm form) {
    for (std::size_t f = 0; f < kOutputForms.size(); ++f)
        if (kOutputForms[f] == form) return f;
    return 0;
}

// The first language of a set, in the order of kLanguages; Russian where it is in the set.
Language first_of(std::uint8_t set) {
    return set == 0 ? Language::Russian : static_cast<Language>(std::countr_zero(static_cast<unsigned>(set)));
}

// Which letters a line holds, each once: a bit a key. The guess weighs letters, not their
// number, so one pass of a few instructions a unit finds all it needs; the rest is done once
// a line, over the letters found.
struct Present {
    KeySet bits{};
    bool apostrophe = false;

    void add(std::size_t key) { bits[key / 64] |= std::uint64_t{1} << (key % 64); }
    [[nodiscard]] bool has(char16_t c) const {
        const std::size_t key = c - kFirst;
        return (bits[key / 64] >> (key % 64) & 1u) != 0;
    }
    void remove(char16_t c) {
        const std::size_t key = c - kFirst;
        bits[key / 64] &= ~(std::uint64_t{1} << (key % 64));
    }
};

// Without a branch on what a unit is, and without a chain of updates through one word: each
// unit marks its own byte (every unit outside the range one byte past them), and the bytes are
// packed into bits once a line. For the lines with a letter past U+047F.
KeySet scan_every_key(std::u16string_view line) {
    constexpr std::uint64_t kOutside = kKeys;
    alignas(64) std::array<std::uint8_t, kKeys + 8> seen{};
    // A unit below the range wraps round past it.
    const auto mark = [&](std::uint64_t unit) { seen[std::min(unit - kFirst, kOutside)] = 1; };
    // Four units a load, taken apart in registers: a unit's place in the word does not matter,
    // only that each is marked.
    std::size_t i = 0;
    for (; i + 4 <= line.size(); i += 4) {
        std::uint64_t four;
        std::memcpy(&four, line.data() + i, sizeof four);
        mark(four & 0xFFFF);
        mark(four >> 16 & 0xFFFF);
        mark(four >> 32 & 0xFFFF);
        mark(four >> 48);
    }
    for (; i < line.size(); ++i) mark(line[i]);
    KeySet bits{};
    for (std::size_t w = 0; w < bits.size(); ++w)
        for (std::size_t b = 0; b < 64; b += 8) {
            std::uint64_t eight;
            std::memcpy(&eight, seen.data() + w * 64 + b, sizeof eight);
            // Eight bytes of 0 or 1 into eight bits, the first byte the lowest.
            bits[w] |= ((eight * 0x0102040810204080ull) >> 56) << b;
        }
    return bits;
}

// The keys of U+0400..U+047F a line holds, in two words, whether it holds any key past them,
// and whether it has an apostrophe.
struct Wide {
    std::uint64_t low = 0, high = 0;
    bool beyond = false, apostrophe = false;
};

// Thirty-two units at a time: each unit's key split into its group of sixteen and the bit of
// its place there, the bits gathered in one register for each of the eight groups. Units
// below U+0400 wrap round to keys past every group.
[[gnu::target("avx512f,avx512bw")]] Wide scan_avx512(const char16_t* units, std::size_t n) {
    __m512i groups[8];  // not std::array, which drops the vector type's attributes
    for (__m512i& g : groups) g = _mm512_setzero_si512();
    __mmask32 beyond = 0, apostrophe = 0;
    const __m512i one = _mm512_set1_epi16(1), fifteen = _mm512_set1_epi16(15);
    for (std::size_t i = 0; i < n; i += 32) {
        const __mmask32 valid = n - i >= 32 ? ~__mmask32{0} : (__mmask32{1} << (n - i)) - 1;
        const __m512i u = _mm512_maskz_loadu_epi16(valid, units + i);
        const __m512i key = _mm512_sub_epi16(u, _mm512_set1_epi16(static_cast<short>(kFirst)));
        const __m512i group = _mm512_srli_epi16(key, 4);
        const __m512i bit = _mm512_sllv_epi16(one, _mm512_and_si512(key, fifteen));
        for (int g = 0; g < 8; ++g) {
            const __mmask32 in = _mm512_cmpeq_epi16_mask(group, _mm512_set1_epi16(static_cast<short>(g)));
            groups[g] = _mm512_or_si512(groups[g], _mm512_maskz_mov_epi16(in, bit));
        }
        beyond |=
            _mm512_cmplt_epu16_mask(_mm512_sub_epi16(key, _mm512_set1_epi16(128)), _mm512_set1_epi16(128));
        apostrophe |= _mm512_cmpeq_epi16_mask(u, _mm512_set1_epi16(u'\'')) |
                      _mm512_cmpeq_epi16_mask(u, _mm512_set1_epi16(static_cast<short>(u'\u2019'))) |
                      _mm512_cmpeq_epi16_mask(u, _mm512_set1_epi16(static_cast<short>(u'\u02BC')));
    }
    Wide w;
    for (std::size_t g = 0; g < 8; ++g) {
        // Every lane's bits into the first, by halves: 256, 128, 64 and 32 bits apart.
        __m512i x = groups[g];
        // (The zero-masked forms: GCC's plain ones start from an undefined value it warns about.)
        x = _mm512_or_si512(x, _mm512_maskz_shuffle_i64x2(0xFF, x, x, 0x4E));
        x = _mm512_or_si512(x, _mm512_maskz_shuffle_i64x2(0xFF, x, x, 0xB1));
        x = _mm512_or_si512(x, _mm512_maskz_shuffle_epi32(0xFFFF, x, static_cast<_MM_PERM_ENUM>(0x4E)));
        x = _mm512_or_si512(x, _mm512_maskz_shuffle_epi32(0xFFFF, x, static_cast<_MM_PERM_ENUM>(0xB1)));
        const auto both =
            static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm512_maskz_extracti32x4_epi32(0xF, x, 0)));
        const std::uint64_t sixteen = (both | both >> 16) & 0xFFFF;
        (g < 4 ? w.low : w.high) |= sixteen << (16 * (g % 4));
    }
    w.beyond = beyond != 0;
    w.apostrophe = apostrophe != 0;
    return w;
}

// Sixteen units at a time, each group of eight widened to 32 bits: a key's bit in its group
// of thirty-two keys is one shifted by the key less the group's first, and AVX2 shifts by 32 or
// more (a unit below the group, seen unsigned) to nothing, so no unit is tested for its group.
// The last units of a line are read from a copy padded with U+0000, which marks nothing.
[[gnu::target("avx2")]] Wide scan_avx2(const char16_t* units, std::size_t n) {
    __m256i groups[4];  // not std::array, which drops the vector type's attributes
    for (__m256i& g : groups) g = _mm256_setzero_si256();
    __m256i beyond = _mm256_setzero_si256(), apostrophe = _mm256_setzero_si256();
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i below_beyond = _mm256_set1_epi16(static_cast<short>(kFirst + 128)),
                  beyond_last = _mm256_set1_epi16(127);
    const __m256i quote = _mm256_set1_epi16(u'\''), right = _mm256_set1_epi16(static_cast<short>(u'\u2019')),
                  modifier = _mm256_set1_epi16(static_cast<short>(u'\u02BC'));
    alignas(32) char16_t rest[16] = {};
    for (std::size_t i = 0; i < n; i += 16) {
        const char16_t* at = units + i;
        if (n - i < 16) {
            std::memcpy(rest, at, (n - i) * sizeof(char16_t));
            at = rest;
        }
        const __m256i u = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
        for (const __m128i half : {_mm256_castsi256_si128(u), _mm256_extracti128_si256(u, 1)}) {
            const __m256i wide = _mm256_cvtepu16_epi32(half);
            for (int g = 0; g < 4; ++g) {
                const __m256i shift = _mm256_sub_epi32(wide, _mm256_set1_epi32(kFirst + 32 * g));
                groups[g] = _mm256_or_si256(groups[g], _mm256_sllv_epi32(one, shift));
            }
        }
        const __m256i past = _mm256_sub_epi16(u, below_beyond);
        beyond = _mm256_or_si256(beyond, _mm256_cmpeq_epi16(_mm256_min_epu16(past, beyond_last), past));
        apostrophe = _mm256_or_si256(
            apostrophe,
            _mm256_or_si256(_mm256_cmpeq_epi16(u, quote),
                            _mm256_or_si256(_mm256_cmpeq_epi16(u, right), _mm256_cmpeq_epi16(u, modifier))));
    }
    Wide w;
    for (std::size_t g = 0; g < 4; ++g) {
        // The eight lanes' bits into the first: 128, 64 and 32 bits apart.
        __m128i x = _mm_or_si128(_mm256_castsi256_si128(groups[g]), _mm256_extracti128_si256(groups[g], 1));
        x = _mm_or_si128(x, _mm_shuffle_epi32(x, 0x4E));
        x = _mm_or_si128(x, _mm_shuffle_epi32(x, 0xB1));
        const auto bits = static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_cvtsi128_si32(x)));
        (g < 2 ? w.low : w.high) |= bits << (32 * (g % 2));
    }
    w.beyond = !_mm256_testz_si256(beyond, beyond);
    w.apostrophe = !_mm256_testz_si256(apostrophe, apostrophe);
    return w;
}

Present scan(std::u16string_view line, detail::LetterScan how) {
    Present present;
    if (how != detail::LetterScan::Plain) {
        const Wide w = how == detail::LetterScan::Avx512 ? scan_avx512(line.data(), line.size())
                                                         : scan_avx2(line.data(), line.size());
        present.bits = w.beyond ? scan_every_key(line) : KeySet{w.low, w.high, 0, 0};
        present.apostrophe = w.apostrophe;
        return present;
    }
    present.bits = scan_every_key(line);
    // Apart, as one reduction the compiler can do many units at a time.
    unsigned apostrophe = 0;
    for (const char16_t c : line)
        apostrophe |= static_cast<unsigned>(c == u'\'') | static_cast<unsigned>(c == u'\u2019') |
                      static_cast<unsigned>(c == u'\u02BC');
    present.apostrophe = apostrophe != 0;
    return present;
}

// The ways a ъ stands in a line, and an apostrophe inside a Cyrillic word.
struct Contexts {
    bool final_hard_sign = false;      // at a word's end: Russian before 1918, Bulgarian before 1945
    bool consonant_hard_sign = false;  // before a consonant: a Bulgarian vowel
    bool vowel_hard_sign = false;      // before е ё ю я ѣ, as Russian spells it
    bool apostrophe = false;
};

bool is_hard_sign(char16_t c) {
    static_assert(u'ъ' - u'Ъ' == 0x20, "ъ and Ъ lie 0x20 apart, which one test takes both");
    return ((static_cast<unsigned>(c) - u'Ъ') & ~0x20u) == 0;
}

// Of four units in a word, those that are zero: the lowest one so marked is exact (above it a
// borrow may mark more).
constexpr std::uint64_t kFourOnes = 0x0001000100010001ull;
std::uint64_t zero_units(std::uint64_t four) {
    return (four - kFourOnes) & ~four & (kFourOnes << 15);
}

// The place of the first ъ or Ъ from `from` on, or the line's length, four units a word.
std::size_t next_hard_sign(std::u16string_view line, std::size_t from) {
    for (; std::endian::native == std::endian::little && from + 4 <= line.size(); from += 4) {
        std::uint64_t four;
        std::memcpy(&four, line.data() + from, sizeof four);
        if (const std::uint64_t found =
                zero_units(four ^ (kFourOnes * u'Ъ')) | zero_units(four ^ (kFourOnes * u'ъ'));
            found != 0)
            return from + static_cast<std::size_t>(std::countr_zero(found)) / 16;
    }
    while (from < line.size() && !is_hard_sign(line[from])) ++from;
    return from;
}

// The same sixteen units at a time: most lines of Russian have a ъ somewhere, and a unit at a
// time this costs more than the whole scan of the letters.
[[gnu::target("avx2")]] std::size_t next_hard_sign_avx2(std::u16string_view line, std::size_t from) {
    const __m256i small = _mm256_set1_epi16(static_cast<short>(u'ъ')),
                  capital = _mm256_set1_epi16(static_cast<short>(u'Ъ'));
    for (; from + 16 <= line.size(); from += 16) {
        const __m256i u = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(line.data() + from));
        const auto found = static_cast<unsigned>(_mm256_movemask_epi8(
            _mm256_or_si256(_mm256_cmpeq_epi16(u, small), _mm256_cmpeq_epi16(u, capital))));
        if (found != 0) return from + static_cast<std::size_t>(std::countr_zero(found)) / 2;
    }
    return next_hard_sign(line, from);
}

Contexts contexts(std::u16string_view line, const Present& present, const Facts& known,
                  detail::LetterScan how) {
    const auto letter = [&](char16_t c) { return is_key(c) && known.allowed[c - kFirst] != 0; };
    const auto next = [&](std::size_t from) {
        return how == detail::LetterScan::Plain ? next_hard_sign(line, from)
                                                : next_hard_sign_avx2(line, from);
    };
    Contexts found;
    const std::size_t n = line.size();
    for (std::size_t i = present.has(u'ъ') || present.has(u'Ъ') ? next(0) : n; i < n; i = next(i + 1)) {
        const char16_t next_unit = i + 1 < n ? line[i + 1] : u' ';
        if (!letter(next_unit))
            found.final_hard_sign = true;
        else if (in(kAfterHardSign, next_unit))
            found.vowel_hard_sign = true;
        else
            found.consonant_hard_sign = true;
    }
    for (std::size_t i = 1; present.apostrophe && i + 1 < n; ++i)
        found.apostrophe =
            found.apostrophe || (is_apostrophe(line[i]) && letter(line[i - 1]) && letter(line[i + 1]));
    return found;
}

LanguageGuess guess(std::u16string_view line, OutputForm form, detail::LetterScan how) {
    const Facts& known = facts();
    Present present = scan(line, how);
    const Contexts around = contexts(line, present, known, how);
    const bool hard_sign = present.has(u'ъ') || present.has(u'Ъ');
    present.remove(u'ъ');
    present.remove(u'Ъ');
    for (std::size_t w = 0; w < present.bits.size(); ++w) present.bits[w] &= known.letters[w];

    // For each language, how many of the line's letters it lacks and how many it has for older
    // texts only; a ъ counts once for each way it stands.
    std::uint64_t lacking_lanes = 0, dated_lanes = 0;
    for (std::size_t w = 0; w < present.bits.size(); ++w)
        for (std::uint64_t bits = present.bits[w] & known.weighed[w]; bits != 0; bits &= bits - 1) {
            const std::size_t k = w * 64 + static_cast<std::size_t>(std::countr_zero(bits));
            lacking_lanes += known.lacking[k];
            dated_lanes += known.dated_lanes[k];
        }
    bool cyrillic = meet(present.bits, known.letters);
    bool pre1918 = meet(present.bits, known.pre1918);
    const auto count = [&](std::uint8_t allowed, std::uint8_t older) {
        cyrillic = true;
        lacking_lanes += spread(allowed ^ kEvery);
        dated_lanes += spread(older);
    };
    const std::size_t hard = u'ъ' - kFirst;
    const std::uint8_t hard_allowed = known.allowed[hard];
    if (around.final_hard_sign) count(hard_allowed, hard_allowed);
    if (around.consonant_hard_sign) count(language_bit(Language::Bulgarian), 0);
    if (around.vowel_hard_sign) count(hard_allowed, known.older[hard]);
    // The languages that spell ъ differently are told apart by any ъ of the line.
    if (hard_sign) add(present.bits, hard);
    pre1918 = pre1918 || around.final_hard_sign;
    if (around.apostrophe) count(language_bit(Language::Ukrainian) | language_bit(Language::Belarusian), 0);
    if (!cyrillic) return {};
    std::array<std::uint32_t, kLanguageCount> lacking{}, dated{};
    for (std::size_t l = 0; l < kLanguageCount; ++l) {
        lacking[l] = lane(lacking_lanes, l);
        dated[l] = lane(dated_lanes, l);
    }

    std::uint8_t candidates = 0;
    for (std::size_t l = 0; l < kLanguageCount; ++l)
        if (lacking[l] == 0) candidates |= static_cast<std::uint8_t>(1u << l);
    if (candidates == 0) {
        // Letters of several languages in one line: the one that lacks the fewest of them.
        std::size_t best = 0;
        for (std::size_t l = 1; l < kLanguageCount; ++l)
            if (lacking[l] < lacking[best]) best = l;
        return {static_cast<Language>(best), false, 0};
    }
    if (std::has_single_bit(static_cast<unsigned>(candidates)))
        return {first_of(candidates), true, candidates};
    const std::uint8_t russian = language_bit(Language::Russian);
    if (pre1918 && (candidates & russian) != 0) return {Language::Russian, true, russian};

    // The languages left that need no older letter for the line; else those that need fewest.
    std::uint8_t pool = 0;
    std::uint32_t fewest = ~std::uint32_t{0};
    for (std::size_t l = 0; l < kLanguageCount; ++l) {
        if (!(candidates >> l & 1u)) continue;
        if (dated[l] < fewest) {
            fewest = dated[l];
            pool = 0;
        }
        if (dated[l] == fewest) pool |= static_cast<std::uint8_t>(1u << l);
    }
    const bool alike = !meet(present.bits, known.differs[form_index(form)][pool]);
    return {first_of(pool), std::has_single_bit(static_cast<unsigned>(pool)) || alike, pool};
}

// The scan of each level: the AVX-512 one needs only F and BW, which every processor of the
// AVX-512 level has.
detail::LetterScan scan_of(const detail::KernelInfo& level) {
    static const detail::KernelInfo* const avx512 = detail::find_kernel("avx512");
    static const detail::KernelInfo* const avx2 = detail::find_kernel("avx2");
    if (&level == avx512) return detail::LetterScan::Avx512;
    if (&level == avx2) return detail::LetterScan::Avx2;
    return detail::LetterScan::Plain;
}

detail::LetterScan widest_scan() {
    for (const detail::LetterScan how : {detail::LetterScan::Avx512, detail::LetterScan::Avx2})
        if (detail::scan_runs_here(how)) return how;
    return detail::LetterScan::Plain;
}

}  // namespace

bool detail::scan_runs_here(LetterScan how) {
    switch (how) {
        case LetterScan::Avx512: return processor_has(kAvx512F | kAvx512Bw);
        case LetterScan::Avx2: return processor_has(kAvx2);
        case LetterScan::Plain: break;
    }
    return true;
}

detail::LetterScan detail::letter_scan() {
    if (const KernelInfo* level = chosen_level()) return scan_of(*level);
    static const LetterScan widest = widest_scan();
    return widest;
}

LanguageGuess guess_language(std::u16string_view line, OutputForm form) {
    return guess(line, form, detail::letter_scan());
}

LanguageGuess detail::guess_language_plain(std::u16string_view line, OutputForm form) {
    return guess(line, form, LetterScan::Plain);
}

LanguageGuess detail::guess_language_with(LetterScan how, std::u16string_view line, OutputForm form) {
    return guess(line, form, scan_runs_here(how) ? how : LetterScan::Plain);
}

std::string language_names(std::uint8_t languages) {
    std::string names;
    const int count = std::popcount(static_cast<unsigned>(languages));
    int written = 0;
    for (const LanguageInfo& info : kLanguages) {
        if (!(languages & language_bit(info.language))) continue;
        if (written > 0) names += written + 1 == count ? " or " : ", ";
        names += info.english;
        ++written;
    }
    return names;
}

std::u16string missing_ties_note(const LanguageTable& table) {
    if (&table == &kRussian)
        return u"ties and marks seem to be missing: ia, iu and ts were read as иа, иу, тс";
    // The small letters spelt with a tie, each as its two letters without it, and how those
    // two letters read back.
    std::vector<std::u16string> pairs, readings;
    for (const TableRow& row : table.letters) {
        if (row.out.find(u'\u0361') == std::u16string_view::npos || !u_islower(row.key)) continue;
        std::u16string pair;
        for (const char16_t c : row.out)
            if (c != u'\u0361') pair += c;
        readings.push_back(reverse_romanization(pair, table).text);
        pairs.push_back(std::move(pair));
    }
    if (pairs.empty()) return {};
    std::u16string note = u"ties and marks seem to be missing: ";
    for (std::size_t i = 0; i < pairs.size(); ++i)
        note.append(i == 0 ? u"" : i + 1 == pairs.size() ? u" and " : u", ").append(pairs[i]);
    note += u" were read as ";
    for (std::size_t i = 0; i < readings.size(); ++i) note.append(i == 0 ? u"" : u", ").append(readings[i]);
    return note;
}

}  // namespace tormel
