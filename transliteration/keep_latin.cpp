// The keep-as-Latin rule over the reverse, and the dictionary's word on "shch".
//
// Which words are romanized text is decided by the reverse itself: a word is left as it is when
// reading it back leaves a Latin letter unread (the reverse passes w, q, x, j, a c before
// anything but h, an h after anything but a digraph's head). That follows the table wherever it
// goes, with no list of letters to keep beside it. Reading every word twice would double the
// cost, so a scan first finds the few units that can make a word so (the letters the table
// reads only in digraphs or not at all, derived from its rules, out of their digraph; the
// capitals of Roman numerals; the subfield markers; '[' and '.' for the phrases), and only
// their words are segmented (UAX #29) and read on their own. Romanized Russian text has none of
// them outside "ch", "kh", "sh", "zh", so it goes to the reverse in one piece.
#include "transliteration/keep_latin.hpp"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TORMEL_WIDE_SCAN 1
#include <immintrin.h>
#endif
#if defined(__SSE2__)
#define TORMEL_SSE2_SCAN 1
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

#include "transliteration/cataloguing_phrases.hpp"
#include "transliteration/kernels.hpp"
#include "transliteration/reverse_language_rules.hpp"
#include "transliteration/reverse_rules.hpp"
#include "transliteration/word_breaks.hpp"

namespace tormel {
namespace {

constexpr bool ascii_letter(char16_t u) {
    return (u | 0x20) >= u'a' && (u | 0x20) <= u'z';
}
constexpr bool ascii_digit(char16_t u) {
    return u >= u'0' && u <= u'9';
}
constexpr char16_t fold(char16_t u) {
    return u >= u'A' && u <= u'Z' ? static_cast<char16_t>(u | 0x20) : u;
}
constexpr bool is_private_use(char16_t u) {
    return u >= 0xE000 && u <= 0xF8FF;
}
// The primes the reverse reads as signs: punctuation to UAX #29, part of the word here.
constexpr bool is_prime(char16_t u) {
    return u == u'\u2032' || u == u'\u2033';
}
// Units ICU's word rules break at that stand inside a romanized word: the private-use letters
// and the primes.
constexpr bool is_glue(char16_t u) {
    return is_private_use(u) || is_prime(u);
}
constexpr bool is_marker(char16_t u) {
    return u == u'$' || u == u'|' || u == u'\u2021' || u == u'\u01C2';
}

// Whether the unit belongs to a word: a letter of any script, a mark, a private-use letter,
// a prime, half of a surrogate pair.
bool word_unit(char16_t u) {
    if (u < 0x80) return ascii_letter(u);
    if (is_glue(u) || (u >= 0xD800 && u <= 0xDFFF)) return true;
    return u_isalpha(u) || (U_GET_GC_MASK(u) & U_GC_M_MASK) != 0;
}

// What the scan looks for at an ASCII unit.
enum Look : std::uint8_t {
    kNothing = 0,
    kUnread = 1,         // a letter the table never reads on its own nor in a digraph (w, q, x, j)
    kHead = 2,           // read only as a digraph's head (c): looked at unless the digraph follows
    kSecond = 4,         // read only as a digraph's second letter (h): unless a head precedes
    kNumeral = 8,        // a capital of the Roman numerals
    kMarker = 16,        // $ and |
    kBracket = 32,       // [
    kDot = 64,           // .
    kDigraphHead = 128,  // a head of some digraph (z, k, c, s), for kSecond
    kLooked = kUnread | kHead | kSecond | kNumeral | kMarker | kBracket | kDot,
};

struct Looks {
    std::array<std::uint8_t, 128> look{};
    char16_t second = 0;       // the digraphs' second letter, small
    bool second_only = false;  // it is read only in digraphs
    // The same by letter (small) for the wide scan.
    std::vector<char16_t> unread, heads_only, heads;
};

// What every table's scan looks for besides its letters: the numerals' capitals, the subfield
// markers, the phrases' brackets and dots.
void look_beyond_letters(std::array<std::uint8_t, 128>& looks) {
    for (const char16_t c : std::u16string_view(u"IVXLCDM")) looks[c] |= kNumeral;
    looks[u'$'] = looks[u'|'] = kMarker;
    looks[u'['] = kBracket;
    looks[u'.'] = kDot;
}

Looks looks_of(const detail::ReverseRules& rules) {
    Looks out;
    out.second = rules.digraph_second;
    auto& looks = out.look;
    for (char16_t c = u'a'; c <= u'z'; ++c) {
        std::uint8_t look = kNothing;
        if (!rules.alone[c]) {
            if (rules.is_digraph_head(c) && c != rules.digraph_second)
                look = kHead;
            else if (c == rules.digraph_second && !rules.is_digraph_head(c))
                look = kSecond;
            else
                look = kUnread;
        }
        if (rules.is_digraph_head(c)) look |= kDigraphHead;
        if (look & kUnread) out.unread.push_back(c);
        if (look & kHead) out.heads_only.push_back(c);
        if (look & kDigraphHead) out.heads.push_back(c);
        if (look & kSecond) out.second_only = true;
        looks[c] = look;
        looks[detail::upper(c)] = look;
    }
    look_beyond_letters(looks);
    return out;
}

// The looks of a table read by the longest match: every letter that is no spelling by itself
// sends its word to the closer look. Their digraphs end in several letters (Serbian lj, dž,
// Belarusian ts), so no letter's neighbour says for certain that it is read.
Looks other_looks(const detail::languages::LanguageRules& rules) {
    Looks out;
    for (char16_t c = u'a'; c <= u'z'; ++c) {
        if (rules.alone[c] || rules.alone[detail::upper(c)]) continue;
        out.unread.push_back(c);
        out.look[c] = out.look[detail::upper(c)] = kUnread;
    }
    look_beyond_letters(out.look);
    return out;
}

// Each language's looks once, kept for the life of the program.
const Looks& looks_for(const LanguageTable& table) {
    if (&table == &kRussian) {
        static const Looks russian = looks_of(detail::kRussianRules);
        return russian;
    }
    static std::mutex mutex;
    static std::deque<std::pair<const LanguageTable*, Looks>> built;
    const std::lock_guard lock(mutex);
    for (const auto& [language, looks] : built)
        if (language == &table) return looks;
    return built.emplace_back(&table, other_looks(detail::languages::rules_for(table))).second;
}

// A Roman numeral as written in its strict form: M{0,4}, then each of the hundreds, tens and
// units as one of its nine spellings (C CC CCC CD D DC DCC DCCC CM).
bool valid_numeral(std::u16string_view w) {
    std::size_t i = 0;
    while (i < w.size() && i < 4 && w[i] == u'M') ++i;
    const auto digit = [&](char16_t one, char16_t five, char16_t ten) {
        if (i + 1 < w.size() && w[i] == one && (w[i + 1] == five || w[i + 1] == ten)) {
            i += 2;
            return;
        }
        if (i < w.size() && w[i] == five) ++i;
        for (int n = 0; n < 3 && i < w.size() && w[i] == one; ++n) ++i;
    };
    digit(u'C', u'D', u'M');
    digit(u'X', u'L', u'C');
    digit(u'I', u'V', u'X');
    return !w.empty() && i == w.size();
}

// The abbreviations of a volume or part before which a numeral of any length is one: t. II,
// ch. I, vyp. IV, vol. VI.
constexpr auto kVolumeWords = std::to_array<std::u16string_view>(
    {u"t", u"tt", u"ch", u"vyp", u"vol", u"vols", u"v", u"kn", u"pt", u"no", u"otd", u"razd", u"ser"});

bool equal_folded(std::u16string_view text, std::u16string_view phrase) {
    if (text.size() != phrase.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (fold(text[i]) != fold(phrase[i])) return false;
    return true;
}

// The phrases that end with a dot and do not start with a bracket: the ones found at their dot.
constexpr auto kDotPhrases = [] {
    constexpr auto ends_with_dot = [](const CataloguingPhrase& p) {
        return p.text.size() >= 2 && p.text.front() != u'[' && p.text.back() == u'.';
    };
    constexpr std::size_t count = static_cast<std::size_t>(
        std::count_if(kCataloguingPhrases.begin(), kCataloguingPhrases.end(), ends_with_dot));
    std::array<CataloguingPhrase, count> out{};
    std::copy_if(kCataloguingPhrases.begin(), kCataloguingPhrases.end(), out.begin(), ends_with_dot);
    return out;
}();

// The letters (small, a bit each from a) those phrases have before their dot: a dot after any
// other unit ends none of them, and prose has many such dots.
constexpr std::uint32_t kDotPhraseEnds = [] {
    std::uint32_t out = 0;
    for (const CataloguingPhrase& p : kDotPhrases) {
        const char16_t last = fold(p.text[p.text.size() - 2]);
        if (last >= u'a' && last <= u'z') out |= std::uint32_t{1} << (last - u'a');
    }
    return out;
}();

// Whether one of those phrases may end at a dot after `prior` and `last` (0 for a unit before
// the text).
constexpr bool ends_dot_phrase(char16_t prior, char16_t last) {
    const char16_t small = fold(last);
    if (small < u'a' || small > u'z' || ((kDotPhraseEnds >> (small - u'a')) & 1) == 0) return false;
    for (const CataloguingPhrase& p : kDotPhrases) {
        const std::size_t n = p.text.size();
        if (fold(p.text[n - 2]) == small && (n < 3 || fold(p.text[n - 3]) == fold(prior))) return true;
    }
    return false;
}
static_assert(ends_dot_phrase(u' ', u'l') == false && ends_dot_phrase(u'a', u'L') &&
              ends_dot_phrase(u'.', u'n'));

// The same for the wide scans, a byte an ASCII unit: whether a phrase may end with it before its
// dot, and whether one may have it before that (every unit where a phrase has nothing there or
// something outside ASCII).
enum DotLook : std::uint8_t { kEndsPhrase = 1, kBeforeEnd = 2 };
constexpr std::array<std::uint8_t, 128> kDotLooks = [] {
    std::array<std::uint8_t, 128> out{};
    for (char16_t c = u'A'; c <= u'z'; ++c)
        if (const char16_t small = fold(c);
            small >= u'a' && small <= u'z' && ((kDotPhraseEnds >> (small - u'a')) & 1))
            out[c] |= kEndsPhrase;
    for (const CataloguingPhrase& p : kDotPhrases) {
        const std::size_t n = p.text.size();
        const char16_t before = n < 3 ? char16_t{0x80} : fold(p.text[n - 3]);
        for (char16_t c = 0; c < 128; ++c)
            if (before >= 0x80 || fold(c) == before) out[c] |= kBeforeEnd;
    }
    return out;
}();

constexpr std::uint8_t dot_look_of(char16_t u) {
    return u < 0x80 ? kDotLooks[u] : std::uint8_t{0};
}

constexpr bool is_combining_mark(char16_t u) {
    return u >= 0x0300 && u < 0x0370;
}

// Whether the unit after a capital of the numerals goes on with a word that is no numeral: a
// letter but those capitals, or a mark (Ĭ, I͡A). A numeral is a word of those capitals alone.
bool goes_on_past_numeral(const Looks& looks, char16_t after) {
    if (after < 0x80) return ascii_letter(after) && (looks.look[after] & kNumeral) == 0;
    return is_combining_mark(after);
}

// The units a group scan reads before the group it asks about (and one after).
constexpr std::size_t kBehind = 5;
// The most letters of each kind the group scans compare with; a table with more takes the scan
// unit by unit.
constexpr std::size_t kWideSet = 4;
// The groups a scan reads before it hands on their hits.
constexpr std::size_t kChunk = 64;

bool sets_fit(const Looks& looks) {
    return looks.unread.size() <= kWideSet && looks.heads_only.size() <= kWideSet &&
           looks.heads.size() <= kWideSet;
}

// What the units before `from` leave to a scan's first group, as the bits of a previous group
// of sizeof(T) * 8 units: the letters and digraph heads among the five before, the letter that
// may end a phrase, the two that may come before it.
template <class T>
struct Before {
    T letters = 0, heads = 0, ends = 0, befores = 0;
};
template <class T>
Before<T> bits_before(const char16_t* text, std::size_t from, const Looks& looks) {
    constexpr std::size_t n = sizeof(T) * 8;
    Before<T> b;
    for (std::size_t k = 1; k <= kBehind; ++k)
        if (ascii_letter(text[from - k])) b.letters |= static_cast<T>(T{1} << (n - k));
    if (text[from - 1] < 0x80 && (looks.look[text[from - 1]] & kDigraphHead))
        b.heads = static_cast<T>(T{1} << (n - 1));
    if (dot_look_of(text[from - 1]) & kEndsPhrase) b.ends = static_cast<T>(T{1} << (n - 1));
    for (std::size_t k = 1; k <= 2; ++k)
        if (dot_look_of(text[from - k]) & kBeforeEnd) b.befores |= static_cast<T>(T{1} << (n - k));
    return b;
}

#if TORMEL_SSE2_SCAN
// Finder::hit of every unit from `from` to `to`, 16 at a time with SSE2 alone, which every
// x86-64 processor has: the plain level's scan. The registers settle what prose is full of, the
// digraphs' halves (h after its head, c before h) and the letters and markers kept wherever they
// stand; a unit that may hit by a neighbour further off or by what follows its word (a capital,
// a dot, a marker outside ASCII) is rare in prose and left to `hit`. text[from - 1] to text[to]
// are readable and to - from is a multiple of 16.
template <class Hit>
void sse2_hits(const char16_t* text, std::size_t from, std::size_t to, const Looks& looks, const Hit& hit,
               std::vector<std::size_t>& hits) {
    using Units = std::uint32_t;  // 16 bits used, so that the shifts need no casts
    // Each set as one byte a compare; a set's unused compares look for 0, which no folded unit is.
    struct Set {
        __m128i letters[kWideSet];
    };
    const auto set_of = [](const std::vector<char16_t>& letters) {
        Set out{};
        for (std::size_t k = 0; k < kWideSet; ++k)
            out.letters[k] = _mm_set1_epi8(k < letters.size() ? static_cast<char>(letters[k]) : char{0});
        return out;
    };
    const auto in = [](__m128i v, const Set& set) {
        const __m128i* const l = set.letters;
        return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, l[0]), _mm_cmpeq_epi8(v, l[1])),
                            _mm_or_si128(_mm_cmpeq_epi8(v, l[2]), _mm_cmpeq_epi8(v, l[3])));
    };
    const auto bits = [](__m128i v) { return static_cast<Units>(_mm_movemask_epi8(v)); };
    const auto unread = set_of(looks.unread), heads_only = set_of(looks.heads_only),
               heads = set_of(looks.heads);
    const __m128i second = _mm_set1_epi8(static_cast<char>(looks.second));
    const Units second_only = looks.second_only ? 0xFFFF : 0;
    Units heads_before = bits_before<std::uint16_t>(text, from, looks).heads;
    // The units `hit` is asked about, after each run of groups: a call in the loop over the
    // groups would leave it no registers for its state.
    std::array<Units, kChunk> found{}, rare{};
    for (std::size_t start = from; start < to; start += kChunk * 16) {
        const std::size_t end = std::min(to, start + kChunk * 16);
        for (std::size_t i = start; i < end; i += 16) {
            const char16_t* const p = text + i;
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));
            // ASCII as it is, the rest as 0 or from 0x80 up, as the wide scans have it.
            const __m128i v = _mm_packus_epi16(a, b);
            const __m128i folded = _mm_or_si128(v, _mm_set1_epi8(0x20));
            const Units head = bits(in(folded, heads));
            const Units seconds = bits(_mm_cmpeq_epi8(folded, second));
            const char16_t after = p[16];
            const Units second_after =
                (seconds >> 1) | (Units{after < 0x80 && (after | 0x20) == looks.second} << 15);
            const Units head_before = ((head << 1) | (heads_before >> 15)) & 0xFFFF;
            const __m128i kept = _mm_or_si128(
                in(folded, unread), _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('$')),
                                                 _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('|')),
                                                              _mm_cmpeq_epi8(v, _mm_set1_epi8('[')))));
            Units out = bits(kept) | (bits(in(folded, heads_only)) & ~second_after) |
                        (second_only & seconds & ~head_before);
            // The capitals (unsigned 'A' <= v <= 'Z'), the dots and the markers outside ASCII.
            const __m128i capital_offset = _mm_sub_epi8(v, _mm_set1_epi8('A'));
            const __m128i capitals =
                _mm_cmpeq_epi8(_mm_min_epu8(capital_offset, _mm_set1_epi8(25)), capital_offset);
            const __m128i marker_units = _mm_packs_epi16(
                _mm_or_si128(_mm_cmpeq_epi16(a, _mm_set1_epi16(static_cast<short>(u'\u2021'))),
                             _mm_cmpeq_epi16(a, _mm_set1_epi16(static_cast<short>(u'\u01C2')))),
                _mm_or_si128(_mm_cmpeq_epi16(b, _mm_set1_epi16(static_cast<short>(u'\u2021'))),
                             _mm_cmpeq_epi16(b, _mm_set1_epi16(static_cast<short>(u'\u01C2')))));
            found[(i - start) / 16] = out;
            rare[(i - start) / 16] = bits(_mm_or_si128(_mm_or_si128(capitals, marker_units),
                                                       _mm_cmpeq_epi8(v, _mm_set1_epi8('.')))) &
                                     ~out;
            heads_before = head;
        }
        for (std::size_t g = 0; g < (end - start) / 16; ++g) {
            const std::size_t first = start + g * 16;
            Units h = found[g];
            for (Units r = rare[g]; r != 0; r &= r - 1) {
                const auto unit = static_cast<unsigned>(std::countr_zero(r));
                if (hit(first + unit)) h |= Units{1} << unit;
            }
            for (; h != 0; h &= h - 1) hits.push_back(first + static_cast<std::size_t>(std::countr_zero(h)));
        }
    }
}
#endif

#if TORMEL_WIDE_SCAN

// The scans go with the reverse's level, so that one choice of level (TORMEL_KERNEL in the
// tests and benchmarks) forces the whole read-back onto its loops: the plain level scans with
// SSE2 alone even where the processor could do more.
bool wide_here() {
    static const bool avx2 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    if (!avx2) return false;
    const detail::ReverseKernel level = detail::command_reverse();
    return level == detail::reverse_avx2() || level == detail::reverse_avx512();
}

#define TORMEL_SCAN_AVX2 __attribute__((target("avx2"), always_inline)) inline

TORMEL_SCAN_AVX2 __m256i load(const char16_t* at) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}
TORMEL_SCAN_AVX2 __m256i load_bytes(const std::uint8_t* at) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}
TORMEL_SCAN_AVX2 __m256i bytes_of(char c) {
    return _mm256_set1_epi8(c);
}
// The bits of the bytes that are set in all of them.
TORMEL_SCAN_AVX2 std::uint32_t bits(__m256i v) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(v));
}
TORMEL_SCAN_AVX2 __m256i eq(__m256i v, char c) {
    return _mm256_cmpeq_epi8(v, bytes_of(c));
}
TORMEL_SCAN_AVX2 __m256i marker_units(__m256i w) {
    return _mm256_or_si256(_mm256_cmpeq_epi16(w, _mm256_set1_epi16(static_cast<short>(u'\u2021'))),
                           _mm256_cmpeq_epi16(w, _mm256_set1_epi16(static_cast<short>(u'\u01C2'))));
}
TORMEL_SCAN_AVX2 __m256i mark_units(__m256i w) {
    const __m256i d = _mm256_sub_epi16(w, _mm256_set1_epi16(0x0300));
    return _mm256_cmpeq_epi16(_mm256_min_epu16(d, _mm256_set1_epi16(0x6F)), d);
}
// The combining marks among the 32 units, a bit each.
TORMEL_SCAN_AVX2 std::uint32_t combining_marks(__m256i a, __m256i b) {
    return bits(_mm256_permute4x64_epi64(_mm256_packs_epi16(mark_units(a), mark_units(b)), 0xD8));
}
// Of the dots after a short word (`width` bits each in `dots`, the first unit at p), those that
// may end a phrase by the letter before them.
template <typename Mask>
[[gnu::always_inline]] inline Mask short_word_dots(const char16_t* p, Mask dots, unsigned width) {
    const Mask unit_bits = static_cast<Mask>((Mask{1} << width) - 1);
    Mask out = 0;
    while (dots != 0) {
        const auto unit = static_cast<unsigned>(std::countr_zero(dots)) / width;
        const auto bits = static_cast<Mask>(unit_bits << (unit * width));
        const char16_t* const dot = p + unit;
        if (ends_dot_phrase(dot[-2], dot[-1])) out |= bits;
        dots &= static_cast<Mask>(~bits);
    }
    return out;
}

// The bits of the AVX2 scan's lookup of a letter, by the letter made small (and of the other
// units of 0x40 to 0x7F, by the same unit made so): a bit a byte's bit, so that a class's units
// are the bytes' bits moved to the top. '$', '.' and the markers outside ASCII are compared.
enum LetterLook : std::uint8_t {
    kLetterLetter = 1,
    kLetterBefore = 2,   // kBeforeEnd
    kLetterEnds = 4,     // kEndsPhrase
    kLetterNumeral = 8,  // a numeral's letter, whose capital is one
    kLetterDigraphHead = 16,
    kLetterHead = 32,     // kHead
    kLetterSecond = 64,   // the digraphs' second letter
    kLetterAlways = 128,  // kUnread, kMarker, kBracket
};

// Outside 0x40 to 0x7F, the dot is the one unit a phrase may have before its last letter, and
// only letters end one; '$' and '.' are the other units looked for.
static_assert([] {
    for (char16_t c = 0; c < 128; ++c)
        if (c < 0x40 && c != u'.' && kDotLooks[c] != 0) return false;
    return (kDotLooks[u'.'] & kEndsPhrase) == 0;
}());

// The lookup by the unit made small less 0x60: the first 16 bytes for 0x60 to 0x6F, the next
// for 0x70 to 0x7F, each twice for both halves of a register. A unit and its capital share a
// byte; apart from the letters only what is kept wherever it stands differs by case ('[', '|'),
// so the sharing adds looks at '{' and '\', never takes one away.
std::array<std::uint8_t, 64> letter_looks(const Looks& looks) {
    std::array<std::uint8_t, 64> out{};
    for (char16_t c = 0x40; c < 0x80; ++c) {
        const std::uint8_t look = looks.look[c], dot = kDotLooks[c];
        std::uint8_t bits = 0;
        if (ascii_letter(c)) bits |= kLetterLetter;
        if (dot & kBeforeEnd) bits |= kLetterBefore;
        if (dot & kEndsPhrase) bits |= kLetterEnds;
        if (look & kNumeral) bits |= kLetterNumeral;
        if (look & kDigraphHead) bits |= kLetterDigraphHead;
        if (look & kHead) bits |= kLetterHead;
        if (looks.second != 0 && (c | 0x20) == looks.second) bits |= kLetterSecond;
        if (look & (kUnread | kMarker | kBracket)) bits |= kLetterAlways;
        const std::size_t at = (c | 0x20) - 0x60;
        const std::size_t half = at < 16 ? 0 : 32;
        out[half + (at & 15)] |= bits;
        out[half + 16 + (at & 15)] |= bits;
    }
    return out;
}

// The bytes' bit of `look`, a bit a unit.
template <std::uint8_t look>
TORMEL_SCAN_AVX2 std::uint32_t with(__m256i looks) {
    constexpr int shift = 7 - std::countr_zero(look);
    return bits(shift == 0 ? looks : _mm256_slli_epi16(looks, shift));
}

// The letters among the five units before p, as the bits of the group before.
inline std::uint32_t letters_behind(const char16_t* p) {
    std::uint32_t out = 0;
    for (std::size_t k = 1; k <= kBehind; ++k)
        if (ascii_letter(p[-static_cast<std::ptrdiff_t>(k)])) out |= std::uint32_t{1} << (32 - k);
    return out;
}

// Finder::hit of every unit from `from` to `to`, 32 at a time on one byte a unit, the units that
// hit added to `hits` in order; text[from - 5] to text[to] are readable and to - from is a
// multiple of 32. A unit's looks come from one lookup of its letter, its neighbours' from the
// masks shifted; the numerals and the dots, rare in prose, are weighed only in the groups that
// have one.
[[gnu::target("avx2")]] void wide_hits(const char16_t* text, std::size_t from, std::size_t to,
                                       const Looks& looks, std::vector<std::size_t>& hits) {
    const std::array<std::uint8_t, 64> table = letter_looks(looks);
    const __m256i low_looks = load_bytes(table.data()), high_looks = load_bytes(table.data() + 32);
    const __m256i top = _mm256_set1_epi16(0x80);
    const auto second = static_cast<char16_t>(looks.second);
    const std::uint32_t second_only = looks.second_only ? ~std::uint32_t{0} : 0;
    using Units = std::uint32_t;
    Units heads_before = bits_before<Units>(text, from, looks).heads;
    // The groups' hits gathered a chunk at a time, so that nothing in the loop over the groups
    // calls out of it and the loop keeps its state in registers.
    std::array<Units, kChunk> found{};
    for (std::size_t start = from; start < to; start += kChunk * 32) {
        const std::size_t end = std::min(to, start + kChunk * 32);
        for (std::size_t i = start; i < end; i += 32) {
            const char16_t* const p = text + i;
            const __m256i a = load(p), b = load(p + 16);
            // ASCII as it is, the rest as 0x80, the markers outside ASCII as '$'.
            const __m256i packed = _mm256_packus_epi16(_mm256_min_epu16(a, top), _mm256_min_epu16(b, top));
            const __m256i v = _mm256_permute4x64_epi64(
                _mm256_blendv_epi8(packed, bytes_of('$'),
                                   _mm256_packs_epi16(marker_units(a), marker_units(b))),
                0xD8);
            // The unit made small less 0x60: 0 to 31 from 0x40 to 0x7F, from 0x80 up for the rest
            // but 0x80, which reads the byte of '`', none.
            const __m256i at = _mm256_sub_epi8(_mm256_or_si256(v, bytes_of(0x20)), bytes_of(0x60));
            const __m256i look =
                _mm256_blendv_epi8(_mm256_shuffle_epi8(low_looks, at), _mm256_shuffle_epi8(high_looks, at),
                                   _mm256_slli_epi16(at, 3));
            const Units seconds = with<kLetterSecond>(look), heads = with<kLetterDigraphHead>(look);
            const char16_t after = p[32];
            const Units second_after =
                (seconds >> 1) | (Units{after < 0x80 && (after | 0x20) == second} << 31);
            Units hit = with<kLetterAlways>(look) | bits(eq(v, '$')) |
                        (with<kLetterHead>(look) & ~second_after) |
                        (second_only & seconds & ~((heads << 1) | (heads_before >> 31)));
            heads_before = heads;
            // Small letters have bit 5 set.
            const Units numerals = with<kLetterNumeral>(look) & ~bits(_mm256_slli_epi16(v, 2));
            const Units dots = bits(eq(v, '.'));
            if ((numerals | (dots & ((with<kLetterEnds>(look) << 1) | 1))) != 0) [[unlikely]] {
                const Units letters = with<kLetterLetter>(look), letters_before = letters_behind(p);
                if (const Units starts = numerals & ~((letters << 1) | (letters_before >> 31))) {
                    const Units goes_on = (((letters & ~numerals) | combining_marks(a, b)) >> 1) |
                                          (Units{goes_on_past_numeral(looks, after)} << 31);
                    hit |= starts & ~goes_on;
                }
                const Units ends =
                    (with<kLetterEnds>(look) << 1) | Units{(dot_look_of(p[-1]) & kEndsPhrase) != 0};
                const Units befores = ((with<kLetterBefore>(look) | dots) << 2) |
                                      (Units{(dot_look_of(p[-1]) & kBeforeEnd) != 0} << 1) |
                                      Units{(dot_look_of(p[-2]) & kBeforeEnd) != 0};
                if (const Units phrase_dots = dots & ends & befores) {
                    Units long_word = ~Units{0};
                    for (int k = 2; k <= 5; ++k) long_word &= (letters << k) | (letters_before >> (32 - k));
                    hit |= short_word_dots(p, static_cast<Units>(phrase_dots & ~long_word), 1);
                }
            }
            found[(i - start) / 32] = hit;
        }
        for (std::size_t g = 0; g < (end - start) / 32; ++g)
            for (Units hit = found[g]; hit != 0; hit &= hit - 1)
                hits.push_back(start + g * 32 + static_cast<std::size_t>(std::countr_zero(hit)));
    }
}

// The same, sixty-four units at a time with AVX-512 on one byte a unit: each unit's looks from
// the table in one lookup, its neighbours' by shifting the masks. Only where the reverse runs
// its AVX-512 loop (the level the programs or TORMEL_KERNEL chose). `from` >= 5, the units
// from - 5 to `to` readable, to - from a multiple of 64.
#define TORMEL_SCAN_AVX512 \
    __attribute__((target("avx512f,avx512bw,avx512vbmi,popcnt,bmi"), always_inline)) inline

using Bits = std::uint64_t;

struct alignas(64) LookBytes {
    std::array<std::uint8_t, 128> look;
};

TORMEL_SCAN_AVX512 __m512i units16(char16_t c) {
    return _mm512_set1_epi16(static_cast<short>(c));
}
// The 64 units from p (a, then b) on one byte a unit: ASCII as it is, 0x80 to 0x7FFF as a byte
// from 0x80 up, the rest as 0, which nothing is looked for in.
TORMEL_SCAN_AVX512 __m512i unit_bytes(__m512i a, __m512i b) {
    // The pack takes each 128-bit lane of both halves in turn; the qwords put back in order.
    // (The zero-masked form: GCC warns of the plain one that it starts from an undefined value.)
    return _mm512_maskz_permutexvar_epi64(0xFF, _mm512_set_epi64(7, 5, 3, 1, 6, 4, 2, 0),
                                          _mm512_packus_epi16(a, b));
}
TORMEL_SCAN_AVX512 Bits in_bytes(__m512i v, std::uint8_t from, std::uint8_t count) {
    return _mm512_cmplt_epu8_mask(_mm512_sub_epi8(v, _mm512_set1_epi8(static_cast<char>(from))),
                                  _mm512_set1_epi8(static_cast<char>(count)));
}
// The markers outside ASCII among 32 units.
TORMEL_SCAN_AVX512 Bits markers(__m512i w) {
    return _mm512_cmpeq_epi16_mask(w, units16(u'\u2021')) | _mm512_cmpeq_epi16_mask(w, units16(u'\u01C2'));
}
// The combining marks among 32 units.
TORMEL_SCAN_AVX512 Bits combining_marks(__m512i w) {
    return _mm512_cmplt_epu16_mask(_mm512_sub_epi16(w, units16(0x0300)), units16(0x70));
}
TORMEL_SCAN_AVX512 Bits has(__m512i looks, std::uint8_t bits) {
    return _mm512_test_epi8_mask(looks, _mm512_set1_epi8(static_cast<char>(bits)));
}

[[gnu::target("avx512f,avx512bw,avx512vbmi,popcnt,bmi")]] void wide_hits_512(const char16_t* text,
                                                                             std::size_t from, std::size_t to,
                                                                             const Looks& looks,
                                                                             std::vector<std::size_t>& hits) {
    LookBytes table{};
    std::copy(looks.look.begin(), looks.look.end(), table.look.begin());
    const __m512i looks_low = _mm512_load_si512(table.look.data()),
                  looks_high = _mm512_load_si512(table.look.data() + 64);
    LookBytes dot_table{};
    std::copy(kDotLooks.begin(), kDotLooks.end(), dot_table.look.begin());
    const __m512i dots_low = _mm512_load_si512(dot_table.look.data()),
                  dots_high = _mm512_load_si512(dot_table.look.data() + 64);
    const __m512i x20 = _mm512_set1_epi8(0x20);
    const auto second = static_cast<std::uint8_t>(looks.second);
    auto [letters_before, heads_before, ends_before, befores_before] = bits_before<Bits>(text, from, looks);
    // The groups' hits gathered a chunk at a time, so that nothing in the loop over the groups
    // calls out of it and the loop keeps its state in registers.
    std::array<Bits, kChunk> found{};
    for (std::size_t start = from; start < to; start += kChunk * 64) {
        const std::size_t end = std::min(to, start + kChunk * 64);
        for (std::size_t i = start; i < end; i += 64) {
            const char16_t* const p = text + i;
            const __m512i a = _mm512_loadu_si512(p), b = _mm512_loadu_si512(p + 32);
            const __m512i v = unit_bytes(a, b);
            const Bits ascii = ~_mm512_movepi8_mask(v);
            const __m512i look = _mm512_maskz_permutex2var_epi8(ascii, looks_low, v, looks_high);
            const __m512i folded = _mm512_or_si512(v, x20);
            const Bits letters = in_bytes(folded, u'a', 26);
            const Bits heads = has(look, kDigraphHead);
            const Bits letter_before = (letters << 1) | (letters_before >> 63);
            const Bits head_before = (heads << 1) | (heads_before >> 63);
            // The unit after each: the group's own shifted, the one after the group read alone.
            const char16_t after = p[64];
            const Bits numerals = has(look, kNumeral);
            const Bits second_after =
                (_mm512_cmpeq_epi8_mask(folded, _mm512_set1_epi8(static_cast<char>(second))) >> 1) |
                (Bits{after < 0x80 && (after | 0x20) == second} << 63);
            Bits hit = markers(a) | (markers(b) << 32) | has(look, kUnread | kMarker | kBracket) |
                       (has(look, kHead) & ~second_after) | (has(look, kSecond) & ~head_before);
            // What follows a numeral's capitals only where one starts a word, as the AVX2 scan.
            if (const Bits starts = numerals & ~letter_before) [[unlikely]] {
                const Bits marks = combining_marks(a) | (combining_marks(b) << 32);
                const Bits goes_on =
                    (((letters & ~numerals) | marks) >> 1) | (Bits{goes_on_past_numeral(looks, after)} << 63);
                hit |= starts & ~goes_on;
            }
            // A dot after a unit a phrase ends with and one a phrase may have before that: rare in
            // prose, where dots are not.
            const __m512i dot_look = _mm512_maskz_permutex2var_epi8(ascii, dots_low, v, dots_high);
            const Bits ends = has(dot_look, kEndsPhrase), befores = has(dot_look, kBeforeEnd);
            if (const Bits dots = has(look, kDot) & ((ends << 1) | (ends_before >> 63)) &
                                  ((befores << 2) | (befores_before >> 62))) {
                Bits long_word = ~Bits{0};
                for (int k = 2; k <= 5; ++k) long_word &= (letters << k) | (letters_before >> (64 - k));
                hit |= short_word_dots(p, dots & ~long_word, 1);
            }
            ends_before = ends;
            befores_before = befores;
            found[(i - start) / 64] = hit;
            letters_before = letters;
            heads_before = heads;
        }
        for (std::size_t g = 0; g < (end - start) / 64; ++g)
            for (Bits hit = found[g]; hit != 0; hit &= hit - 1)
                hits.push_back(start + g * 64 + static_cast<std::size_t>(std::countr_zero(hit)));
    }
}
#endif

struct Span {
    std::size_t from, to;
    LatinReason reason;
};

// The stretches of a text left as they are, in order and apart.
class Finder {
public:
    Finder(std::u16string_view text, const LanguageTable& table)
        : text_(text), table_(table), looks_(looks_for(table)) {}
    Finder(const Finder&) = delete;
    Finder& operator=(const Finder&) = delete;
    ~Finder() {
        if (ut_) utext_close(ut_);
    }

    std::vector<Span> run(detail::KeepLatinScan scan) {
        const std::size_t n = text_.size();
        std::size_t i = 0;
        if (scan == detail::KeepLatinScan::Wide && n > 0) {
            for (; i < std::min(kBehind, n); ++i)
                if (hit(i)) look(i);
            // The unit after a group's last is read too.
            if (i < n - 1) group_scan(i, n - 1);
            i = std::max(i, next_);
        }
        const bool every = scan == detail::KeepLatinScan::EveryUnit;
        for (; i < n; ++i)
            if (every || hit(i)) look(i);
        return std::move(spans_);
    }

private:
    // The groups from `i` on that end by `end`, in the widest registers of the level; `i` moves
    // to the first unit no group took.
    void group_scan(std::size_t& i, std::size_t end) {
        if (!sets_fit(looks_)) return;
        std::vector<std::size_t> hits;
#if TORMEL_WIDE_SCAN
        if (wide_here()) {
            if (detail::command_reverse() == detail::reverse_avx512()) {
                const std::size_t to = i + (end - i) / 64 * 64;
                wide_hits_512(text_.data(), i, to, looks_, hits);
                i = to;
            }
            const std::size_t to = i + (end - i) / 32 * 32;
            wide_hits(text_.data(), i, to, looks_, hits);
            i = to;
        }
#endif
#if TORMEL_SSE2_SCAN
        const std::size_t to = i + (end - i) / 16 * 16;
        sse2_hits(
            text_.data(), i, to, looks_, [this](std::size_t at) { return hit(at); }, hits);
        i = to;
#endif
        for (const std::size_t at : hits) look(at);
    }

    void look(std::size_t i) {
        if (i >= next_) look_at(i);
    }

    // Whether the closer look may keep anything at this unit: a letter the table never reads,
    // a digraph's half out of its digraph, a capital of the numerals at a word's start that the
    // word does not go on past, a marker, a '[', a '.' after a word of at most four letters
    // (every phrase without brackets ends so) that ends like one of them. Romanized Russian has
    // hardly any. The wide scans ask the same of 32 or 64 units at a time.
    [[nodiscard]] bool hit(std::size_t i) const {
        const char16_t* const units = text_.data();
        const std::size_t n = text_.size();
        const char16_t u = units[i];
        if (u >= 0x80) return u == u'\u2021' || u == u'\u01C2';
        const std::uint8_t look = looks_.look[u];
        const char16_t after = i + 1 < n ? units[i + 1] : char16_t{0};
        const char16_t before = i > 0 ? units[i - 1] : char16_t{0};
        const auto letter_at = [&](std::size_t back) { return i >= back && ascii_letter(units[i - back]); };
        if (look & (kUnread | kMarker | kBracket)) return true;
        if ((look & kHead) && (after | 0x20) != looks_.second) return true;
        if ((look & kSecond) && !(before < 0x80 && (looks_.look[before] & kDigraphHead))) return true;
        if ((look & kNumeral) && !ascii_letter(before) && !goes_on_past_numeral(looks_, after)) return true;
        return (look & kDot) && i > 0 && ends_dot_phrase(i > 1 ? units[i - 2] : char16_t{0}, before) &&
               !(letter_at(2) && letter_at(3) && letter_at(4) && letter_at(5));
    }

    // The closer look at one unit; returns the last unit looked at.
    std::size_t look_at(std::size_t i) {
        const std::size_t n = text_.size();
        const char16_t* const units = text_.data();
        const char16_t u = units[i];
        next_ = i + 1;
        if (u >= 0x80) {
            if (u == u'\u2021' || u == u'\u01C2') i = marker(i);
            return seen(i);
        }
        const std::uint8_t look = looks_.look[u];
        if ((look & kLooked) == 0) return i;
        if (look & kMarker) return seen(marker(i));
        if (look & kBracket) return seen(bracket(i));
        if (look & kDot) {
            dot(i);
            return seen(i);
        }
        std::size_t last = i;
        if ((look & kNumeral) && numeral(i, last)) return seen(last);
        if (look & kHead && i + 1 < n && (units[i + 1] | 0x20) == looks_.second) return i;
        if (look & kSecond && i > 0 && units[i - 1] < 0x80 && (looks_.look[units[i - 1]] & kDigraphHead))
            return i;
        if (look & (kUnread | kHead | kSecond)) return seen(word(i));
        return i;
    }

    // Where the next look starts: after the last unit looked at and after the last span.
    std::size_t seen(std::size_t last) {
        next_ = std::max({next_, last + 1, done_});
        return next_ - 1;
    }

    void keep(std::size_t from, std::size_t to, LatinReason reason) {
        spans_.push_back({from, to, reason});
        done_ = to;
    }

    // A marker and its one code, letter or digit; returns the last unit looked at.
    std::size_t marker(std::size_t i) {
        if (i + 1 < text_.size() && (ascii_letter(text_[i + 1]) || ascii_digit(text_[i + 1]))) {
            keep(i, i + 2, LatinReason::SubfieldCode);
            return i + 1;
        }
        return i;
    }

    std::size_t bracket(std::size_t i) {
        for (const CataloguingPhrase& p : kCataloguingPhrases) {
            if (p.text.front() != u'[' || !equal_folded(text_.substr(i, p.text.size()), p.text)) continue;
            keep(i, i + p.text.size(), LatinReason::CataloguingPhrase);
            return i + p.text.size() - 1;
        }
        return i;
    }

    // A phrase that ends with this dot, standing on its own; where one starts in a word already
    // kept (ca.), the kept word becomes the phrase.
    bool dot(std::size_t i) {
        if (i == 0) return false;
        const char16_t last = fold(text_[i - 1]);
        for (const CataloguingPhrase& p : kDotPhrases) {
            const std::size_t size = p.text.size();
            if (fold(p.text[size - 2]) != last || size > i + 1) continue;
            const std::size_t from = i + 1 - size;
            if (!equal_folded(text_.substr(from, size), p.text)) continue;
            if ((from > 0 && word_unit(text_[from - 1])) || (i + 1 < text_.size() && word_unit(text_[i + 1])))
                continue;
            if (!spans_.empty() && spans_.back().to == i && spans_.back().from == from) {
                spans_.back() = {from, i + 1, LatinReason::CataloguingPhrase};
                done_ = i + 1;
                return true;
            }
            if (from < done_) continue;
            keep(from, i + 1, LatinReason::CataloguingPhrase);
            return true;
        }
        return false;
    }

    // Whether a word of numeral capitals starting at `i` was settled as one: kept as a numeral,
    // or converted (VI, LI). Words that only look like numerals and hold a letter the table
    // never reads alone (IC, XXXX, MIXI) are left to the reading-back rule.
    bool numeral(std::size_t i, std::size_t& last) {
        if (i > 0 && word_unit(text_[i - 1])) return false;
        std::size_t end = i;
        while (end < text_.size() && text_[end] < 0x80 && (looks_.look[text_[end]] & kNumeral) &&
               detail::is_upper(text_[end]))
            ++end;
        if (end == i || (end < text_.size() && word_unit(text_[end]))) return false;
        const std::u16string_view w = text_.substr(i, end - i);
        const bool unread = w.find_first_of(u"XC") != std::u16string_view::npos;
        if (valid_numeral(w) && (unread || w.size() >= 3 || after_volume_word(i))) {
            keep(i, end, LatinReason::RomanNumeral);
            last = end - 1;
            return true;
        }
        if (unread) return false;
        last = end - 1;
        return true;
    }

    bool after_volume_word(std::size_t i) const {
        std::size_t k = i;
        while (k > 0 && (text_[k - 1] == u' ' || text_[k - 1] == u'\u00A0')) --k;
        if (k == 0 || text_[k - 1] != u'.') return false;
        const std::size_t end = --k;
        while (k > 0 && ascii_letter(text_[k - 1])) --k;
        if (k > 0 && word_unit(text_[k - 1])) return false;
        const std::u16string_view w = text_.substr(k, end - k);
        return std::any_of(kVolumeWords.begin(), kVolumeWords.end(),
                           [&](std::u16string_view v) { return equal_folded(w, v); });
    }

    bool open_breaks() {
        if (breaks_) return true;
        breaks_ = word_breaks();
        if (!breaks_) return false;
        UErrorCode status = U_ZERO_ERROR;
        ut_ = utext_openUChars(nullptr, text_.data(), static_cast<int64_t>(text_.size()), &status);
        if (U_SUCCESS(status)) breaks_->setText(ut_, status);
        if (U_FAILURE(status)) breaks_ = nullptr;
        return breaks_ != nullptr;
    }

    // The UAX #29 word around `i`, across the private-use letters and primes inside it, read
    // back on its own; kept whole where a Latin letter is left unread. Returns the word's last
    // unit, so that its other letters are not looked at again.
    std::size_t word(std::size_t i) {
        if (!open_breaks()) return i;
        const auto at = [](int32_t b) { return static_cast<std::size_t>(b); };
        std::size_t a = at(breaks_->preceding(static_cast<int32_t>(i) + 1));
        std::size_t b = at(breaks_->following(static_cast<int32_t>(i)));
        while (a > 0 && word_unit(text_[a - 1]) && (is_glue(text_[a - 1]) || is_glue(text_[a])))
            a = at(breaks_->preceding(static_cast<int32_t>(a)));
        while (b < text_.size() && word_unit(text_[b]) && (is_glue(text_[b]) || is_glue(text_[b - 1])))
            b = at(breaks_->following(static_cast<int32_t>(b)));
        a = std::max(a, done_);
        for (std::size_t k = i + 1; k < b; ++k)
            if (is_marker(text_[k])) b = k;
        const std::u16string_view w = text_.substr(a, b - a);
        const auto letters = std::count_if(w.begin(), w.end(), [](char16_t u) {
            return word_unit(u) && (U_GET_GC_MASK(u) & U_GC_M_MASK) == 0;
        });
        if (letters < 2) return b - 1;
        const std::u16string read = reverse_romanization(w, table_).text;
        if (std::any_of(read.begin(), read.end(), ascii_letter)) {
            keep(a, b, LatinReason::NotRomanized);
            if (b < text_.size() && text_[b] == u'.') dot(b);
        }
        return b - 1;
    }

    std::u16string_view text_;
    const LanguageTable& table_;
    const Looks& looks_;
    std::vector<Span> spans_;
    std::size_t done_ = 0;  // the end of the last span kept
    std::size_t next_ = 0;  // the first unit not yet looked at
    icu::BreakIterator* breaks_ = nullptr;
    UText* ut_ = nullptr;
};

// What stands for each kept span in the text read in one piece: an ASCII unit that is not a
// letter, which the reverse passes through as it is and which no reading reaches across.
constexpr char16_t kSpanStandIn = u'\u0001';

// The first stand-in from `from` on in a reading that holds one there, eight units a compare
// where SSE2 is at hand: between two stand-ins stand about a hundred units.
std::size_t next_stand_in(std::u16string_view text, std::size_t from) {
#if TORMEL_SSE2_SCAN
    const __m128i stand_in = _mm_set1_epi16(static_cast<short>(kSpanStandIn));
    for (; from + 8 <= text.size(); from += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + from));
        if (const auto found = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(units, stand_in))))
            return from + static_cast<std::size_t>(std::countr_zero(found)) / 2;
    }
#endif
    while (from < text.size() && text[from] != kSpanStandIn) ++from;
    return from;
}

// Stretches shorter than this on average are read in one piece: the wide loops leave a short
// text to the table loop.
constexpr std::size_t kLongStretch = 1024;

// Whether the text may be read in one piece with a stand-in for each span: every span has
// such a unit or an end of the text on both sides, so the stretches between read as they would
// on their own, and the text holds no stand-in of its own.
bool joinable(std::u16string_view text, const std::vector<Span>& spans) {
    const auto apart = [](char16_t u) { return u < 0x80 && !ascii_letter(u); };
    for (const Span& span : spans)
        if ((span.from > 0 && !apart(text[span.from - 1])) ||
            (span.to < text.size() && !apart(text[span.to])))
            return false;
    return text.find(kSpanStandIn) == std::u16string_view::npos;
}

// The text with a stand-in for each span read in one piece, so that the wide loop takes the
// stretches between whole however short, then each stand-in replaced by its span and the places
// moved to the whole text.
Reversed read_joined(std::u16string_view text, const LanguageTable& table, const std::vector<Span>& spans,
                     std::vector<LatinWord>& latin) {
    std::vector<std::size_t> stand_ins;  // of each span, in the joined text
    stand_ins.reserve(spans.size());
    Reversed all;
    {
        std::u16string joined;
        joined.reserve(text.size());
        std::size_t from = 0;
        for (const Span& span : spans) {
            joined.append(text.substr(from, span.from - from));
            stand_ins.push_back(joined.size());
            joined += kSpanStandIn;
            from = span.to;
        }
        joined.append(text.substr(from));
        all = reverse_romanization(joined, table);
    }
    // A unit after k stand-ins moves on by the lengths of their spans less one each.
    std::vector<std::size_t> grown(spans.size() + 1, 0);
    for (std::size_t i = 0; i < spans.size(); ++i)
        grown[i + 1] = grown[i] + (spans[i].to - spans[i].from) - 1;
    std::vector<std::size_t> written;  // each stand-in's unit in the reading
    written.reserve(spans.size());
    for (std::size_t i = 0, from = 0; i < spans.size(); ++i) {
        written.push_back(next_stand_in(all.text, from));
        from = written.back() + 1;
        const std::u16string_view word = text.substr(spans[i].from, spans[i].to - spans[i].from);
        latin.push_back(
            {spans[i].from, written.back() + grown[i], word.size(), std::u16string(word), spans[i].reason});
    }
    // Each stand-in replaced by its span in place, from the end, so that the reading is not
    // copied into a text of its own.
    std::size_t end = all.text.size();
    all.text.resize(end + grown.back());
    char16_t* const units = all.text.data();
    for (std::size_t i = spans.size(); i-- > 0;) {
        std::copy_backward(units + written[i] + 1, units + end, units + end + grown[i + 1]);
        const std::u16string_view word = text.substr(spans[i].from, spans[i].to - spans[i].from);
        std::copy(word.begin(), word.end(), units + written[i] + grown[i]);
        end = written[i];
    }
    // The places come in the order of the text: each search goes on from where the last ended.
    struct Mover {
        const std::vector<std::size_t>& stand_ins;
        const std::vector<std::size_t>& grown;
        std::size_t before = 0, last = 0;
        std::size_t operator()(std::size_t unit) {
            if (unit < last)
                before = static_cast<std::size_t>(std::lower_bound(stand_ins.begin(), stand_ins.end(), unit) -
                                                  stand_ins.begin());
            while (before < stand_ins.size() && stand_ins[before] < unit) ++before;
            last = unit;
            return unit + grown[before];
        }
    };
    Mover source{stand_ins, grown}, target{written, grown};
    for (AmbiguousPlace& place : all.ambiguous) {
        place.source = source(place.source);
        place.target = target(place.target);
    }
    if (all.first_untied_pair) all.first_untied_pair = Mover{stand_ins, grown}(*all.first_untied_pair);
    return all;
}

// The text read with the spans left as they are: the stretches between read on their own, as
// the reverse's driver does with the words a predicate keeps.
Reversed read_around(std::u16string_view text, const LanguageTable& table, const std::vector<Span>& spans,
                     std::vector<LatinWord>& latin) {
    // Long stretches read on their own as fast, without copying the text twice.
    if (text.size() < kLongStretch * spans.size() && joinable(text, spans))
        return read_joined(text, table, spans, latin);
    Reversed all;
    latin.reserve(latin.size() + spans.size());
    std::size_t from = 0;
    for (const Span& span : spans) {
        detail::append_reverse(all, text, from, span.from, table);
        const std::u16string_view word = text.substr(span.from, span.to - span.from);
        latin.push_back({span.from, all.text.size(), word.size(), std::u16string(word), span.reason});
        all.text += word;
        from = span.to;
    }
    detail::append_reverse(all, text, from, text.size(), table);
    return all;
}

constexpr bool cyrillic_letter(char16_t u) {
    return u >= 0x0400 && u <= 0x052F;
}

// The other reading of a place appended to `out`, in the case of the letters read there: the
// first a capital where theirs is, the rest capitals too in a word of capitals.
void append_other_cased(std::u16string& out, std::u16string_view other, std::u16string_view read,
                        bool all_capitals) {
    const bool capital = !read.empty() && detail::cyrillic_small(read[0]) != read[0];
    for (std::size_t i = 0; i < other.size(); ++i)
        out += capital && (i == 0 || all_capitals) ? detail::cyrillic_capital(other[i]) : other[i];
}

// The spellings a call has asked the dictionary about and its answers: their letters end to end
// in one string, found by their hash in a table of where they stand in it, so that a new
// spelling costs no allocation of its own.
class AskedSpellings {
public:
    // The dictionary's answer on `spelling`, asked only the first time.
    bool knows(const Dictionary& dictionary, std::u16string_view spelling) {
        if (2 * (count_ + 1) > slots_.size()) grow();
        const std::size_t hash = std::hash<std::u16string_view>{}(spelling);
        std::size_t i = hash & (slots_.size() - 1);
        for (; slots_[i].used; i = (i + 1) & (slots_.size() - 1))
            if (slots_[i].hash == hash && letters_of(slots_[i]) == spelling) return slots_[i].known;
        slots_[i] = {hash, letters_.size(), spelling.size(), dictionary.knows(spelling), true};
        letters_.append(spelling);
        ++count_;
        return slots_[i].known;
    }

private:
    struct Slot {
        std::size_t hash = 0, at = 0, length = 0;
        bool known = false, used = false;
    };
    std::u16string_view letters_of(const Slot& slot) const {
        return std::u16string_view(letters_).substr(slot.at, slot.length);
    }
    void grow() {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(std::max<std::size_t>(64, 2 * old.size()), Slot{});
        for (const Slot& slot : old) {
            if (!slot.used) continue;
            std::size_t i = slot.hash & (slots_.size() - 1);
            while (slots_[i].used) i = (i + 1) & (slots_.size() - 1);
            slots_[i] = slot;
        }
    }
    std::vector<Slot> slots_;  // a power of two, at most half used
    std::u16string letters_;
    std::size_t count_ = 0;
};

// Each ambiguous place's word asked both ways; the places the dictionary settles are dropped,
// and the other reading written where only it is a word.
void settle(ReadBack& back, const LanguageTable& table, const Dictionary* dictionary) {
    Reversed& r = back.reversed;
    if (!dictionary) {
        back.verdicts.assign(r.ambiguous.size(), Verdict::Unchecked);
        return;
    }
    const auto capital = [](char16_t u) { return detail::cyrillic_small(u) != u; };
    struct Split {
        std::size_t at, length;
        std::u16string letters;
    };
    std::vector<AmbiguousPlace> kept;
    kept.reserve(r.ambiguous.size());
    back.verdicts.reserve(r.ambiguous.size());
    // Words repeat in a text (общество, ещё), and a word with two places is asked about in the
    // reading of both: each spelling is asked once.
    AskedSpellings asked;
    // The same two buffers serve every place, so that once grown a place allocates nothing.
    std::u16string word, other_word;
    std::vector<Split> split;  // the other reading written, in order
    for (const AmbiguousPlace& place : r.ambiguous) {
        const std::size_t t = place.target;
        const std::size_t n = place.target_length;
        const std::u16string_view read =
            t + n <= r.text.size() ? std::u16string_view(r.text).substr(t, n) : std::u16string_view();
        const detail::languages::Ambiguity* ambiguity =
            read.empty() ? nullptr : detail::languages::ambiguity_read_as(table, read);
        if (ambiguity == nullptr) {
            kept.push_back(place);
            back.verdicts.push_back(Verdict::Unchecked);
            continue;
        }
        // The word's letters, across the marks left on them (an accent the romanization kept),
        // which the dictionary does not spell.
        std::size_t from = t, to = t + n;
        while (from > 0 && (cyrillic_letter(r.text[from - 1]) || detail::is_combining_mark(r.text[from - 1])))
            --from;
        while (to < r.text.size() && (cyrillic_letter(r.text[to]) || detail::is_combining_mark(r.text[to])))
            ++to;
        word.clear();
        std::size_t at = 0;  // the place's letters in `word`
        for (std::size_t k = from; k < to; ++k) {
            if (k == t) at = word.size();
            if (!detail::is_combining_mark(r.text[k])) word += r.text[k];
        }
        const bool all_capitals = word.size() > 1 && std::all_of(word.begin(), word.end(), capital);
        const std::size_t rest = std::min(at + n, word.size());
        other_word.assign(word, 0, at);
        append_other_cased(other_word, ambiguity->other(), read, all_capitals);
        const std::size_t letters = other_word.size() - at;
        other_word.append(word, rest);
        const bool one = asked.knows(*dictionary, word);
        const bool two = asked.knows(*dictionary, other_word);
        if (two && !one) split.push_back({t, n, other_word.substr(at, letters)});
        if (one != two) continue;
        kept.push_back(place);
        back.verdicts.push_back(one ? Verdict::BothWords : Verdict::NeitherWord);
    }
    r.ambiguous = std::move(kept);
    if (split.empty()) return;
    std::u16string text;
    text.reserve(r.text.size() + split.size());
    std::size_t from = 0;
    for (const Split& s : split) {
        text.append(r.text, from, s.at - from);
        text += s.letters;
        from = s.at + s.length;
    }
    text.append(r.text, from);
    r.text = std::move(text);
    // Every position after a place written otherwise moves by the difference in its letters.
    const auto moved = [&](std::size_t target) {
        std::size_t out = target;
        for (const Split& s : split) {
            if (s.at >= target) break;
            out = out + s.letters.size() - s.length;
        }
        return out;
    };
    for (AmbiguousPlace& place : r.ambiguous) place.target = moved(place.target);
    for (LatinWord& word : back.latin) word.target = moved(word.target);
}

ReadBack read_with_scan(std::u16string_view text, const ReadBackOptions& options,
                        detail::KeepLatinScan scan) {
    const LanguageTable& table = options.table ? *options.table : kRussian;
    ReadBack back;
    std::vector<Span> spans;
    if (options.keep_latin) spans = Finder(text, table).run(scan);
    back.reversed =
        spans.empty() ? reverse_romanization(text, table) : read_around(text, table, spans, back.latin);
    settle(back, table, options.dictionary);
    return back;
}

}  // namespace

ReadBack read_back(std::u16string_view text, const ReadBackOptions& options) {
    return read_with_scan(text, options, detail::KeepLatinScan::Wide);
}

ReadBack detail::read_back_with(KeepLatinScan scan, std::u16string_view text,
                                const ReadBackOptions& options) {
    return read_with_scan(text, options, scan);
}

namespace {

// The reason's words appended to `out`, for describe and for a message built in one string.
void append_reason(std::u16string& out, LatinReason reason, const LanguageTable& table) {
    switch (reason) {
        case LatinReason::NotRomanized: out.append(u"it cannot be romanized ").append(table.name); return;
        case LatinReason::RomanNumeral: out.append(u"it is a Roman numeral"); return;
        case LatinReason::SubfieldCode: out.append(u"it is a subfield code"); return;
        case LatinReason::CataloguingPhrase: out.append(u"it is a cataloguing phrase"); return;
    }
}

}  // namespace

std::u16string describe(LatinReason reason, const LanguageTable& table) {
    std::u16string out;
    append_reason(out, reason, table);
    return out;
}

std::u16string message(const LatinWord& word, const LanguageTable& table) {
    constexpr std::u16string_view left = u"\" left as Latin: ";
    // Room for the longest reason, so that a report is one allocation.
    constexpr std::size_t kReason = 32;
    std::u16string out;
    out.reserve(1 + word.word.size() + left.size() + kReason + table.name.size());
    out.append(u"\"").append(word.word).append(left);
    append_reason(out, word.reason, table);
    return out;
}

std::u16string_view describe(Verdict verdict) {
    switch (verdict) {
        case Verdict::Unchecked: return {};
        case Verdict::BothWords: return u"both are words";
        case Verdict::NeitherWord: return u"neither is a word";
    }
    return {};
}

namespace {

// The place's ambiguity, if its letters are still one's reading.
const detail::languages::Ambiguity* ambiguity_at(const Reversed& reversed, const AmbiguousPlace& place,
                                                 const LanguageTable& table) {
    const std::u16string_view text = reversed.text;
    return place.target + place.target_length <= text.size()
               ? detail::languages::ambiguity_read_as(table, text.substr(place.target, place.target_length))
               : nullptr;
}

// "\"lj\" read as љ; лј is also possible", the letters in small ones.
std::u16string ambiguity_report(const detail::languages::Ambiguity* ambiguity) {
    if (ambiguity == nullptr) return u"\"shch\" read as щ; шч is also possible";
    UErrorCode status = U_ZERO_ERROR;
    std::u16string sequence = ambiguity->sequence;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_SUCCESS(status)) {
        const icu::UnicodeString composed = nfc->normalize(
            icu::UnicodeString(false, sequence.data(), static_cast<int32_t>(sequence.size())), status);
        if (U_SUCCESS(status))
            sequence.assign(composed.getBuffer(), static_cast<std::size_t>(composed.length()));
    }
    return u"\"" + sequence + u"\" read as " + std::u16string(ambiguity->reading()) + u"; " +
           std::u16string(ambiguity->other()) + u" is also possible";
}

}  // namespace

std::vector<ReadBackReport> reports(const ReadBack& read, const LanguageTable& table) {
    const std::vector<AmbiguousPlace>& places = read.reversed.ambiguous;
    std::vector<ReadBackReport> out;
    out.reserve(places.size() + read.latin.size());
    // A table has a few ambiguities and a text many places of each: each one's words are
    // composed once a call, and every report of it is one copy of them.
    std::vector<std::pair<const detail::languages::Ambiguity*, std::u16string>> worded;
    const auto wording = [&](const detail::languages::Ambiguity* ambiguity) -> const std::u16string& {
        for (const auto& [known, words] : worded)
            if (known == ambiguity) return words;
        return worded.emplace_back(ambiguity, ambiguity_report(ambiguity)).second;
    };
    constexpr std::u16string_view kColon = u": ";
    std::size_t p = 0, w = 0;
    while (p < places.size() || w < read.latin.size()) {
        if (w == read.latin.size() || (p < places.size() && places[p].source < read.latin[w].source)) {
            const std::u16string& words = wording(ambiguity_at(read.reversed, places[p], table));
            const std::u16string_view verdict = p < read.verdicts.size() ? describe(read.verdicts[p]) : u"";
            std::u16string text;
            text.reserve(words.size() + (verdict.empty() ? 0 : kColon.size() + verdict.size()));
            text.append(words);
            if (!verdict.empty()) text.append(kColon).append(verdict);
            out.push_back({places[p++].source, std::move(text)});
        } else {
            out.push_back({read.latin[w].source, message(read.latin[w], table)});
            ++w;
        }
    }
    return out;
}

ReadBack read_back_into(const TextBox& output, TextBox& input, Clipboard& clipboard,
                        const ReadBackOptions& options) {
    ReadBack back = read_back(output.read_text(), options);
    input.write_text(back.reversed.text);
    // As the key does: the clipboard gets the text computed here, not a read-back of the box.
    clipboard.put_text(back.reversed.text);
    return back;
}

}  // namespace tormel
