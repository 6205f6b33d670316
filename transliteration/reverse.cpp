#include "transliteration/reverse.hpp"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace tormel {
namespace {

// ASCII letters: what each reads as on its own, and whether the letters after it or the
// marks on it can change that.
enum Kind : std::uint8_t { kPass, kPlain, kSpecial };

struct AsciiTable {
    std::array<char16_t, 128> cyrillic{};
    std::array<Kind, 128> kind{};
};

constexpr AsciiTable make_ascii() {
    AsciiTable t{};
    constexpr std::u16string_view latin = u"abvgdeziklmnoprstufy";
    constexpr std::u16string_view small = u"абвгдезиклмнопрстуфы";
    static_assert(latin.size() == small.size());
    for (std::size_t i = 0; i < latin.size(); ++i) {
        const auto lower = static_cast<std::size_t>(latin[i]);
        t.cyrillic[lower] = small[i];
        t.cyrillic[lower - 0x20] = static_cast<char16_t>(small[i] - 0x20);
    }
    for (std::size_t c = 0; c < 128; ++c) t.kind[c] = t.cyrillic[c] ? kPlain : kPass;
    // Starters of zh kh ch sh shch and of the tied pairs, and the letters that take a mark.
    for (const char16_t c : std::u16string_view(u"zkcstiefy")) {
        t.kind[c] = kSpecial;
        t.kind[c - 0x20] = kSpecial;
    }
    return t;
}

constexpr AsciiTable kAscii = make_ascii();

constexpr bool is_upper(char16_t c) {
    return c >= u'A' && c <= u'Z';
}
constexpr char16_t lower(char16_t c) {
    return is_upper(c) ? static_cast<char16_t>(c + 0x20) : c;
}
constexpr char16_t cyrillic_capital(char16_t small) {
    if (small >= 0x0430 && small <= 0x044F) return static_cast<char16_t>(small - 0x20);
    if (small >= 0x0450 && small <= 0x045F) return static_cast<char16_t>(small - 0x50);
    return static_cast<char16_t>(small - 1);  // U+0460.. pairs capital, small
}
constexpr char16_t cased(char16_t small, bool capital) {
    return capital ? cyrillic_capital(small) : small;
}

// e, i, f or y and the mark that makes it another letter; 0 for anything else.
constexpr char16_t marked(char16_t c, char16_t mark) {
    const char16_t l = lower(c);
    char16_t small = 0;
    if (l == u'e')
        small = mark == 0x0308 ? u'ё' : mark == 0x0307 ? u'э' : 0;
    else if (l == u'i')
        small = mark == 0x0306 ? u'й' : mark == 0x0304 ? u'і' : 0;
    else if (l == u'f')
        small = mark == 0x0307 ? u'ѳ' : 0;
    else if (l == u'y')
        small = mark == 0x0307 ? u'ѵ' : 0;
    return small ? cased(small, c != l) : 0;
}

// The letter of a tied pair, by its first letter's case; 0 where the two letters are no pair.
constexpr char16_t tied(char16_t first, char16_t second) {
    const char16_t l = lower(first);
    const char16_t l2 = lower(second);
    const char16_t small = l == u't'    ? (l2 == u's' ? u'ц' : 0)
                           : l != u'i'  ? 0
                           : l2 == u'a' ? u'я'
                           : l2 == u'u' ? u'ю'
                           : l2 == u'e' ? u'ѣ'
                                        : 0;
    return small ? cased(small, first != l) : 0;
}

constexpr char16_t kTie = 0x0361;
constexpr char16_t kLeftHalf = 0xFE20;
constexpr char16_t kRightHalf = 0xFE21;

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

    UnicodeFacts() {
        for (char32_t c = 0x0300; c < 0x0370; ++c)
            combining_class[c - 0x0300] =
                static_cast<std::uint8_t>(u_getCombiningClass(static_cast<UChar32>(c)));
        UErrorCode status = U_ZERO_ERROR;
        const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
        if (U_FAILURE(status)) return;  // precomposed letters then pass through as they are
        for (char32_t c = 0x00C0; c < kDecomposedEnd; ++c) {
            icu::UnicodeString d;
            if (!nfd->getDecomposition(static_cast<UChar32>(c), d)) continue;
            if (d.length() < 2 || d.length() > 4) continue;
            const char16_t base = d.charAt(0);
            if (base >= 128 || kAscii.cyrillic[base] == 0) continue;
            Decomposition& entry = decomposition[c];
            entry.base = base;
            entry.count = static_cast<std::uint8_t>(d.length() - 1);
            for (int i = 1; i < d.length(); ++i) entry.marks[static_cast<std::size_t>(i - 1)] = d.charAt(i);
            if (entry.count == 1) direct[c] = marked(base, entry.marks[0]);
        }
    }

    [[nodiscard]] std::uint8_t ccc(char16_t u) const {
        if (u < 0x0300) return 0;
        if (u < 0x0370) return combining_class[u - 0x0300];
        if (u >= 0xD800 && u <= 0xDFFF) return 0;  // halves of pairs stand for themselves
        return static_cast<std::uint8_t>(u_getCombiningClass(u));
    }
};

const UnicodeFacts& facts() {
    static const UnicodeFacts f;
    return f;
}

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
// open after t T i I; then a tied pair that a right half may still close; then й or і, after
// which a tie is no longer free to join (it belongs to the letter before the breve); then ш,
// as state 0 but that it remembers a "shch" may have begun, and the c or C after it, whose
// h is the one that asks for a closer look. Every other ch is just ч.
constexpr std::u16string_view kStateLetters = u"zkcstiefyZKCSTIEFYcC";
constexpr std::size_t kOwnLetterStates = 18;  // the letters' own; the last two follow ш
constexpr std::u16string_view kTieLetters = u"tTiI";
constexpr std::u16string_view kPairLetters = u"цЦяЯюЮѣѢ";
constexpr std::size_t kFirstLetterState = 1;
constexpr std::size_t kFirstTieState = kFirstLetterState + kStateLetters.size();
constexpr std::size_t kFirstPairState = kFirstTieState + kTieLetters.size();
constexpr std::size_t kBreveState = kFirstPairState + kPairLetters.size();
constexpr std::size_t kAfterShState = kBreveState + 1;
constexpr std::size_t kStates = kAfterShState + 1;
constexpr std::size_t kAfterShLetterState = kFirstLetterState + kOwnLetterStates;

// How many units of the text the open state covers: the closer look reads them again.
constexpr std::size_t units_open(std::size_t state) {
    if (state == 0 || state == kAfterShState) return 0;
    if (state < kFirstTieState) return 1;
    if (state < kFirstPairState) return 2;
    return 3;  // a pair; after й or і, the closer look counts back itself
}

struct StepTable {
    std::array<std::uint8_t, 0x10000> column{};
    std::array<std::uint32_t, kStates * kColumns> entries{};
    // The next state of each entry, as the index of its first entry: the loop's one chain
    // from unit to unit is then a single load.
    std::array<std::uint16_t, kStates * kColumns> following{};
    std::array<std::uint32_t, 128> letter_state{};  // the state an ASCII unit leaves, 0 for most

    explicit StepTable(const UnicodeFacts& uf) {
        column.fill(kOtherColumn);
        for (char16_t c = 0; c < 128; ++c) column[c] = static_cast<std::uint8_t>(c);
        for (char16_t c = 0x0300; c < 0x0370; ++c)
            column[c] = static_cast<std::uint8_t>(kMarkColumn + (c - 0x0300));
        column[kLeftHalf] = kLeftColumn;
        column[kRightHalf] = kRightColumn;
        column[0x02B9] = kSoftColumn;
        column[0x02BA] = kHardColumn;
        for (std::size_t i = 0; i < kOwnLetterStates; ++i)
            letter_state[kStateLetters[i]] = static_cast<std::uint32_t>(kFirstLetterState + i);
        for (std::size_t state = 0; state < kStates; ++state)
            for (std::size_t col = 0; col < kColumns; ++col)
                entries[state * kColumns + col] = entry(uf, state, static_cast<std::uint8_t>(col));
        for (std::size_t i = 0; i < entries.size(); ++i)
            following[i] = static_cast<std::uint16_t>((entries[i] >> kStateShift) * kColumns);
    }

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

    [[nodiscard]] std::uint32_t entry(const UnicodeFacts& uf, std::size_t state, std::uint8_t col) const {
        if (state == kAfterShState) {
            if (col == u'c' || col == u'C') return put(col, kAfterShLetterState + (col == u'C' ? 1 : 0));
            return entry(uf, 0, col);
        }
        if (col == kOtherColumn) return kCheck;
        if (state >= kFirstTieState && state < kFirstPairState) {
            // An open tie: only its second letter closes it here.
            const char16_t letter = col < 128 ? tied(kTieLetters[state - kFirstTieState], col) : char16_t{0};
            if (!letter) return kCheck;
            return rewrite(letter, kFirstPairState + kPairLetters.find(letter));
        }
        if (col == kSoftColumn || col == kHardColumn) return put(col == kSoftColumn ? u'ь' : u'ъ', 0) | kSign;
        if (col < 128) {
            const char16_t c = col;
            const std::uint32_t plain = put(kAscii.cyrillic[c] ? kAscii.cyrillic[c] : c, letter_state[c]);
            if (state >= kFirstLetterState && state < kFirstTieState) {
                const char16_t prev = kStateLetters[state - kFirstLetterState];
                const bool capital = is_upper(prev);
                const char16_t l = lower(prev);
                if ((c == u'h' || (capital && c == u'H')) &&
                    (l == u'z' || l == u'k' || l == u'c' || l == u's')) {
                    const char16_t small = l == u'z' ? u'ж' : l == u'k' ? u'х' : l == u'c' ? u'ч' : u'ш';
                    // Only a ch after ш may end "shch", and only then needs the closer look.
                    if (l == u's') return cased(small, capital) | next(kAfterShState);
                    const bool after_sh = state >= kAfterShLetterState;
                    return cased(small, capital) | next(0) | (after_sh ? kCheck : 0);
                }
                const char16_t cl = lower(c);
                if ((l == u't' && cl == u's') || (l == u'i' && (cl == u'a' || cl == u'u' || cl == u'e')))
                    return kCheck | kAdvance;  // a pair that a right half may yet tie
            }
            return plain;
        }
        const char16_t mark = col == kLeftColumn    ? kLeftHalf
                              : col == kRightColumn ? kRightHalf
                                                    : static_cast<char16_t>(0x0300 + (col - kMarkColumn));
        const std::uint8_t ccc = uf.ccc(mark);
        const std::uint32_t pass = put(mark, 0);
        if (state == 0) return pass;
        if (state < kFirstTieState) {
            const char16_t prev = kStateLetters[state - kFirstLetterState];
            const char16_t l = lower(prev);
            if (l == u'z' || l == u'k' || l == u'c' || l == u's') return pass;
            if (l == u't' || l == u'i') {
                if (mark == kTie || mark == kLeftHalf)  // the tie counts once its pair is read
                    return kAscii.cyrillic[prev] | next(kFirstTieState + kTieLetters.find(prev));
                if (l == u'i') {
                    if (const char16_t letter = marked(prev, mark)) return rewrite(letter, kBreveState);
                }
                return kCheck;
            }
            if (const char16_t letter = marked(prev, mark)) return rewrite(letter, 0);
            return ccc == 230 ? pass : kCheck;
        }
        if (state < kBreveState) {
            if (mark == kRightHalf) return rewrite(kPairLetters[state - kFirstPairState], 0);
            return ccc == 230 ? pass : kCheck;
        }
        return ccc == 234 ? kCheck : put(mark, kBreveState);  // after й or і, to the end of its marks
    }
};

const StepTable& steps() {
    static const StepTable table(facts());
    return table;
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

Cluster cluster_at(const char16_t* p, const char16_t* end, const UnicodeFacts& uf) {
    Cluster c;
    c.next = p + 1;
    const char16_t u = *p;
    if (u < 128) {
        if (!kAscii.cyrillic[u] && lower(u) != u'h' && lower(u) != u'c') return c;
        c.base = u;
    } else if (u < kDecomposedEnd && uf.decomposition[u].base) {
        const Decomposition& d = uf.decomposition[u];
        c.base = d.base;
        for (std::uint8_t i = 0; i < d.count; ++i) {
            c.marks[c.count] = d.marks[i];
            c.classes[c.count] = uf.ccc(d.marks[i]);
            ++c.count;
        }
    } else {
        return c;
    }
    while (c.next != end && c.count < c.marks.size()) {
        const std::uint8_t ccc = uf.ccc(*c.next);
        if (ccc == 0) break;
        c.marks[c.count] = *c.next;
        c.classes[c.count] = ccc;
        ++c.count;
        ++c.next;
    }
    return c;
}

class Reader {
public:
    Reader(std::u16string_view text, bool unit_by_unit)
        : first_(text.data()), end_(text.data() + text.size()), unit_by_unit_(unit_by_unit) {}

    Reversed run() {
        // Written in place into the result, grown a block's worst case at a time: a reading
        // may look back at what it wrote just before, across any block boundary.
        constexpr std::size_t kBlock = 2048;
        const auto size = static_cast<std::size_t>(end_ - first_);
        out_.text.resize(size + size / 8 + kBlockRoom);
        o_ = out_.text.data();
        const char16_t* p = first_;
        while (p != end_) {
            make_room();
            const char16_t* const block_end =
                p + std::min<std::size_t>(kBlock, static_cast<std::size_t>(end_ - p));
            p = block(p, block_end);
        }
        // A tie left open at the very end went unwritten: read its letter again.
        if (const std::size_t state = state_ / kColumns; state >= kFirstTieState && state < kFirstPairState) {
            --o_;
            general(end_ - units_open(state));
        }
        out_.text.resize(written());
        fix_sign_case();
        return std::move(out_);
    }

private:
    // Worst case of a block: every unit a precomposed letter of three marks, and the last
    // reading running on over four clusters of up to seventeen units past the block's end.
    static constexpr std::size_t kBlockRoom = 4 * (2048 + 4 * 17);

    const char16_t* const first_;
    const char16_t* const end_;
    const bool unit_by_unit_;
    Reversed out_;
    std::vector<std::size_t> signs_;
    const UnicodeFacts& uf_ = facts();
    char16_t* o_ = nullptr;
    const StepTable& steps_ = steps();
    std::uint32_t state_ = 0;  // the table's open state for the next unit, kept across blocks
    std::array<std::size_t, 2048> block_signs_;

    void make_room() {
        const std::size_t at = written();
        if (out_.text.size() - at >= kBlockRoom) return;
        out_.text.resize(std::max(out_.text.size() * 2, at + kBlockRoom));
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

    // ASCII through the step table; the common marked letters and tied pairs directly; the
    // rest the general way. Only the rarer branches look ahead.
    const char16_t* block(const char16_t* p, const char16_t* const block_end) {
        if (unit_by_unit_) {
            while (p < block_end) p = *p < 0x80 ? general(p) : other(p);
            return p;
        }
        char16_t* o = o_;
        char16_t* const text = out_.text.data();
        const StepTable& table = steps_;
        std::size_t* const signs = block_signs_.data();
        std::size_t found = 0;
        std::uint32_t seen = 0;
        std::uint32_t state = state_;  // the open state, by its first entry
        while (p < block_end) {
            const char16_t c = *p;
            const std::size_t at = state + table.column[c];
            const std::uint32_t e = table.entries[at];
            if (!(e & kCheck)) [[likely]] {
                const std::size_t advance = (e >> 16) & 1;
                signs[found] = static_cast<std::size_t>(o - text);
                found += (e >> 18) & 1;
                o[static_cast<std::ptrdiff_t>(advance) - 1] = static_cast<char16_t>(e);
                o += advance;
                seen |= e;
                state = table.following[at];
                ++p;
                continue;
            }
            o_ = o;
            p = closer_look(p, c, state / kColumns, e);
            o = o_;
            state = state_;
        }
        o_ = o;
        state_ = state;
        if (seen & kSeen) out_.ties_or_marks_seen = true;
        signs_.insert(signs_.end(), signs, signs + found);
        return p;
    }

    // What the table leaves to a closer look: reads the open units again the general way.
    // Sets state_ for the unit after.
    const char16_t* closer_look(const char16_t* p, char16_t c, std::size_t state, std::uint32_t e) {
        state_ = 0;
        if (c < 0x80 && state >= kFirstLetterState && state < kFirstTieState) return checked(p, c, e);
        if (state == kBreveState) {
            // й or і and the marks after it, all written one for one but the breve.
            if (uf_.ccc(c) != 234)
                state = 0;
            else {
                const char16_t* letter = p - 1;
                while (letter != first_ && uf_.ccc(*letter) != 0) --letter;
                o_ -= (p - letter) - 1;
                return general(letter);
            }
        }
        const std::size_t open = units_open(state);
        if (open == 0) {
            if (c < kDecomposedEnd && uf_.direct[c] && at(p, 1) < 0x0300) {
                out_.ties_or_marks_seen = true;
                put(uf_.direct[c]);
                return p + 1;
            }
            return other(p);
        }
        --o_;
        return general(p - open);
    }

    // A pair of ASCII letters the table marks: "ch" that may end "shch", or the second letter
    // of ts, ia, iu, ie. Sets state_ for the unit after it.
    const char16_t* checked(const char16_t* p, char16_t c, std::uint32_t e) {
        if (!(e & kAdvance)) {
            // ч over the c just written; with "sh" before it, the four letters are one щ.
            o_[-1] = static_cast<char16_t>(e);
            const auto from = static_cast<std::size_t>(p - first_);
            if (from >= 3 && written() >= 2 && (o_[-2] == u'ш' || o_[-2] == u'Ш')) {
                const bool small = p[-3] == u's' && p[-2] == u'h' && p[-1] == u'c' && c == u'h';
                const bool capital = p[-3] == u'S' && ((p[-2] == u'h' && p[-1] == u'c' && c == u'h') ||
                                                       (p[-2] == u'H' && p[-1] == u'C' && c == u'H'));
                if (small || capital) {
                    --o_;
                    o_[-1] = capital ? u'Щ' : u'щ';
                    out_.ambiguous.push_back({from - 3, 4, written() - 1, 1});
                }
            }
            state_ = steps_.letter_state[c] * kColumns;
            return p + 1;
        }
        if (at(p, 1) >= 0x0300) {
            // A mark on the second letter, perhaps the right half of a tie.
            --o_;
            return general(p - 1);
        }
        if (lower(c) != u'e') note_untied(p - 1);
        put(kAscii.cyrillic[c]);
        state_ = steps_.letter_state[c] * kColumns;
        return p + 1;
    }

    void put(char16_t u) { *o_++ = u; }

    void put_rest(const Cluster& c) {
        for (int i = 0; i < c.count; ++i)
            if (!(c.consumed & (1u << i))) put(c.marks[static_cast<std::size_t>(i)]);
    }

    // Any letter with a reading, marks and all.
    const char16_t* general(const char16_t* p) {
        const UnicodeFacts& uf = uf_;
        Cluster c1 = cluster_at(p, end_, uf);
        if (c1.base == 0) {
            put(*p);
            return p + 1;
        }
        const char16_t l = lower(c1.base);
        const bool capital = c1.base != l;

        if (c1.count == 0 && (l == u'z' || l == u'k' || l == u'c' || l == u's') && c1.next != end_) {
            Cluster c2 = cluster_at(c1.next, end_, uf);
            const bool h = c2.base == u'h' || (capital && c2.base == u'H');
            if (h) {
                // The letters after the first are all small or, after a capital, all capitals.
                const bool group_capital = c2.base == u'H';
                if (l == u's' && c2.count == 0 && c2.next != end_) {
                    Cluster c3 = cluster_at(c2.next, end_, uf);
                    if (c3.base == (group_capital ? u'C' : u'c') && c3.count == 0 && c3.next != end_) {
                        Cluster c4 = cluster_at(c3.next, end_, uf);
                        if (c4.base == (group_capital ? u'H' : u'h')) {
                            out_.ambiguous.push_back({static_cast<std::size_t>(p - first_), 4, written(), 1});
                            put(cased(u'щ', capital));
                            put_rest(c4);
                            return c4.next;
                        }
                    }
                }
                put(cased(l == u'z' ? u'ж' : l == u'k' ? u'х' : l == u'c' ? u'ч' : u'ш', capital));
                put_rest(c2);
                return c2.next;
            }
        }

        if ((l == u't' || l == u'i') && c1.next != end_) {
            Cluster c2 = cluster_at(c1.next, end_, uf);
            const char16_t letter = tied(c1.base, c2.base);
            if (letter) {
                const bool tie = c1.take(234, kTie) || c1.take(230, kLeftHalf);
                // A right half alone ties only a first letter with no mark above it.
                const bool right = (tie || c1.first_of_class(230) < 0) && c2.take(230, kRightHalf);
                if (tie || right) {
                    out_.ties_or_marks_seen = true;
                    put(letter);
                    put_rest(c1);
                    put_rest(c2);
                    return c2.next;
                }
                if (c1.count == 0 && lower(c2.base) != u'e') note_untied(p);
            }
        }

        const int above = c1.first_of_class(230);
        const char16_t letter =
            above < 0 ? char16_t{0} : marked(c1.base, c1.marks[static_cast<std::size_t>(above)]);
        if (letter) {
            c1.consumed = static_cast<std::uint16_t>(c1.consumed | (1u << above));
            out_.ties_or_marks_seen = true;
            put(letter);
        } else if (l == u'c' || l == u'h') {
            // Part of zh kh ch sh only; on its own it has no Cyrillic counterpart.
            put(*p);
            return p + 1;
        } else {
            put(kAscii.cyrillic[c1.base]);
        }
        put_rest(c1);
        return c1.next;
    }

    // Everything outside ASCII: the private-use letters, the signs, precomposed letters.
    const char16_t* other(const char16_t* p) {
        const char16_t u = *p;
        switch (u) {
            case 0x02BA:
            case 0xE06F: return sign(p, u'ъ');
            case 0x02B9:
            case 0xE064: return sign(p, u'ь');
            // Primes are signs only inside a word: after a digit they are minutes and seconds.
            case 0x2033: return is_cyrillic_letter(last_written()) ? sign(p, u'ъ') : pass(p);
            case 0x2032: return is_cyrillic_letter(last_written()) ? sign(p, u'ь') : pass(p);
            case 0xE1FC: return letter(p, u'Ё');
            case 0xE209: return letter(p, u'ё');
            case 0xE1B9: return letter(p, u'Й');
            case 0xE1C3: return letter(p, u'й');
            case 0xE1D3: return letter(p, u'Э');
            case 0xE1E9: return letter(p, u'э');
            case 0xE24A:
            case 0xE254: return private_pair(p, u == 0xE24A, {0xE25C, 0xE266, u'ц'}, {0, 0, 0});
            case 0xE244:
            case 0xE24E: return private_pair(p, u == 0xE244, {0xE25E, 0xE268, u'ю'}, {0xE256, 0xE260, u'я'});
            default: break;
        }
        if (u < kDecomposedEnd && uf_.decomposition[u].base) return general(p);
        return pass(p);
    }

    const char16_t* pass(const char16_t* p) {
        put(*p);
        return p + 1;
    }

    const char16_t* letter(const char16_t* p, char16_t cyrillic) {
        out_.ties_or_marks_seen = true;
        put(cyrillic);
        return p + 1;
    }

    struct RightHalves {
        char16_t capital, small, letter;
    };

    const char16_t* private_pair(const char16_t* p, bool capital, RightHalves a, RightHalves b) {
        if (p + 1 != end_) {
            for (const RightHalves& r : {a, b}) {
                if (r.letter && (p[1] == r.capital || p[1] == r.small)) {
                    out_.ties_or_marks_seen = true;
                    put(cased(r.letter, capital));
                    return p + 2;
                }
            }
        }
        return pass(p);
    }

    // Capital Ъ and Ь romanize as the small ones do; they are written small here and made
    // capitals at the end inside all-capital words, where the letters around them show it.
    const char16_t* sign(const char16_t* p, char16_t small) {
        signs_.push_back(written());
        put(small);
        return p + 1;
    }

    static constexpr bool is_cyrillic_letter(char16_t u) { return u >= 0x0400 && u <= 0x04FF; }
    static constexpr bool is_sign(char16_t u) { return u == u'ъ' || u == u'ь' || u == u'Ъ' || u == u'Ь'; }
    static constexpr bool is_small(char16_t u) {
        return (u >= 0x0430 && u <= 0x045F) || (u >= 0x0460 && (u & 1));
    }

    // A word is all capitals when it holds at least two letters other than the signs and
    // every one of them is a capital: one capital letter, as in "Въ", shows nothing.
    void fix_sign_case() {
        std::u16string& t = out_.text;
        const UnicodeFacts& uf = facts();
        auto in_word = [&](char16_t u) { return is_cyrillic_letter(u) || uf.ccc(u) != 0; };
        for (const std::size_t s : signs_) {
            // Most words are small letters: the first small one settles it.
            std::size_t letters = 0;
            bool small = false;
            auto look = [&](char16_t u) {
                if (is_sign(u)) return true;
                if (!in_word(u)) return false;
                if (is_cyrillic_letter(u)) {
                    ++letters;
                    small = is_small(u);
                }
                return !small;
            };
            for (std::size_t i = s; i-- > 0 && look(t[i]);) {
            }
            for (std::size_t i = s + 1; !small && i < t.size() && look(t[i]); ++i) {
            }
            if (letters >= 2 && !small) t[s] = cyrillic_capital(t[s]);
        }
    }
};

}  // namespace

Reversed reverse_romanization(std::u16string_view text) {
    return Reader(text, false).run();
}

std::vector<AmbiguousPlace> reverse_into(const TextBox& output, TextBox& input, Clipboard& clipboard) {
    Reversed back = reverse_romanization(output.read_text());
    input.write_text(back.text);
    // As the key does: the clipboard gets the text computed here, not a read-back of the box.
    clipboard.put_text(std::move(back.text));
    return std::move(back.ambiguous);
}

namespace detail {

Reversed reverse_unit_by_unit(std::u16string_view text) {
    return Reader(text, true).run();
}

}  // namespace detail

}  // namespace tormel
