// The steps' table of the other languages' reverse: for each pair of unit classes, what the
// closer look reads there wherever the units after the pair cannot change it, so that the loop
// of one unit at a time goes on without asking which kind of reading each is. Every entry
// repeats a decision of the closer look (Reader::one_step and what it calls); a pair of
// classes whose reading depends on more than the entry holds is left to the closer look.
#include <unicode/uchar.h>

#include <algorithm>

#include "transliteration/reverse_language_rules.hpp"
#include "transliteration/reverse_rules.hpp"

namespace tormel::detail::languages {
namespace {

using Steps = LanguageRules::Steps;

constexpr char16_t kTie = u'\u0361', kLeftHalf = u'\uFE20';

// The classes past ASCII that every table has; those of single units follow them.
enum : std::uint8_t {
    kOther = 128,  // anything the closer look must read, marks unknown to the table among them
    kInertLow,     // below U+0300: no letter, mark or sign of the table, nothing to take apart
    kInertHigh,    // the same from U+0370 on, and no mark
    kTieClass,
    kHalvesClass,
    kFirstOwn,
};

enum class Own : std::uint8_t { kNone, kMark, kSign, kPrecomposed };

// The marks from U+0370 on, looked up once for every table: ICU answers each slowly.
const std::bitset<0x10000>& marks_from_greek() {
    static const std::bitset<0x10000> marks = [] {
        std::bitset<0x10000> found;
        for (UChar32 u = 0x0370; u < 0x10000; ++u)
            if (u < 0xD800 || u > 0xDFFF) found.set(static_cast<std::size_t>(u), u_getCombiningClass(u) != 0);
        return found;
    }();
    return marks;
}

constexpr bool is_ascii_letter(char16_t u) {
    return u < 0x80 && is_latin_letter(u);
}

constexpr std::size_t kEvery = Steps::kStopsEvery, kNone = Steps::kStopsNone, kMark = Steps::kStopsMark;
constexpr std::uint32_t kCloser = Steps::kCloser | (kEvery << Steps::kStopShift);

std::uint32_t entry(char16_t letter, unsigned units, std::uint32_t flags = 0, std::size_t stop = kNone) {
    return letter | (units << 16) | flags | (static_cast<std::uint32_t>(stop) << Steps::kStopShift);
}

class Builder {
public:
    explicit Builder(LanguageRules& r) : r_(r), st_(r.steps) {
        for (const char16_t base : r.other_bases) lowest_other_ = std::min(lowest_other_, base);
    }

    void build() {
        classify();
        st_.stops.assign(3, {});
        for (std::size_t c = 0; c < Steps::kClasses; ++c) {
            set(st_.stops[kEvery], c);
            if (may_be_mark(c)) set(st_.stops[kMark], c);
        }
        st_.entries.assign(classes_ * Steps::kClasses, kCloser);
        for (std::size_t c0 = 0; c0 < classes_; ++c0)
            for (std::size_t c1 = 0; c1 < Steps::kClasses; ++c1)
                st_.entries[c0 * Steps::kClasses + c1] = reading(c0, c1);
        for (char16_t a = 0; a < 0x80; ++a)
            for (char16_t b = 0; b < 0x80; ++b)
                st_.tied[a * 128u + b] =
                    is_ascii_letter(b) ? r_.tie_letter[a * 128u + lower(b)] : char16_t{0};
    }

private:
    using Stop = std::array<std::uint8_t, Steps::kClasses>;

    static void set(Stop& stop, std::size_t c) { stop[c] = 1; }

    [[nodiscard]] bool is_mark(char16_t u) const {
        return u >= 0x0370 ? marks_.test(u) : u >= 0x0300 && r_.ccc(u) != 0;
    }
    [[nodiscard]] bool is_other_base(char16_t u) const { return u >= lowest_other_ && r_.is_other_base(u); }

    [[nodiscard]] bool is_variant_sign(char16_t u) const {
        return std::any_of(r_.variant_signs.begin(), r_.variant_signs.end(),
                           [&](const auto& v) { return v.first == u; });
    }

    [[nodiscard]] char16_t base_of(char16_t u) const {
        return u < kDecomposedEnd ? r_.decompositions[u].base : char16_t{0};
    }

    // As the closer look asks whether a spelling goes on into a unit past ASCII.
    [[nodiscard]] bool continues_into(const std::bitset<128>& letters, char16_t u) const {
        const char16_t base = base_of(u);
        return (base != 0 && (base >= 0x80 || letters.test(base))) || is_other_base(u);
    }

    void classify() {
        for (std::size_t u = 0; u < 0x80; ++u) st_.unit_class[u] = static_cast<std::uint8_t>(u);
        classes_ = kFirstOwn;
        for (std::size_t i = 0x80; i < 0x10000; ++i) {
            const auto u = static_cast<char16_t>(i);
            st_.unit_class[i] = class_of(u);
        }
    }

    std::uint8_t own_class(char16_t u, Own kind, char16_t letter) {
        if (classes_ == Steps::kClasses) return kOther;
        unit_[classes_] = u;
        own_[classes_] = kind;
        letter_[classes_] = letter;
        return static_cast<std::uint8_t>(classes_++);
    }

    std::uint8_t class_of(char16_t u) {
        if (u == kTie) return kTieClass;
        if (u == kLeftHalf) return kHalvesClass;
        if (is_variant_sign(u) || is_other_base(u)) return kOther;
        if (base_of(u) != 0) {
            const char16_t letter = r_.precomposed_letter[u];
            if (letter == 0) return kOther;
            return own_class(u, Own::kPrecomposed, letter);
        }
        for (const auto& [unit, small] : r_.signs)
            if (unit == u) return own_class(u, Own::kSign, small);
        if (u >= 0x0300 && u < 0x0370) {
            const bool known = is_mark(u) && std::any_of(r_.marked.begin(), r_.marked.end(),
                                                         [&](const Piece& piece) { return piece.mark == u; });
            if (!known) return kOther;
            return own_class(u, Own::kMark, 0);
        }
        if (is_mark(u)) return kOther;
        return u < 0x0300 ? kInertLow : kInertHigh;
    }

    [[nodiscard]] bool may_be_mark(std::size_t c) const {
        if (c == kOther || c == kTieClass || c == kHalvesClass) return true;
        return c >= kFirstOwn && c < classes_ && is_mark(unit_[c]);
    }

    // The stops of a pair of ASCII letters: a third letter that may make a longer spelling, a
    // mark, a unit past ASCII that a spelling may go on into.
    std::size_t pair_stop(const LanguageRules::Pair& pair) {
        Stop stop{};
        for (std::size_t c = 0; c < Steps::kClasses; ++c) {
            const bool stops = c < 0x80 ? pair.thirds.test(c)
                                        : may_be_mark(c) || (c >= kFirstOwn && c < classes_ &&
                                                             continues_into(pair.thirds, unit_[c]));
            if (stops) set(stop, c);
        }
        const auto found = std::find(st_.stops.begin(), st_.stops.end(), stop);
        if (found != st_.stops.end()) return static_cast<std::size_t>(found - st_.stops.begin());
        if (st_.stops.size() == Steps::kMaxStops) return kEvery;
        st_.stops.push_back(stop);
        return st_.stops.size() - 1;
    }

    // What the closer look reads from a unit of class c0 before one of class c1.
    std::uint32_t reading(std::size_t c0, std::size_t c1) {
        if (c0 < 0x80) return ascii_reading(static_cast<char16_t>(c0), c1);
        if (c0 == kInertLow || c0 == kInertHigh) return entry(0, 1, Steps::kRaw);
        if (c0 < kFirstOwn) return kCloser;
        switch (own_[c0]) {
            case Own::kSign: return entry(letter_[c0], 1, Steps::kSign);
            case Own::kPrecomposed: return may_be_mark(c1) ? kCloser : entry(letter_[c0], 1, Steps::kSeen);
            default: return kCloser;
        }
    }

    std::uint32_t ascii_reading(char16_t u, std::size_t c1) {
        if (c1 < 0x80) {
            switch (r_.step[std::size_t{u} * 128 + c1]) {
                case LanguageRules::kAlone: return entry(r_.ascii[u], 1);
                case LanguageRules::kPair: {
                    const std::uint8_t index = r_.pair_at[std::size_t{u} * 128 + c1];
                    if (index == 0) return kCloser;
                    const LanguageRules::Pair& pair = r_.pairs[index - 1u];
                    const std::size_t stop = pair_stop(pair);
                    if (stop == kEvery) return kCloser;
                    return entry(pair.letter, 2, pair.ambiguity >= 0 ? Steps::kPlace : 0, stop);
                }
                default: return kCloser;
            }
        }
        // Past ASCII only a letter looks at the unit after it.
        if (!is_ascii_letter(u)) return entry(u, 1);
        if (c1 == kTieClass) return entry(0, 3, Steps::kTied | Steps::kSeen, kMark);
        if (c1 == kHalvesClass) return entry(0, 4, Steps::kTied | Steps::kHalves | Steps::kSeen, kMark);
        if (c1 == kInertLow) return entry(r_.ascii[u], 1);
        if (c1 < kFirstOwn || c1 >= classes_) return kCloser;
        const char16_t next = unit_[c1];
        if (own_[c1] == Own::kMark) {
            const char16_t letter = r_.marked_letter[u * 0x70u + (next - 0x0300u)];
            return letter != 0 ? entry(letter, 2, Steps::kSeen, kMark) : kCloser;
        }
        if (next < 0x0300 && !(r_.opens.test(u) && continues_into(r_.continues[u], next)))
            return entry(r_.ascii[u], 1);
        return kCloser;
    }

    LanguageRules& r_;
    Steps& st_;
    const std::bitset<0x10000>& marks_ = marks_from_greek();
    char16_t lowest_other_ = 0xFFFF;
    std::size_t classes_ = kFirstOwn;
    std::array<char16_t, Steps::kClasses> unit_{}, letter_{};
    std::array<Own, Steps::kClasses> own_{};
};

}  // namespace

void find_steps(LanguageRules& rules) {
    Builder(rules).build();
}

}  // namespace tormel::detail::languages
