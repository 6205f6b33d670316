// What the reverse knows of a language other than Russian, derived from its rows
// (transliteration/languages.hpp) at the first use: each spelling as the Latin letters and
// marks it is made of, the tied pairs, the signs, and the sequences that two readings share.
// Russian keeps its own faster derivation (reverse_rules.hpp); these tables are read by a
// longest match over the spellings, which has no limit on the digraphs' second letters (the
// j of Serbian lj, the s of Belarusian ts) nor on the letters under a tie. Private to this
// folder.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "transliteration/reverse.hpp"
#include "transliteration/table.hpp"

namespace tormel::detail::languages {

// One Latin letter of a spelling with the one mark the romanization puts over it, 0 for none.
struct Piece {
    char16_t base = 0;
    char16_t mark = 0;
    friend bool operator==(const Piece&, const Piece&) = default;
};

inline constexpr std::size_t kMaxPieces = 4;

// A letter's spelling, as the reverse matches it: the pieces, in the case they are written.
struct Spelling {
    std::array<Piece, kMaxPieces> pieces{};
    std::uint8_t size = 0;
    char16_t letter = 0;
    bool all_capitals = false;  // the spelling of a capital inside an all-capital word (SHCH)
    int ambiguity = -1;         // index in LanguageRules::ambiguities, -1 for none
    bool last_opens = false;    // a spelling as long or longer starts with its last letter
};

// A spelling whose last letter begins another spelling, as long or longer; by their places in
// LanguageRules::untied.
struct Overlap {
    std::uint16_t first = 0, second = 0;
};

// A sequence of the romanization that is one letter and also the spellings of two or more
// (Serbian lj: љ, and л then ј): `letter` the one, `alternative` the others, all small. Where
// a spelling's last letter begins another spelling (Belarusian tsh), `letter` is what is read
// and `alternative` the first spelling's letter with the rest.
struct Ambiguity {
    std::u16string sequence;
    std::u16string letter;
    std::u16string alternative;
    // The letters are the usual reading and the one letter is of older texts (Belarusian шч
    // against the obsolete щ): the reverse writes the letters.
    bool letters_first = false;

    [[nodiscard]] std::u16string_view reading() const { return letters_first ? alternative : letter; }
    [[nodiscard]] std::u16string_view other() const { return letters_first ? letter : alternative; }
};

// A precomposed Latin letter taken apart: its base and marks, as NFD has them.
struct Decomposition {
    char16_t base = 0;
    std::uint8_t count = 0;
    std::array<char16_t, 3> marks{};
};

inline constexpr char16_t kDecomposedEnd = 0x1F00;  // Latin-1 to Latin Extended Additional

struct LanguageRules {
    const LanguageTable* table = nullptr;
    // The spellings not under a tie, longest first; by their first piece's base.
    std::vector<Spelling> untied;
    // The untied spellings by the ASCII letter they start with, longest first; the rest.
    std::array<std::vector<std::uint16_t>, 128> starting;
    std::vector<std::uint16_t> starting_other;
    std::vector<Spelling> tied;  // two pieces, a tie between them
    std::vector<Piece> marked;   // every letter-and-mark pair a spelling holds
    std::vector<Ambiguity> ambiguities;
    std::vector<Overlap> overlaps;
    // The letters of one Latin letter alone, 0 where that letter is no spelling by itself.
    std::array<char16_t, 128> alone{};
    // Whether an ASCII letter begins a spelling of more than itself or a tied pair: the loop
    // then looks at the unit after it (`continues`) before it writes `alone`.
    std::bitset<128> opens;
    // The pairs of ASCII letters a longer spelling or a tied pair begins with, by first letter.
    std::array<std::bitset<128>, 128> continues{};
    // The bases outside ASCII that are letters of the table themselves (Serbian đ).
    std::vector<char16_t> other_bases;
    // The sign a unit is read as (ʹ ь, ʺ ъ), small; and the variants read so only right after
    // a letter of the script (the primes).
    std::vector<std::pair<char16_t, char16_t>> signs, variant_signs;
    // The signs that no spelling continues into: an ASCII letter before one reads alone.
    std::vector<char16_t> quiet_signs;
    std::vector<Decomposition> decompositions;  // by unit, below kDecomposedEnd

    // What the loop reads without the closer look, each only where nothing after it can
    // change the reading. Two ASCII letters (kh, lj), by pair_at (its place in `pairs` plus
    // one, 0 for none); `thirds` the letters after them that may make a longer spelling.
    struct Pair {
        char16_t letter = 0;
        int ambiguity = -1;
        std::bitset<128> thirds;
        // The longer spellings of ASCII letters it begins (sh: shch), longest first.
        std::vector<std::uint16_t> longer;
        // The spellings of ASCII letters from its second letter on that win over it (ts: sh,
        // shch), longest first.
        std::vector<std::uint16_t> overlaps;
    };
    std::vector<Pair> pairs;
    std::vector<std::uint8_t> pair_at;  // 128 * 128, by first and second letter
    // A tied pair by its first letter and its second in small, 0 for none.
    std::vector<char16_t> tie_letter;  // 128 * 128
    // A letter and one mark U+0300..U+036F over it, 0 for none; the same precomposed.
    std::vector<char16_t> marked_letter;       // 128 * 0x70
    std::vector<char16_t> precomposed_letter;  // by unit, below kDecomposedEnd
    // What the closer look reads at an ASCII letter before a letter with one mark over it, the
    // mark decomposed or not, where nothing after the two can change it: the spelling of both
    // (Serbian dž), or, with none, the first letter alone; `untied` where the two are a tied
    // pair's letters without the tie (Macedonian dž). By the first letter, the second's base
    // and its mark.
    struct MarkedPair {
        char16_t first = 0, second = 0, mark = 0;
        const Spelling* spelling = nullptr;
        bool untied = false;
    };
    std::vector<MarkedPair> marked_pairs;
    // A tied pair whose second letter has one mark (Macedonian d͡ž), by the first letter, the
    // second's base in small and its mark.
    struct MarkedTie {
        char16_t first = 0, second = 0, mark = 0, letter = 0;
    };
    std::vector<MarkedTie> marked_ties;
    // The bases outside ASCII that are a whole spelling alone and begin no longer one, with
    // their letters; the ASCII letters that a spelling or tied pair continues into such a base.
    std::vector<std::pair<char16_t, char16_t>> other_alone;
    std::bitset<128> before_other;
    // What an ASCII unit followed by another begins, by the two: itself alone (`ascii`, the
    // letter or the unit as it is), a pair of `pairs`, itself alone where the two are a tied
    // pair's letters without the tie (the old letter ѣ's among them), or the closer look.
    enum Step : std::uint8_t { kAlone, kPair, kUntied, kUntiedOld, kGeneral };
    std::array<std::uint8_t, std::size_t{128} * 128> step{};
    std::array<char16_t, 128> ascii{};
    std::array<std::uint8_t, 0x70> combining_class{};  // U+0300..U+036F

    // The pairs of ASCII units `step` does not read alone, for a scan sixteen bytes wide:
    // groups of first units that the same second units stop, each set as a bitmap by the
    // unit's low four bits (bit n: the unit 16 * n + low). More first units than groups share
    // the last group, which then stops a few pairs that read alone too: the scan only finds
    // where to look, `step` still says.
    static constexpr std::size_t kScanGroups = 4;
    struct ScanGroup {
        std::array<std::uint8_t, 16> first{}, second{};
    };
    std::array<ScanGroup, kScanGroups> scan{};
    std::size_t scan_groups = 0;
    // `opens` as a bitmap of the scan's layout.
    std::array<std::uint8_t, 16> opens_bitmap{};
    // The precomposed letters of the table lie in [precomposed_first, precomposed_end); the
    // marks, ties and signs between them none.
    char16_t precomposed_first = 0, precomposed_end = 0;
    // `ascii` by the unit's high four bits and its low ones, its low bytes and its high ones.
    std::array<std::array<std::uint8_t, 16>, 8> ascii_low{}, ascii_high{};
    // Bit n: some unit 16 * n .. 16 * n + 15 is not its own reading in `ascii`.
    std::uint8_t ascii_mapped = 0;

    // What the loop of one unit at a time reads without a branch on what kind of reading it is
    // (a pair, a tied pair, a marked letter, a sign, a precomposed letter): by the classes of
    // the unit and the one after it, the letter, how many units it takes, what it records and
    // the classes of the unit after those that would change it. A class is the ASCII unit
    // itself or one of the units past ASCII the table reads on its own; what it does not know
    // is left to the closer look.
    struct Steps {
        static constexpr std::size_t kClasses = 256;
        // An entry: the letter in the low 16 bits, the units it takes in the next 3, then the
        // flags, and the index of its stops in the top 6.
        static constexpr std::uint32_t kCloser = 1u << 19;  // the closer look reads it
        static constexpr std::uint32_t kTied = 1u << 20;    // the letter is the tied pair's
        static constexpr std::uint32_t kHalves = 1u << 21;  // the tie is in halves
        static constexpr std::uint32_t kSeen = 1u << 22;    // a tie or mark seen
        static constexpr std::uint32_t kSign = 1u << 23;    // the letter is a sign
        static constexpr std::uint32_t kPlace = 1u << 24;   // an ambiguous place, of two units
        static constexpr std::uint32_t kRaw = 1u << 25;     // the unit itself
        static constexpr unsigned kStopShift = 26;
        static constexpr std::size_t kMaxStops = 64;
        // The first stops: of every class (what the closer look reads), of none, of the classes
        // that may be a mark; then those of the pairs.
        static constexpr std::uint32_t kStopsEvery = 0, kStopsNone = 1, kStopsMark = 2;
        // The top 16 bits of a unit read alone: one unit, no flag, no stops.
        static constexpr std::uint32_t kAloneHigh = 1u | (kStopsNone << (kStopShift - 16));
        std::array<std::uint8_t, 0x10000> unit_class{};
        std::vector<std::uint32_t> entries;  // by the first unit's class, then the second's
        // The classes of the unit after a reading that leave it to the closer look.
        std::vector<std::array<std::uint8_t, kClasses>> stops;  // 1 where it stops
        // A tied pair's letter by the first letter and the second in either case, 0 for none
        // and for a second unit past ASCII (read as 0).
        std::array<char16_t, std::size_t{128} * 128> tied{};
    };
    Steps steps;

    [[nodiscard]] bool is_other_base(char16_t u) const;
    [[nodiscard]] std::span<const std::uint16_t> starting_with(char16_t base) const;
    // Whether the table puts `mark` over `base` in some spelling.
    [[nodiscard]] bool has_marked(char16_t base, char16_t mark) const;
    [[nodiscard]] std::uint8_t ccc(char16_t u) const;
};

// Fills `rules.steps` from the rest of the rules.
void find_steps(LanguageRules& rules);

// The rules of a language's table, derived once and kept for the life of the program.
[[nodiscard]] const LanguageRules& rules_for(const LanguageTable& table);

// The sequences a table reads with two answers, each once (Russian: shch, щ or шч).
[[nodiscard]] const std::vector<Ambiguity>& ambiguities(const LanguageTable& table);

// The ambiguity whose written reading is `reading` (in any case), nullptr for none.
[[nodiscard]] const Ambiguity* ambiguity_read_as(const LanguageTable& table, std::u16string_view reading);

// The Cyrillic text of a romanized one by a table other than Russian's: what every loop of
// the reverse reads for such a table.
// `wide` false: one unit at a time throughout, as every loop reads without the wide scan.
// `wide` true: in the blocks of the processor level the Russian reverse runs at.
[[nodiscard]] Reversed read(std::u16string_view text, const LanguageTable& table, bool wide = true);

// The same with every unit read by the closer look and none by the steps' table: what that
// table is checked against.
[[nodiscard]] Reversed read_closely(std::u16string_view text, const LanguageTable& table);

// The same at the level of that name ("avx512", "avx2", "plain"), or the nearest below it
// that this build and processor run.
[[nodiscard]] Reversed read_at_level(std::u16string_view text, const LanguageTable& table,
                                     std::string_view level);

}  // namespace tormel::detail::languages
