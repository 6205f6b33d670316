// Back to Cyrillic by the tables of the languages other than Russian: a longest match over
// the spellings their rows write, in every form (a tie U+0361 or its halves, marks decomposed
// or precomposed, NFC and NFD mixed), with the sequences that two readings share reported.
// Most units are a letter that stands for itself: those go through two table lookups, and
// only a letter that may begin a longer spelling, a mark, a sign or a precomposed letter
// takes the closer look.
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TORMEL_LANGUAGES_AVX2 1
#include <immintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <deque>
#include <mutex>
#include <utility>

#include "transliteration/kernels.hpp"
#include "transliteration/languages.hpp"
#include "transliteration/processor.hpp"
#include "transliteration/reverse_language_rules.hpp"
#include "transliteration/reverse_reader.hpp"
#include "transliteration/reverse_rules.hpp"

namespace tormel::detail::languages {
namespace {

constexpr char16_t kTie = u'\u0361', kLeftHalf = u'\uFE20', kRightHalf = u'\uFE21';

constexpr bool is_ascii_letter(char16_t u) {
    return u < 0x80 && is_latin_letter(u);
}

bool is_sign_unit(char16_t u) {
    return u_charType(u) == U_MODIFIER_LETTER;
}

// Letters that LC marks as of older texts, whose sequence is read as the modern letters.
struct OlderLetter {
    const LanguageTable* table;
    char16_t letter;
};
// Belarusian щ: obsolete (Old Belarusian and some early twentieth-century texts); shch is шч.
constexpr std::array<OlderLetter, 1> kOlderLetters = {{{&kBelarusian, u'щ'}}};

// The letters a precomposed or decomposed spelling is made of; false where it is none.
bool pieces_of(std::u16string_view spelt, std::vector<Piece>& pieces, bool& tied) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status)) return false;
    const icu::UnicodeString d =
        nfd->normalize(icu::UnicodeString(false, spelt.data(), static_cast<int32_t>(spelt.size())), status);
    if (U_FAILURE(status)) return false;
    pieces.clear();
    tied = false;
    for (int32_t i = 0; i < d.length(); ++i) {
        const char16_t u = d.charAt(i);
        if (u == kTie) {
            if (pieces.size() != 1) return false;
            tied = true;
        } else if (u_getCombiningClass(u) == 0) {
            if (pieces.size() == kMaxPieces) return false;
            pieces.push_back({u, 0});
        } else {
            if (pieces.empty() || pieces.back().mark != 0) return false;
            pieces.back().mark = u;
        }
    }
    return !pieces.empty() && (!tied || pieces.size() == 2);
}

std::u16string text_of(const Spelling& s) {
    std::u16string out;
    for (std::size_t i = 0; i < s.size; ++i) {
        out += s.pieces[i].base;
        if (s.pieces[i].mark) out += s.pieces[i].mark;
    }
    return out;
}

bool is_older(const LanguageTable& table, char16_t letter) {
    return std::any_of(kOlderLetters.begin(), kOlderLetters.end(),
                       [&](const OlderLetter& o) { return o.table == &table && o.letter == letter; });
}

// Every key of the table once, with its LC / MARC 21 spelling; then the word-final ones.
template <class F>
void for_each_spelling(const LanguageTable& table, F f) {
    std::vector<char16_t> seen;
    const auto once = [&](char16_t key) {
        if (std::find(seen.begin(), seen.end(), key) != seen.end()) return;
        seen.push_back(key);
        f(key, spelling(table, key, OutputForm::LcMarc21));
    };
    for (const TableRow& row : table.letters) once(row.key);
    for (const FormRow& row : table.form_rows) once(row.key);
    for (const TableRow& row : table.word_final) f(row.key, row.out);
}

std::vector<const Spelling*> small_spellings(const LanguageRules& r) {
    std::vector<const Spelling*> small;
    for (const Spelling& s : r.untied)
        if (cyrillic_small(s.letter) == s.letter) small.push_back(&s);
    return small;
}

// The letters of the fewest small spellings, other than `whole`, that write these pieces;
// false where none do.
bool segmented(const std::vector<const Spelling*>& small, const Piece* pieces, std::size_t n,
               const Spelling* whole, std::u16string& letters) {
    // best[i]: the fewest spellings that write pieces i.., and the first of them.
    std::vector<std::size_t> best(n + 1, n + 1);
    std::vector<const Spelling*> first(n + 1, nullptr);
    best[n] = 0;
    for (std::size_t i = n; i-- > 0;) {
        for (const Spelling* part : small) {
            if (part == whole || part->size > n - i) continue;
            if (!std::equal(part->pieces.begin(), part->pieces.begin() + part->size, pieces + i)) continue;
            if (best[i + part->size] + 1 < best[i]) {
                best[i] = best[i + part->size] + 1;
                first[i] = part;
            }
        }
    }
    if (best[0] > n) return false;
    letters.clear();
    for (std::size_t i = 0; i < n; i += first[i]->size) letters += first[i]->letter;
    return true;
}

// The sequences of the untied spellings that other spellings, two or more, write too: the
// fewest of them, found over the small spellings.
void find_ambiguities(LanguageRules& r) {
    const std::vector<const Spelling*> small = small_spellings(r);
    for (const Spelling* whole : small) {
        const std::size_t n = whole->size;
        if (n < 2) continue;
        Ambiguity a{text_of(*whole), std::u16string(1, whole->letter), {}, is_older(*r.table, whole->letter)};
        if (!segmented(small, whole->pieces.data(), n, whole, a.alternative)) continue;
        const auto index = static_cast<int>(r.ambiguities.size());
        r.ambiguities.push_back(std::move(a));
        // The capital's spellings share the small letter's place.
        for (Spelling& s : r.untied) {
            if (cyrillic_small(s.letter) != whole->letter || s.size != n) continue;
            bool same = true;
            for (std::size_t i = 0; i < n; ++i)
                same = same && lower(s.pieces[i].base) == whole->pieces[i].base &&
                       s.pieces[i].mark == whole->pieces[i].mark;
            if (same) s.ambiguity = index;
        }
    }
}

// Two spellings where the last letter of the first is the first of the second, as long or
// longer (Belarusian ts and sh, shch): the second is read, the letters of the first before it
// alone (tsh is тш, tshch тшч), and the first's reading is the other (цг).
void find_overlaps(LanguageRules& r) {
    const std::vector<const Spelling*> small = small_spellings(r);
    for (std::size_t i = 0; i < r.untied.size(); ++i) {
        const Spelling& s = r.untied[i];
        if (s.size < 2) continue;
        for (std::size_t j = 0; j < r.untied.size(); ++j) {
            const Spelling& n = r.untied[j];
            if (n.size < s.size || n.pieces[0] != s.pieces[s.size - 1]) continue;
            const auto index = static_cast<std::uint16_t>(i);
            r.overlaps.push_back({index, static_cast<std::uint16_t>(j)});
            r.untied[i].last_opens = true;
            // The ambiguity reported, by the small spellings.
            if (cyrillic_small(s.letter) != s.letter || cyrillic_small(n.letter) != n.letter) continue;
            Ambiguity a;
            for (std::size_t k = 0; k + 1 < s.size; ++k) {
                a.sequence += s.pieces[k].base;
                if (s.pieces[k].mark) a.sequence += s.pieces[k].mark;
                a.letter += r.alone[s.pieces[k].base];
            }
            a.sequence += text_of(n);
            const Ambiguity* own =
                n.ambiguity >= 0 ? &r.ambiguities[static_cast<std::size_t>(n.ambiguity)] : nullptr;
            a.letter += own ? own->reading() : std::u16string_view(&n.letter, 1);
            std::u16string rest;
            if (!segmented(small, n.pieces.data() + 1, n.size - 1u, nullptr, rest)) continue;
            a.alternative = s.letter + rest;
            r.ambiguities.push_back(std::move(a));
        }
    }
}

// The readings the loop takes without the closer look: pairs of ASCII letters that are one
// spelling and no tied pair, tied pairs of ASCII letters, a letter with its one mark, where no
// longer spelling starts with them.
void find_direct_readings(LanguageRules& r) {
    r.pair_at.assign(std::size_t{128} * 128, 0);
    r.tie_letter.assign(std::size_t{128} * 128, 0);
    r.marked_letter.assign(std::size_t{128} * 0x70, 0);
    r.precomposed_letter.assign(kDecomposedEnd, 0);
    const auto starts_longer = [&](const Piece& piece) {
        return std::any_of(r.untied.begin(), r.untied.end(),
                           [&](const Spelling& o) { return o.size > 1 && o.pieces[0] == piece; }) ||
               std::any_of(r.tied.begin(), r.tied.end(),
                           [&](const Spelling& o) { return o.pieces[0] == piece; });
    };
    for (const Spelling& s : r.tied) {
        const Piece a = s.pieces[0], b = s.pieces[1];
        if (a.base >= 0x80 || b.base >= 0x80 || a.mark || b.mark) continue;
        r.tie_letter[a.base * 128u + lower(b.base)] = s.letter;
    }
    for (std::size_t i = 0; i < r.untied.size(); ++i) {
        const Spelling& s = r.untied[i];
        const Piece a = s.pieces[0], b = s.pieces[1];
        if (s.size == 1 && a.mark && a.base < 0x80 && a.mark >= 0x0300 && a.mark < 0x0370 &&
            !starts_longer(a))
            r.marked_letter[a.base * 0x70u + (a.mark - 0x0300u)] = s.letter;
        if (s.size != 2 || a.base >= 0x80 || b.base >= 0x80 || a.mark || b.mark) continue;
        if (r.tie_letter[a.base * 128u + lower(b.base)] || r.pair_at[a.base * 128u + b.base]) continue;
        if (s.ambiguity >= 0 && r.ambiguities[static_cast<std::size_t>(s.ambiguity)].letters_first) continue;
        LanguageRules::Pair pair;
        pair.letter = s.letter;
        pair.ambiguity = s.ambiguity;
        bool plain = true;
        for (std::size_t j = 0; j < r.untied.size(); ++j) {
            const Spelling& o = r.untied[j];
            if (o.size <= 2 || o.pieces[0] != a || o.pieces[1] != b) continue;
            plain = plain && o.pieces[2].base < 0x80;
            pair.thirds.set(o.pieces[2].base & 0x7F);
            bool ascii = !o.last_opens;
            for (std::size_t k = 2; k < o.size; ++k)
                ascii = ascii && o.pieces[k].base < 0x80 && !o.pieces[k].mark;
            if (ascii) pair.longer.push_back(static_cast<std::uint16_t>(j));
        }
        for (const Overlap& o : r.overlaps) {
            if (o.first != i) continue;
            const Spelling& second = r.untied[o.second];
            const Piece next = second.pieces[1];
            plain = plain && next.base < 0x80;
            pair.thirds.set(next.base & 0x7F);
            bool ascii = !second.last_opens;
            for (std::size_t k = 1; k < second.size; ++k)
                ascii = ascii && second.pieces[k].base < 0x80 && !second.pieces[k].mark;
            if (ascii) pair.overlaps.push_back(o.second);
        }
        std::sort(pair.overlaps.begin(), pair.overlaps.end());
        if (!plain || r.pairs.size() == 255) continue;
        r.pairs.push_back(pair);
        r.pair_at[a.base * 128u + b.base] = static_cast<std::uint8_t>(r.pairs.size());
    }
}

// The readings of the closer look at a letter and a marked letter, at a tie over a marked
// letter and at a base of its own outside ASCII, wherever they depend on those units alone.
void find_marked_readings(LanguageRules& r) {
    const auto bare_ascii = [](const Piece& piece) { return piece.base < 0x80 && piece.mark == 0; };
    const auto marked_ascii = [](const Piece& piece) { return piece.base < 0x80 && piece.mark != 0; };
    // The tied pair the closer look finds first for the two, as it looks.
    const auto tie_of = [&](const Piece& a, const Piece& b) -> const Spelling* {
        for (const Spelling& s : r.tied)
            if (s.pieces[0] == a && lower(s.pieces[1].base) == lower(b.base) && s.pieces[1].mark == b.mark)
                return &s;
        return nullptr;
    };
    // (The closer look takes only a mark above for the letter's own.)
    const auto above = [&](char16_t mark) {
        return mark >= 0x0300 && mark < 0x0370 && r.combining_class[mark - 0x0300] == 230;
    };
    const auto add_pair = [&](const Piece& a, const Piece& b) {
        if (!above(b.mark) || !r.has_marked(b.base, b.mark)) return;
        for (const LanguageRules::MarkedPair& m : r.marked_pairs)
            if (m.first == a.base && m.second == b.base && m.mark == b.mark) return;
        LanguageRules::MarkedPair entry{a.base, b.base, b.mark, nullptr, false};
        for (const std::uint16_t index : r.starting[a.base]) {
            const Spelling& s = r.untied[index];
            if (s.size < 2 || s.pieces[0] != a || s.pieces[1] != b) continue;
            if (s.size > 2 || s.last_opens) return;
            if (entry.spelling == nullptr) entry.spelling = &s;
        }
        const Spelling* const tie = tie_of(a, b);
        if (entry.spelling == nullptr && tie == nullptr) return;
        entry.untied = tie != nullptr && cyrillic_small(tie->letter) != u'ѣ';
        r.marked_pairs.push_back(entry);
    };
    for (const Spelling& s : r.untied)
        if (s.size >= 2 && bare_ascii(s.pieces[0]) && marked_ascii(s.pieces[1]))
            add_pair(s.pieces[0], s.pieces[1]);
    for (const Spelling& s : r.tied) {
        if (!bare_ascii(s.pieces[0]) || !marked_ascii(s.pieces[1])) continue;
        for (const char16_t second : {lower(s.pieces[1].base), upper(s.pieces[1].base)}) {
            const Piece b{second, s.pieces[1].mark};
            add_pair(s.pieces[0], b);
            if (!above(b.mark)) continue;
            const bool known = std::any_of(r.marked_ties.begin(), r.marked_ties.end(), [&](const auto& t) {
                return t.first == s.pieces[0].base && t.second == lower(second) && t.mark == b.mark;
            });
            if (!known)
                r.marked_ties.push_back(
                    {s.pieces[0].base, lower(second), b.mark, tie_of(s.pieces[0], b)->letter});
        }
    }
    for (const char16_t base : r.other_bases) {
        const Piece alone{base, 0};
        char16_t letter = 0;
        bool longer = std::any_of(r.tied.begin(), r.tied.end(),
                                  [&](const Spelling& s) { return s.pieces[0].base == base; });
        for (const std::uint16_t index : r.starting_other) {
            const Spelling& s = r.untied[index];
            if (s.pieces[0] != alone) continue;
            if (s.size > 1)
                longer = true;
            else if (letter == 0)
                letter = s.letter;
        }
        if (letter != 0 && !longer) r.other_alone.emplace_back(base, letter);
    }
    for (const Spelling& s : r.untied)
        if (s.size > 1 && bare_ascii(s.pieces[0]) && s.pieces[1].base >= 0x80)
            r.before_other.set(s.pieces[0].base);
    for (const Spelling& s : r.tied)
        if (s.pieces[0].base < 0x80 && s.pieces[1].base >= 0x80) r.before_other.set(s.pieces[0].base);
}

// The first units of `step` grouped by the second units that stop them, for the wide scan.
void find_scan_groups(LanguageRules& r) {
    const auto set = [](std::array<std::uint8_t, 16>& bitmap, char16_t u) {
        bitmap[u & 0x0F] = static_cast<std::uint8_t>(bitmap[u & 0x0F] | (1u << (u >> 4)));
    };
    std::vector<std::bitset<128>> seconds;
    for (char16_t u = 0; u < 0x80; ++u) {
        std::bitset<128> stops;
        for (char16_t next = 0; next < 0x80; ++next)
            stops.set(next, r.step[u * 128u + next] != LanguageRules::kAlone);
        if (stops.none()) continue;
        auto group = std::find(seconds.begin(), seconds.end(), stops);
        if (group == seconds.end()) {
            if (seconds.size() < LanguageRules::kScanGroups) {
                seconds.push_back(stops);
                group = seconds.end() - 1;
            } else {
                group = seconds.end() - 1;
                *group |= stops;
            }
        }
        set(r.scan[static_cast<std::size_t>(group - seconds.begin())].first, u);
    }
    r.scan_groups = seconds.size();
    for (std::size_t g = 0; g < seconds.size(); ++g)
        for (char16_t next = 0; next < 0x80; ++next)
            if (seconds[g].test(next)) set(r.scan[g].second, next);
}

LanguageRules derive(const LanguageTable& table) {
    LanguageRules r;
    r.table = &table;
    for (char16_t c = 0x0300; c < 0x0370; ++c)
        r.combining_class[c - 0x0300] = static_cast<std::uint8_t>(u_getCombiningClass(c));
    std::vector<Piece> pieces;
    bool tied = false;
    const auto add_sign = [&](char16_t unit, char16_t key) {
        for (const auto& [u, small] : r.signs)
            if (u == unit) return;
        r.signs.emplace_back(unit, cyrillic_small(key));
    };
    for_each_spelling(table, [&](char16_t key, std::u16string_view lc) {
        if (lc.size() == 1 && is_sign_unit(lc[0])) {
            add_sign(lc[0], key);
            return;
        }
        if (!pieces_of(lc, pieces, tied)) return;
        Spelling s;
        s.letter = key;
        for (const Piece& p : pieces) {
            s.pieces[s.size++] = p;
            if (p.mark && !r.has_marked(p.base, p.mark)) r.marked.push_back(p);
            if (p.base >= 0x80 && !r.is_other_base(p.base)) r.other_bases.push_back(p.base);
        }
        if (tied) {
            r.tied.push_back(s);
            return;
        }
        r.untied.push_back(s);
        // A capital of several letters is all capitals inside an all-capital word.
        if (is_cyrillic_capital(key) && s.size > 1) {
            Spelling caps = s;
            for (std::size_t i = 0; i < caps.size; ++i) caps.pieces[i].base = upper(caps.pieces[i].base);
            caps.all_capitals = true;
            if (!std::equal(caps.pieces.begin(), caps.pieces.end(), s.pieces.begin()))
                r.untied.push_back(caps);
        }
    });
    for (const VariantRow& v : table.variants)
        if (!spelling(table, v.letter, OutputForm::LcMarc21).empty())
            r.variant_signs.emplace_back(v.unit, v.letter);
    std::stable_sort(r.untied.begin(), r.untied.end(),
                     [](const Spelling& a, const Spelling& b) { return a.size > b.size; });
    for (std::size_t i = 0; i < r.untied.size(); ++i) {
        const char16_t first = r.untied[i].pieces[0].base;
        if (first < 0x80)
            r.starting[first].push_back(static_cast<std::uint16_t>(i));
        else
            r.starting_other.push_back(static_cast<std::uint16_t>(i));
    }
    for (const Spelling& s : r.untied)
        if (s.size == 1 && s.pieces[0].mark == 0 && s.pieces[0].base < 0x80 && !r.alone[s.pieces[0].base])
            r.alone[s.pieces[0].base] = s.letter;
    find_ambiguities(r);
    find_overlaps(r);
    for (const Spelling& s : r.untied) {
        const char16_t first = s.pieces[0].base;
        if (s.size > 1 && first < 0x80) {
            r.opens.set(first);
            if (s.pieces[1].base < 0x80) r.continues[first].set(s.pieces[1].base);
        }
    }
    for (const Spelling& s : r.tied) {
        const char16_t first = s.pieces[0].base, second = s.pieces[1].base;
        if (first >= 0x80) continue;
        r.opens.set(first);
        if (second < 0x80) {
            r.continues[first].set(lower(second));
            r.continues[first].set(upper(second));
        }
    }
    find_direct_readings(r);
    find_marked_readings(r);
    for (char16_t u = 0; u < 0x80; ++u) {
        r.ascii[u] = r.alone[u] ? r.alone[u] : u;
        for (char16_t next = 0; next < 0x80; ++next) {
            std::uint8_t& step = r.step[u * 128u + next];
            const char16_t tied = r.tie_letter[u * 128u + lower(next)];
            const bool longer = std::any_of(r.untied.begin(), r.untied.end(), [&](const Spelling& s) {
                return s.size > 1 && s.pieces[0] == Piece{u, 0} && s.pieces[1].base == next;
            });
            if (!is_ascii_letter(u) || !r.opens.test(u) || !r.continues[u].test(next))
                step = LanguageRules::kAlone;
            else if (r.pair_at[u * 128u + next])
                step = LanguageRules::kPair;
            else if (tied && !longer)
                step = cyrillic_small(tied) == u'ѣ' ? LanguageRules::kUntiedOld : LanguageRules::kUntied;
            else
                step = LanguageRules::kGeneral;
        }
    }
    find_scan_groups(r);
    for (char16_t u = 0; u < 0x80; ++u)
        if (r.opens.test(u))
            r.opens_bitmap[u & 0x0F] = static_cast<std::uint8_t>(r.opens_bitmap[u & 0x0F] | (1u << (u >> 4)));
    for (char16_t u = 0; u < 0x80; ++u) {
        r.ascii_low[u >> 4][u & 0x0F] = static_cast<std::uint8_t>(r.ascii[u] & 0xFF);
        r.ascii_high[u >> 4][u & 0x0F] = static_cast<std::uint8_t>(r.ascii[u] >> 8);
        if (r.ascii[u] != u) r.ascii_mapped = static_cast<std::uint8_t>(r.ascii_mapped | 1u << (u >> 4));
    }
    // The precomposed letters over a base of the table, taken apart once.
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    r.decompositions.resize(kDecomposedEnd);
    if (U_FAILURE(status)) {
        find_steps(r);
        return r;
    }
    for (char16_t c = 0x00C0; c < kDecomposedEnd; ++c) {
        icu::UnicodeString d;
        if (!nfd->getDecomposition(c, d) || d.length() < 2 || d.length() > 4) continue;
        const char16_t base = d.charAt(0);
        if (!is_ascii_letter(base) && !r.is_other_base(base)) continue;
        Decomposition& entry = r.decompositions[c];
        entry.base = base;
        entry.count = static_cast<std::uint8_t>(d.length() - 1);
        for (int32_t i = 1; i < d.length(); ++i) entry.marks[static_cast<std::size_t>(i - 1)] = d.charAt(i);
        if (entry.count == 1 && entry.base < 0x80 && entry.marks[0] >= 0x0300 && entry.marks[0] < 0x0370)
            r.precomposed_letter[c] = r.marked_letter[entry.base * 0x70u + (entry.marks[0] - 0x0300u)];
        if (r.precomposed_letter[c] != 0) {
            if (r.precomposed_first == 0) r.precomposed_first = c;
            r.precomposed_end = static_cast<char16_t>(c + 1);
        }
    }
    for (const auto& [unit, small] : r.signs)
        if (unit >= 0x80 && unit < 0x0300 && !r.is_other_base(unit) && r.decompositions[unit].base == 0)
            r.quiet_signs.push_back(unit);
    find_steps(r);
    return r;
}

// The units from which a letter with a tie (U+0361, or the halves) over it and the letter
// after it, or a letter with one mark, are read where nothing after them can change the
// reading: the unit after each is below U+0300, so no mark; and the precomposed letters
// likewise. Whether the table has the pair or the marked letter is left to the lookups.
struct Heads {
    std::uint64_t tie = 0, halves = 0, marked = 0, precomposed = 0, sign = 0;
    bool signs_read = false;  // the signs' letters already in the block's readings
};

#if TORMEL_LANGUAGES_AVX2
#define TORMEL_AVX2 __attribute__((target("avx2,bmi"), always_inline)) inline

// 32 units as bytes; units past ASCII become 0x80, which no bitmap holds and the top bit shows.
TORMEL_AVX2 __m256i ascii_bytes(const char16_t* at) {
    const __m256i top = _mm256_set1_epi16(0x80);
    const __m256i a = _mm256_min_epu16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)), top);
    const __m256i b = _mm256_min_epu16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 16)), top);
    return _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8);
}

// Of 32 units, a bit for each 16-bit lane of a and b (the first sixteen, the next) that is all ones.
TORMEL_AVX2 std::uint32_t lanes_mask(__m256i a, __m256i b) {
    return static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_permute4x64_epi64(_mm256_packs_epi16(a, b), 0xD8)));
}

// Each unit at most `most`, unsigned.
TORMEL_AVX2 __m256i at_most(__m256i units, std::uint16_t most) {
    const __m256i bound = _mm256_set1_epi16(static_cast<short>(most));
    return _mm256_cmpeq_epi16(_mm256_min_epu16(units, bound), units);
}

TORMEL_AVX2 __m256i load16(const char16_t* at) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

// 0xFF where the byte is in the bitmap, given its low four bits and the bit of its high ones.
TORMEL_AVX2 __m256i broadcast(const std::array<std::uint8_t, 16>& bytes) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data())));
}

TORMEL_AVX2 __m256i in_bitmap(const std::array<std::uint8_t, 16>& bitmap, __m256i low, __m256i high_bit) {
    const __m256i map = broadcast(bitmap);
    return _mm256_cmpeq_epi8(_mm256_and_si256(_mm256_shuffle_epi8(map, low), high_bit), high_bit);
}

// Of the 32 units from p, a bit for each that may not read alone: a unit past ASCII, one
// followed by such a unit, or the first of a pair of the scan groups. The 33 units from p are
// in the text. A unit's bit depends on it and the next alone, so it holds whatever reading
// ends before it. The units' readings alone go to `readings`.
[[gnu::target("avx2,bmi")]] std::uint32_t alone_avx2(const char16_t* p, const LanguageRules& r,
                                                     char16_t* readings) {
    const __m256i u = ascii_bytes(p), next = ascii_bytes(p + 1);
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const __m256i bit = _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 4, 8, 16,
                                         32, 64, -128, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i u_low = _mm256_and_si256(u, nibble), next_low = _mm256_and_si256(next, nibble);
    const __m256i u_bit = _mm256_shuffle_epi8(bit, _mm256_and_si256(_mm256_srli_epi16(u, 4), nibble));
    const __m256i next_bit = _mm256_shuffle_epi8(bit, _mm256_and_si256(_mm256_srli_epi16(next, 4), nibble));
    __m256i stop = _mm256_or_si256(u, next);
    for (std::size_t g = 0; g < r.scan_groups; ++g)
        stop = _mm256_or_si256(stop, _mm256_and_si256(in_bitmap(r.scan[g].first, u_low, u_bit),
                                                      in_bitmap(r.scan[g].second, next_low, next_bit)));
    // The units' readings alone, a byte of each at a time by the high four bits, where any
    // unit of those reads as another letter (the rest read as themselves).
    const __m256i high = _mm256_and_si256(_mm256_srli_epi16(u, 4), nibble);
    __m256i low_bytes = u, high_bytes = _mm256_setzero_si256();
    for (int h = 0; h < 8; ++h) {
        if ((r.ascii_mapped >> h & 1u) == 0) continue;
        const __m256i here = _mm256_cmpeq_epi8(high, _mm256_set1_epi8(static_cast<char>(h)));
        const auto at = static_cast<std::size_t>(h);
        low_bytes =
            _mm256_blendv_epi8(low_bytes, _mm256_shuffle_epi8(broadcast(r.ascii_low[at]), u_low), here);
        high_bytes =
            _mm256_blendv_epi8(high_bytes, _mm256_shuffle_epi8(broadcast(r.ascii_high[at]), u_low), here);
    }
    // A letter before a sign reads alone, as does one that begins no longer spelling before
    // any unit past ASCII but a mark.
    const __m256i after_lo = load16(p + 1), after_hi = load16(p + 17);
    __m256i sign_lo = _mm256_setzero_si256(), sign_hi = _mm256_setzero_si256();
    for (const char16_t unit : r.quiet_signs) {
        const __m256i s = _mm256_set1_epi16(static_cast<short>(unit));
        sign_lo = _mm256_or_si256(sign_lo, _mm256_cmpeq_epi16(after_lo, s));
        sign_hi = _mm256_or_si256(sign_hi, _mm256_cmpeq_epi16(after_hi, s));
    }
    const __m256i past = _mm256_set1_epi16(0x80);
    const std::uint32_t plain = lanes_mask(at_most(_mm256_sub_epi16(after_lo, past), 0x0300 - 0x81),
                                           at_most(_mm256_sub_epi16(after_hi, past), 0x0300 - 0x81));
    const __m256i small = _mm256_sub_epi8(_mm256_or_si256(u, _mm256_set1_epi8(0x20)), _mm256_set1_epi8('a'));
    const __m256i letter = _mm256_cmpeq_epi8(_mm256_min_epu8(small, _mm256_set1_epi8(25)), small);
    const auto closed =
        ~static_cast<std::uint32_t>(_mm256_movemask_epi8(in_bitmap(r.opens_bitmap, u_low, u_bit)));
    const auto quiet = static_cast<std::uint32_t>(_mm256_movemask_epi8(letter)) &
                       (lanes_mask(sign_lo, sign_hi) | (plain & closed));
    const __m256i first = _mm256_unpacklo_epi8(low_bytes, high_bytes);
    const __m256i second = _mm256_unpackhi_epi8(low_bytes, high_bytes);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(readings), _mm256_permute2x128_si256(first, second, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(readings + 16),
                        _mm256_permute2x128_si256(first, second, 0x31));
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(stop)) & ~quiet;
}

// The kept units of a block of eight readings, squeezed to the front: for each bitmap of
// the units kept, the bytes of each kept unit in order.
constexpr std::array<std::array<std::uint8_t, 16>, 256> kSqueeze = [] {
    std::array<std::array<std::uint8_t, 16>, 256> table{};
    for (unsigned m = 0; m < 256; ++m) {
        unsigned k = 0;
        for (unsigned i = 0; i < 8; ++i) {
            if ((m >> i & 1u) == 0) continue;
            table[m][k++] = static_cast<std::uint8_t>(2 * i);
            table[m][k++] = static_cast<std::uint8_t>(2 * i + 1);
        }
        for (; k < 16; ++k) table[m][k] = 0x80;
    }
    return table;
}();

// The kept readings of 32 units to `o`, eight at a time; the stores run up to eight units
// past what is kept. Returns the end of what was kept.
[[gnu::target("avx2,popcnt")]] char16_t* squeeze_avx2(const char16_t* readings, std::uint32_t keep,
                                                      char16_t* o) {
    if (keep == ~std::uint32_t{0}) {
        std::memcpy(o, readings, 32 * sizeof(char16_t));
        return o + 32;
    }
    for (unsigned i = 0; i < 32; i += 8) {
        const unsigned m = keep >> i & 0xFFu;
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(readings + i));
        const __m128i order = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kSqueeze[m].data()));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_shuffle_epi8(units, order));
        o += std::popcount(m);
    }
    return o;
}

#endif

#if TORMEL_LANGUAGES_AVX2
#define TORMEL_AVX512_TARGET "avx512f,avx512bw,avx512vbmi,avx512vbmi2,bmi,popcnt"

// 64 units as bytes, as ascii_bytes.
[[gnu::target(TORMEL_AVX512_TARGET), gnu::always_inline]] inline __m512i ascii_bytes512(const char16_t* at) {
    const __m512i top = _mm512_set1_epi16(0x80);
    const __m512i a = _mm512_min_epu16(_mm512_loadu_si512(at), top);
    const __m512i b = _mm512_min_epu16(_mm512_loadu_si512(at + 32), top);
    const __m512i lanes = _mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7);
    // (The zero-masked form with a full mask is the same instruction; the plain one draws a
    // false uninitialized-value warning from GCC's own header.)
    return _mm512_maskz_permutexvar_epi64(0xFF, lanes, _mm512_packus_epi16(a, b));
}

// The bits of each of the 64 bytes that the bitmap holds.
[[gnu::target(TORMEL_AVX512_TARGET), gnu::always_inline]] inline __mmask64 in_bitmap512(
    const std::array<std::uint8_t, 16>& bitmap, __m512i low, __m512i high_bit) {
    const __m512i map = _mm512_maskz_broadcast_i32x4(
        0xFFFF, _mm_loadu_si128(reinterpret_cast<const __m128i*>(bitmap.data())));
    return _mm512_test_epi8_mask(_mm512_shuffle_epi8(map, low), high_bit);
}

// alone_avx2 over 64 units; the 65 units from p are in the text.
[[gnu::target(TORMEL_AVX512_TARGET), gnu::always_inline]] inline std::uint64_t alone_avx512(
    const char16_t* p, const LanguageRules& r, char16_t* readings) {
    const __m512i u = ascii_bytes512(p), next = ascii_bytes512(p + 1);
    const __m512i nibble = _mm512_set1_epi8(0x0F);
    const __m512i bit = _mm512_maskz_broadcast_i32x4(
        0xFFFF, _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 0, 0, 0, 0, 0, 0, 0, 0));
    const __m512i u_low = _mm512_and_si512(u, nibble), next_low = _mm512_and_si512(next, nibble);
    const __m512i u_bit = _mm512_shuffle_epi8(bit, _mm512_and_si512(_mm512_srli_epi16(u, 4), nibble));
    const __m512i next_bit = _mm512_shuffle_epi8(bit, _mm512_and_si512(_mm512_srli_epi16(next, 4), nibble));
    __mmask64 stop = _mm512_movepi8_mask(_mm512_or_si512(u, next));
    for (std::size_t g = 0; g < r.scan_groups; ++g)
        stop |=
            in_bitmap512(r.scan[g].first, u_low, u_bit) & in_bitmap512(r.scan[g].second, next_low, next_bit);
    // The readings alone: `ascii` in four registers, by the unit's low seven bits.
    const char16_t* const ascii = r.ascii.data();
    const __m512i t0 = _mm512_loadu_si512(ascii), t1 = _mm512_loadu_si512(ascii + 32);
    const __m512i t2 = _mm512_loadu_si512(ascii + 64), t3 = _mm512_loadu_si512(ascii + 96);
    const __m512i high = _mm512_set1_epi16(0x40);
    std::uint64_t quiet = 0, past_ascii = 0;
    for (std::size_t half = 0; half < 2; ++half) {
        const __m512i units = _mm512_loadu_si512(p + 32 * half);
        const __m512i low = _mm512_permutex2var_epi16(t0, units, t1);
        const __m512i up = _mm512_permutex2var_epi16(t2, units, t3);
        _mm512_storeu_si512(readings + 32 * half,
                            _mm512_mask_blend_epi16(_mm512_test_epi16_mask(units, high), low, up));
        const __m512i after = _mm512_loadu_si512(p + 32 * half + 1);
        __mmask32 sign = 0;
        for (const char16_t unit : r.quiet_signs)
            sign |= _mm512_cmpeq_epi16_mask(after, _mm512_set1_epi16(static_cast<short>(unit)));
        quiet |= std::uint64_t{sign} << (32 * half);
        const __mmask32 plain = _mm512_cmplt_epu16_mask(_mm512_sub_epi16(after, _mm512_set1_epi16(0x80)),
                                                        _mm512_set1_epi16(0x0300 - 0x80));
        past_ascii |= std::uint64_t{plain} << (32 * half);
    }
    // A letter before a sign reads alone, as does one that begins no longer spelling before
    // any unit past ASCII but a mark.
    const __m512i small = _mm512_sub_epi8(_mm512_or_si512(u, _mm512_set1_epi8(0x20)), _mm512_set1_epi8('a'));
    const std::uint64_t letter = _mm512_cmplt_epu8_mask(small, _mm512_set1_epi8(26));
    const std::uint64_t closed = ~in_bitmap512(r.opens_bitmap, u_low, u_bit);
    return stop & ~(letter & (quiet | (past_ascii & closed)));
}

// The kept readings of 64 units to `o`, compressed; the stores run up to 32 units past what
// is kept. Returns the end of what was kept.
[[gnu::target(TORMEL_AVX512_TARGET), gnu::always_inline]] inline char16_t* squeeze_avx512(
    const char16_t* readings, std::uint64_t keep, char16_t* o) {
    for (std::size_t half = 0; half < 2; ++half) {
        const auto m = static_cast<__mmask32>(keep >> (32 * half));
        const __m512i units = _mm512_loadu_si512(readings + 32 * half);
        _mm512_storeu_si512(o, _mm512_maskz_compress_epi16(m, units));
        o += std::popcount(static_cast<std::uint32_t>(m));
    }
    return o;
}

[[gnu::target(TORMEL_AVX512_TARGET), gnu::always_inline]] inline __mmask32 ascii_letters512(__m512i units) {
    const __m512i small =
        _mm512_sub_epi16(_mm512_or_si512(units, _mm512_set1_epi16(0x20)), _mm512_set1_epi16('a'));
    return _mm512_cmplt_epu16_mask(small, _mm512_set1_epi16(26));
}

// Of the 64 units from p, the signs' letters put in `readings`; the 69 units from p are in
// the text.
[[gnu::target(TORMEL_AVX512_TARGET), gnu::always_inline]] inline Heads heads_avx512(const char16_t* p,
                                                                                    const LanguageRules& r,
                                                                                    char16_t* readings) {
    Heads h;
    h.signs_read = true;
    const __m512i below_marks = _mm512_set1_epi16(0x0300);
    for (std::size_t half = 0; half < 2; ++half) {
        const char16_t* const at = p + 32 * half;
        const __m512i u0 = _mm512_loadu_si512(at), u1 = _mm512_loadu_si512(at + 1);
        const __m512i u2 = _mm512_loadu_si512(at + 2), u3 = _mm512_loadu_si512(at + 3);
        const __m512i u4 = _mm512_loadu_si512(at + 4);
        const __mmask32 letter = ascii_letters512(u0);
        const __mmask32 pair = letter & ascii_letters512(u2);
        const __mmask32 tied = _mm512_cmpeq_epi16_mask(u1, _mm512_set1_epi16(static_cast<short>(kTie)));
        const __mmask32 tie = pair & tied & _mm512_cmplt_epu16_mask(u3, below_marks);
        const __mmask32 halves =
            pair & _mm512_cmpeq_epi16_mask(u1, _mm512_set1_epi16(static_cast<short>(kLeftHalf))) &
            _mm512_cmpeq_epi16_mask(u3, _mm512_set1_epi16(static_cast<short>(kRightHalf))) &
            _mm512_cmplt_epu16_mask(u4, below_marks);
        // (The tie is among the marks, but ties the letters.)
        const __mmask32 marked =
            letter & ~tied &
            _mm512_cmplt_epu16_mask(_mm512_sub_epi16(u1, below_marks), _mm512_set1_epi16(0x70)) &
            _mm512_cmplt_epu16_mask(u2, below_marks);
        // (Only the units that may be a letter: not the marks, ties and signs between them.)
        const __mmask32 precomposed =
            _mm512_cmplt_epu16_mask(
                _mm512_sub_epi16(u0, _mm512_set1_epi16(static_cast<short>(r.precomposed_first))),
                _mm512_set1_epi16(static_cast<short>(r.precomposed_end - r.precomposed_first))) &
            _mm512_cmplt_epu16_mask(u1, below_marks);
        h.precomposed |= std::uint64_t{precomposed} << (32 * half);
        __mmask32 sign = 0;
        for (const auto& [unit, small] : r.signs) {
            const __mmask32 here = _mm512_cmpeq_epi16_mask(u0, _mm512_set1_epi16(static_cast<short>(unit)));
            // (A precomposed letter's reading, a tied pair's or a marked letter's goes over it.)
            _mm512_mask_storeu_epi16(readings + 32 * half, here,
                                     _mm512_set1_epi16(static_cast<short>(small)));
            sign |= here;
        }
        h.sign |= std::uint64_t{sign} << (32 * half);
        h.tie |= std::uint64_t{tie} << (32 * half);
        h.halves |= std::uint64_t{halves} << (32 * half);
        h.marked |= std::uint64_t{marked} << (32 * half);
    }
    return h;
}
#endif

// The processor level the reader runs at, as the registry names them.
enum class Level : std::uint8_t { kPlain, kAvx2, kAvx512 };

Level level_here(std::string_view name) {
#if !TORMEL_LANGUAGES_AVX2
    return Level::kPlain;
#endif
    if (name == "avx512" &&
        processor_has(kAvx512F | kAvx512Bw | kAvx512Vbmi | kAvx512Vbmi2 | kBmi1 | kPopcnt))
        return Level::kAvx512;
    if ((name == "avx512" || name == "avx2") && processor_has(kAvx2 | kBmi1 | kPopcnt)) return Level::kAvx2;
    return Level::kPlain;
}

// A letter and the marks after it, as the text has them.
struct Cluster {
    char16_t base = 0;  // 0: no letter of the table's Latin
    const char16_t* next = nullptr;
    std::uint8_t count = 0;
    std::array<char16_t, 16> marks{};
    int mark_at = -1;  // the mark the table puts over this base, -1 for none
    bool tie = false, left = false, right = false;

    [[nodiscard]] char16_t mark() const {
        return mark_at < 0 ? char16_t{0} : marks[static_cast<std::size_t>(mark_at)];
    }
    [[nodiscard]] Piece piece() const { return {base, mark()}; }
    // Whether every mark on it belongs to its piece.
    [[nodiscard]] bool bare() const { return count == (mark_at < 0 ? 0 : 1); }
};

class Reader {
public:
    Reader(std::u16string_view text, const LanguageRules& rules, Level level, bool closely = false)
        : first_(text.data()), end_(text.data() + text.size()), r_(rules), level_(level), closely_(closely) {}

    Reversed run() {
        out_.text.resize(static_cast<std::size_t>(end_ - first_) + kRoom);
        o_ = out_.text.data();
        // Room for the places and signs of ordinary text (Belarusian prose has a place every 23
        // units, a sign every 100), so that they seldom grow by copying; no more, a place
        // being sixteen times a unit.
        out_.ambiguous.reserve(static_cast<std::size_t>(end_ - first_) / 16);
        signs_.reserve(static_cast<std::size_t>(end_ - first_) / 32);
        const char16_t* p = first_;
        // Blocks of 32 or 64 units: a scan marks the units that may not read alone, the
        // simple readings at the marks are worked out one by one without leaving the block,
        // and the kept units are squeezed together. A block ends before the first unit that
        // needs the closer look, which one_step reads, or before a reading that runs past its
        // end, from which the next block starts.
#if TORMEL_LANGUAGES_AVX2
        if (level_ == Level::kAvx512) {
            p = blocks_avx512(p);
        } else if (level_ == Level::kAvx2) {
            p = blocks_avx2(p);
        }
#endif
        while (p != end_) {
            if (!closely_ && end_ - p >= kStepsTail)
                p = steps(p);
            else
                p = one_step(p);
        }
        out_.text.resize(written());
        fix_sign_case();
        return std::move(out_);
    }

private:
    // A block reads up to five units past its end (a tie in halves) and leaves the last ones
    // to the loop of one unit at a time.
    static constexpr std::ptrdiff_t kBlockTail = 72;

#if TORMEL_LANGUAGES_AVX2
    [[gnu::target(TORMEL_AVX512_TARGET)]] const char16_t* blocks_avx512(const char16_t* p) {
        alignas(64) std::array<char16_t, 64> readings;
        while (end_ - p >= kBlockTail) {
            room_for_block();
            std::uint64_t keep = ~std::uint64_t{0};
            const std::uint64_t marks = alone_avx512(p, r_, readings.data());
            bool at_edge = false;
            const unsigned n = marks == 0 ? 64
                                          : walk<64>(p, marks, readings.data(), keep, at_edge,
                                                     heads_avx512(p, r_, readings.data()));
            o_ = squeeze_avx512(readings.data(), n == 64 ? keep : keep & ((std::uint64_t{1} << n) - 1), o_);
            p += n;
            if (n < 64 && !(at_edge && n > 0)) p = one_step(p);
        }
        return p;
    }

    [[gnu::target("avx2,bmi,popcnt")]] const char16_t* blocks_avx2(const char16_t* p) {
        alignas(32) std::array<char16_t, 32> readings;
        while (end_ - p >= kBlockTail) {
            room_for_block();
            std::uint64_t keep = ~std::uint64_t{0};
            const std::uint32_t marks = alone_avx2(p, r_, readings.data());
            bool at_edge = false;
            const unsigned n = marks == 0 ? 32 : walk<32>(p, marks, readings.data(), keep, at_edge);
            const auto kept = static_cast<std::uint32_t>(keep & ((std::uint64_t{1} << n) - 1));
            o_ = squeeze_avx2(readings.data(), kept, o_);
            p += n;
            if (n < 32 && !(at_edge && n > 0)) p = one_step(p);
        }
        return p;
    }
#endif

    // Room for a block's squeezed stores, which run past what they keep.
    void room_for_block() {
        if (out_.text.size() - written() >= 128) return;
        const std::size_t done = written();
        out_.text.resize(std::max(out_.text.size() * 2, done + 128));
        o_ = out_.text.data() + done;
    }

    // The simple readings at the marked units of the block from p, in order, each where no
    // reading before it took it: `readings` gets its letters from its first unit on and
    // `keep` loses the units it takes beyond them. Returns the units read: all of the block,
    // or those before the first that one_step must read (a spelling past ASCII letters and one
    // mark, a precomposed letter taken apart, a letter with more marks than its own, anything
    // `closer_in_block` does not know) or whose reading runs past the block's end. What is
    // recorded (the places, the signs, an untied pair, ties or marks seen) is what one_step
    // records for the same units. `at_edge`: the block ends at a reading that runs past it,
    // which the next block then reads whole, its units inside.
    template <unsigned W>
    [[gnu::always_inline]] unsigned walk(const char16_t* p, std::uint64_t marks, char16_t* readings,
                                         std::uint64_t& keep, bool& at_edge, const Heads& heads = {}) {
        const std::size_t base = written();
        // The tied pairs and marked letters the scan found, each in the block, first: no
        // reading before one takes its first unit (a pair of letters stops at its mark), nor
        // does one take another's.
        std::uint64_t read = 0, taken = 0;
        constexpr std::uint64_t kAll = ~std::uint64_t{0} >> (64 - W);
        for (std::uint64_t m = heads.tie & (kAll >> 2); m != 0; m &= m - 1) {
            const auto i = static_cast<unsigned>(std::countr_zero(m));
            const char16_t letter = r_.tie_letter[p[i] * 128u + lower(p[i + 2])];
            if (letter != 0) readings[i] = letter;
            const std::uint64_t head = letter != 0 ? std::uint64_t{1} << i : 0;
            read |= head;
            taken |= (head * 3) << 1;
        }
        for (std::uint64_t m = heads.halves & (kAll >> 3); m != 0; m &= m - 1) {
            const auto i = static_cast<unsigned>(std::countr_zero(m));
            const char16_t letter = r_.tie_letter[p[i] * 128u + lower(p[i + 2])];
            if (letter != 0) readings[i] = letter;
            const std::uint64_t head = letter != 0 ? std::uint64_t{1} << i : 0;
            read |= head;
            taken |= (head * 7) << 1;
        }
        for (std::uint64_t m = heads.marked & (kAll >> 1); m != 0; m &= m - 1) {
            const auto i = static_cast<unsigned>(std::countr_zero(m));
            const char16_t letter = r_.marked_letter[p[i] * 0x70u + (p[i + 1] - 0x0300u)];
            if (letter != 0) readings[i] = letter;
            const std::uint64_t head = letter != 0 ? std::uint64_t{1} << i : 0;
            read |= head;
            taken |= head << 1;
        }
        for (std::uint64_t m = heads.precomposed; m != 0; m &= m - 1) {
            const auto i = static_cast<unsigned>(std::countr_zero(m));
            const char16_t letter = r_.precomposed_letter[p[i]];
            if (letter != 0) readings[i] = letter;
            read |= letter != 0 ? std::uint64_t{1} << i : 0;
        }
        // The signs, where they are not precomposed letters (the unit after is a mark).
        std::uint64_t signs = heads.signs_read ? heads.sign & ~read : 0;
        for (std::uint64_t m = heads.signs_read ? 0 : heads.sign & ~read; m != 0; m &= m - 1) {
            const auto i = static_cast<unsigned>(std::countr_zero(m));
            for (const auto& [unit, small] : r_.signs)
                if (unit == p[i]) readings[i] = small;
            signs |= std::uint64_t{1} << i;
        }
        keep &= ~taken;
        marks &= ~(read | taken | signs);
        const auto out_at = [&](unsigned i) {
            return base + static_cast<std::size_t>(std::popcount(keep & ((std::uint64_t{1} << i) - 1)));
        };
        bool seen = false;
        unsigned i = 0;
        for (; marks != 0; marks &= marks - 1) {
            i = static_cast<unsigned>(std::countr_zero(marks));
            const char16_t* const q = p + i;
            const char16_t u = q[0], next = q[1];
            unsigned units = 1;
            char16_t letter = 0;
            enum : std::uint8_t { kNothing, kPlace, kSign, kUntiedPair, kSeen } note = kNothing;
            // The simple readings here, each of one letter; a `break` leaves the rest to
            // `closer_in_block`.
            bool simple = false;
            do {
                if ((u | next) < 0x80) {
                    const auto kind = static_cast<LanguageRules::Step>(r_.step[u * 128u + next]);
                    if (kind == LanguageRules::kAlone) {
                        letter = r_.ascii[u];
                    } else if (kind == LanguageRules::kPair) {
                        const std::uint8_t index = r_.pair_at[u * 128u + next];
                        if (index == 0) break;
                        const LanguageRules::Pair& pair = r_.pairs[index - 1u];
                        const char16_t third = q[2];
                        if (is_mark(third) ||
                            (third < 0x80 ? pair.thirds.test(third) : continues_into(pair.thirds, third)))
                            break;
                        letter = pair.letter;
                        units = 2;
                        if (pair.ambiguity >= 0) note = kPlace;
                    } else if (kind == LanguageRules::kUntied || kind == LanguageRules::kUntiedOld) {
                        if (is_mark(q[2])) break;
                        letter = r_.ascii[u];
                        if (kind == LanguageRules::kUntied) note = kUntiedPair;
                    } else {
                        break;
                    }
                } else if (u >= 0x80) {
                    if (u < kDecomposedEnd && r_.precomposed_letter[u] && !is_mark(next)) {
                        letter = r_.precomposed_letter[u];
                        note = kSeen;
                    } else {
                        for (const auto& [unit, small] : r_.signs)
                            if (unit == u) letter = small;
                        if (letter != 0) {
                            note = kSign;
                        } else {
                            if (is_variant_sign(u) || (u < kDecomposedEnd && r_.decompositions[u].base) ||
                                r_.is_other_base(u))
                                break;
                            letter = u;
                        }
                    }
                } else if (!is_ascii_letter(u)) {
                    letter = u;
                } else if (next == kTie || next == kLeftHalf) {
                    const char16_t second = q[2];
                    units = next == kTie ? 3 : 4;
                    if (second >= 0x80 || !is_ascii_letter(second) ||
                        (next == kLeftHalf && q[3] != kRightHalf) || is_mark(q[units]))
                        break;
                    letter = r_.tie_letter[u * 128u + lower(second)];
                    if (letter == 0) break;
                    note = kSeen;
                } else if (next >= 0x0300 && next < 0x0370) {
                    letter = r_.marked_letter[u * 0x70u + (next - 0x0300u)];
                    if (letter == 0 || is_mark(q[2])) break;
                    units = 2;
                    note = kSeen;
                } else if (next < 0x0300 && !continues_into(u, next)) {
                    letter = r_.ascii[u];
                } else {
                    break;
                }
                simple = true;
            } while (false);
            if (!simple) {
                const Closer c = closer_in_block(q);
                if (c.units == 0) break;
                if (i + c.units > W) {
                    at_edge = true;
                    break;
                }
                unsigned count = 1;
                if (c.whole != nullptr)
                    count = put_whole(q, *c.whole, c.overlap, c.units, readings + i, out_at(i));
                else
                    readings[i] = c.letter;
                seen = seen || c.seen;
                if (c.untied) note_untied(q);
                // (A reading to the block's last unit takes none past it.)
                if (c.units > count) keep &= ~(((std::uint64_t{1} << (c.units - count)) - 1) << (i + count));
                if (c.units > 1) marks &= ~(((std::uint64_t{1} << (c.units - 1)) - 1) << (i + 1));
                continue;
            }
            if (i + units > W) {
                at_edge = true;
                break;
            }
            switch (note) {
                case kPlace:
                    out_.ambiguous.push_back({static_cast<std::size_t>(q - first_), 2, out_at(i), 1});
                    break;
                case kSign: signs_.push_back(out_at(i)); break;
                case kUntiedPair: note_untied(q); break;
                case kSeen: seen = true; break;
                case kNothing: break;
            }
            readings[i] = letter;
            // The units it takes are no reading's start.
            const std::uint64_t taken = units > 1 ? ((std::uint64_t{1} << (units - 1)) - 1) << (i + 1) : 0;
            keep &= ~taken;
            marks &= ~taken;
        }
        const unsigned n = marks == 0 ? W : i;
        const std::uint64_t before = n == W ? kAll : (std::uint64_t{1} << n) - 1;
        out_.ties_or_marks_seen |= seen || (read & before) != 0;
        for (std::uint64_t m = signs & before; m != 0; m &= m - 1)
            signs_.push_back(out_at(static_cast<unsigned>(std::countr_zero(m))));
        return n;
    }

private:
    // The units a step may look at: four of a tie in halves and the one after them.
    static constexpr std::ptrdiff_t kStepsTail = 5;

    // The readings from p on while kStepsTail units are left: runs of letters alone in a loop
    // of their own, whose branch is right most of the time, and every other reading the steps'
    // table knows in the same few lookups and selects whatever its kind. A wrong guess of the
    // kind costs more than the reading itself, and prose has a tie, a mark, a sign or a
    // two-letter spelling every few units. The closer look reads where the table does not
    // know. The places and signs gather in small buffers, a slot written at every step and
    // kept where the step has one.
    const char16_t* steps(const char16_t* p) {
        using Steps = LanguageRules::Steps;
        const Steps& st = r_.steps;
        const std::uint8_t* const cls = st.unit_class.data();
        const std::uint32_t* const entries = st.entries.data();
        const std::uint8_t* const stops = st.stops.data()->data();
        const char16_t* const tied = st.tied.data();
        char16_t* text = out_.text.data();
        char16_t* o = o_;
        std::uint32_t seen = 0;
        // Left uninitialised: a slot is read only once a step has kept it.
        std::array<const char16_t*, 32> signs, place_target;
        std::array<const char16_t*, 32> place_source;
        std::size_t sign_count = 0, place_count = 0;
        const auto flush = [&] {
            for (std::size_t i = 0; i < sign_count; ++i)
                signs_.push_back(static_cast<std::size_t>(signs[i] - text));
            for (std::size_t i = 0; i < place_count; ++i)
                out_.ambiguous.push_back({static_cast<std::size_t>(place_source[i] - first_), 2,
                                          static_cast<std::size_t>(place_target[i] - text), 1});
            sign_count = place_count = 0;
        };
        const char16_t* const last = end_ - kStepsTail;
        while (p <= last) {
            // The runs of units alone, where the branch is right most of the time: two units a
            // round, the end looked for once, each unit and its class loaded once.
            std::uint32_t first = cls[p[0]], e;
            for (;;) {
                const std::uint32_t second = cls[p[1]];
                e = entries[first * Steps::kClasses + second];
                if ((e >> 16) != Steps::kAloneHigh) break;
                *o = static_cast<char16_t>(e);
                const std::uint32_t third = cls[p[2]];
                e = entries[second * Steps::kClasses + third];
                if ((e >> 16) != Steps::kAloneHigh) {
                    ++o;
                    // The step may look four units past it.
                    if (++p > last) goto done;
                    break;
                }
                o[1] = static_cast<char16_t>(e);
                o += 2;
                p += 2;
                if (p > last) goto done;
                first = third;
            }
            {
                // An entry the closer look reads has the stops of every class.
                const std::uint32_t u = p[0];
                const unsigned units = (e >> 16) & 7u;
                const std::uint32_t second = p[2];
                const std::uint32_t tie = tied[(u & 0x7Fu) * 128u + (second < 0x80 ? second : 0u)];
                const std::uint32_t is_tied = 0u - ((e / Steps::kTied) & 1u);
                const std::uint32_t is_raw = 0u - ((e / Steps::kRaw) & 1u);
                const std::uint32_t letter = (e & 0xFFFFu) | (tie & is_tied) | (u & is_raw);
                const std::uint8_t after = cls[p[units]];
                const std::uint32_t stop = stops[(e >> Steps::kStopShift) * Steps::kClasses + after];
                const bool closer = ((is_tied & (tie == 0 ? 1u : 0u)) != 0) |
                                    ((e & Steps::kHalves) != 0 && p[3] != kRightHalf) | ((stop & 1u) != 0);
                if (closer) {
                    // The closer look may grow the text: its pointers are taken again.
                    o_ = o;
                    flush();
                    p = one_step(p);
                    o = o_;
                    text = out_.text.data();
                    continue;
                }
                signs[sign_count] = o;
                sign_count += (e / Steps::kSign) & 1u;
                place_source[place_count] = p;
                place_target[place_count] = o;
                place_count += (e / Steps::kPlace) & 1u;
                seen |= e & Steps::kSeen;
                *o++ = static_cast<char16_t>(letter);
                p += units;
                if (sign_count == signs.size() || place_count == place_source.size()) flush();
            }
        }
    done:
        flush();
        o_ = o;
        out_.ties_or_marks_seen |= seen != 0;
        return p;
    }

    // The reading that starts at p, of a unit the steps stop at.
    const char16_t* one_step(const char16_t* p) {
        const char16_t u = *p;
        const char16_t next = at(p, 1);
        // Two ASCII units: one lookup says what the first begins.
        if ((u | next) < 0x80) {
            switch (r_.step[u * 128u + next]) {
                case LanguageRules::kAlone:
                    put(r_.ascii[u]);
                    ++p;
                    break;
                case LanguageRules::kPair: p = pair(p, u, next); break;
                case LanguageRules::kUntied:
                case LanguageRules::kUntiedOld: p = untied(p, u); break;
                default: p = general(p); break;
            }
            return p;
        }
        if (u >= 0x80) {
            p = other(p);
        } else if (!is_ascii_letter(u)) {
            put(u);
            ++p;
        } else if (next == kTie || next == kLeftHalf) {
            p = tied(p, u, next);
        } else if (next >= 0x0300 && next < 0x0370) {
            p = marked(p, u, next);
        } else if (next < 0x0300 && !continues_into(u, next)) {
            put(r_.ascii[u]);
            ++p;
        } else {
            p = general(p);
        }
        return p;
    }

    // Room past the rest of the text, a unit for each of its units, for one reading.
    static constexpr std::size_t kRoom = 256;

    [[nodiscard]] char16_t at(const char16_t* p, std::size_t k) const {
        return static_cast<std::size_t>(end_ - p) > k ? p[k] : char16_t{0};
    }
    // The blocks' helpers are inlined: a call from a block costs more than the work, the
    // vector registers live across it spilled.
    [[nodiscard, gnu::always_inline]] bool is_mark(char16_t u) const {
        return u >= 0x0300 && r_.ccc(u) != 0;
    }

    // Whether a spelling or a tied pair may begin with the ASCII letter and the unit after it,
    // a sign (tʹ), a precomposed letter (dž) or a letter of its own (đ).
    [[nodiscard]] bool continues_into(char16_t u, char16_t next) const {
        return r_.opens.test(u) && continues_into(r_.continues[u], next);
    }

    // Two ASCII letters that may be one spelling.
    const char16_t* pair(const char16_t* p, char16_t u, char16_t next) {
        const std::uint8_t index = r_.pair_at[u * 128u + next];
        if (index == 0) return general(p);
        const LanguageRules::Pair& pair = r_.pairs[index - 1u];
        const char16_t third = at(p, 2);
        if (is_mark(third)) return general(p);
        if (third < 0x80 ? pair.thirds.test(third) : continues_into(pair.thirds, third)) {
            const Run run = third < 0x80 ? run_at(p, pair) : Run{};
            if (run.spelling == nullptr) return general(p);
            if (!run.overlap) return write(*run.spelling, p, p + run.units);
            // One place for the letter before and the spelling after it.
            const std::size_t from = written();
            put(r_.ascii[u]);
            const std::size_t places = out_.ambiguous.size();
            write(*run.spelling, p + 1, p + run.units);
            out_.ambiguous.resize(places);
            out_.ambiguous.push_back(
                {static_cast<std::size_t>(p - first_), run.units, from, written() - from});
            return p + run.units;
        }
        if (pair.ambiguity >= 0)
            out_.ambiguous.push_back({static_cast<std::size_t>(p - first_), 2, written(), 1});
        put(pair.letter);
        return p + 2;
    }

    // A spelling of ASCII letters only that a pair followed by one of its `thirds` begins: a
    // longer spelling (shch, sht), or, with `overlap`, one from the pair's second letter on, the
    // first letter then read alone (ts, then sh). `units` from the pair's first; no spelling
    // where the closer look must say.
    struct Run {
        const Spelling* spelling = nullptr;
        unsigned units = 0;
        bool overlap = false;
    };
    [[nodiscard]] Run run_at(const char16_t* p, const LanguageRules::Pair& pair) const {
        for (const std::uint16_t index : pair.longer) {
            const Spelling& longer = r_.untied[index];
            std::size_t k = 2;
            while (k < longer.size && at(p, k) == longer.pieces[k].base) ++k;
            if (k == longer.size && !is_mark(at(p, k))) return {&longer, static_cast<unsigned>(k), false};
        }
        for (const std::uint16_t index : pair.overlaps) {
            const Spelling& second = r_.untied[index];
            std::size_t k = 1;
            while (k < second.size && at(p, 1 + k) == second.pieces[k].base) ++k;
            if (k == second.size && !is_mark(at(p, 1 + k)))
                return {&second, static_cast<unsigned>(1 + k), true};
        }
        return {};
    }

    // A reading in a block that is not one of its simple ones: a spelling of more than two
    // ASCII letters (shch, sht, tsh), a letter before a marked one, a tie over a marked letter,
    // a base of its own outside ASCII, a letter before a unit no spelling continues into. What
    // one_step reads from q, where these units alone say it; no units where they do not.
    struct Closer {
        const Spelling* whole = nullptr;  // else `letter`
        char16_t letter = 0;
        unsigned units = 0;
        bool overlap = false, untied = false, seen = false;
    };
    [[gnu::always_inline]] Closer closer_in_block(const char16_t* q) const {
        const char16_t u = q[0], next = q[1];
        Closer c;
        if (u >= 0x80) {
            if (r_.is_other_base(u) && !is_variant_sign(u)) c.letter = other_alone(u, next);
            c.units = c.letter != 0 ? 1 : 0;
            return c;
        }
        if (!is_ascii_letter(u)) return c;
        const LanguageRules::MarkedPair* marked = nullptr;
        unsigned both = 3;
        if ((u | next) < 0x80) {
            const auto kind = static_cast<LanguageRules::Step>(r_.step[u * 128u + next]);
            const char16_t third = q[2];
            if (kind == LanguageRules::kPair && r_.pair_at[u * 128u + next] != 0) {
                const LanguageRules::Pair& pair = r_.pairs[r_.pair_at[u * 128u + next] - 1u];
                if (third < 0x80 && pair.thirds.test(third)) {
                    const Run run = run_at(q, pair);
                    return {run.spelling, 0,     run.spelling != nullptr ? run.units : 0,
                            run.overlap,  false, false};
                }
                if (is_mark(third)) marked = marked_pair(u, next, third, q[3]);
            } else if (kind == LanguageRules::kUntied || kind == LanguageRules::kUntiedOld) {
                // The second letter takes a mark of its own (iŭ): no tied pair then.
                if (third < 0x0370 && third != kTie && r_.marked_letter[next * 0x70u + (third - 0x0300u)])
                    return {nullptr, r_.ascii[u], 1, false, false, false};
            } else if (kind == LanguageRules::kGeneral && is_mark(third)) {
                marked = marked_pair(u, next, third, q[3]);
            }
        } else if (next == kTie || next == kLeftHalf) {
            c.letter = marked_tie(q, c.units);
            if (c.letter == 0) c.units = 0;
            c.seen = c.letter != 0;
            return c;
        } else if (next >= 0x0300 && next < 0x0370) {
            return c;
        } else if (reads_alone_before(u, next)) {
            return {nullptr, r_.ascii[u], 1, false, false, false};
        } else if (next < kDecomposedEnd && r_.decompositions[next].count == 1 &&
                   r_.decompositions[next].base < 0x80) {
            marked = marked_pair(u, r_.decompositions[next].base, r_.decompositions[next].marks[0], q[2]);
            both = 2;
        }
        if (marked == nullptr) return c;
        // Both letters, the second's mark read; or the first alone.
        if (marked->spelling != nullptr) return {marked->spelling, 0, both, false, marked->untied, true};
        return {nullptr, r_.ascii[u], 1, false, marked->untied, false};
    }

    [[nodiscard]] bool is_variant_sign(char16_t u) const {
        return std::any_of(r_.variant_signs.begin(), r_.variant_signs.end(),
                           [&](const auto& v) { return v.first == u; });
    }

    // The reading of a whole spelling in a block, its units from q: its letters to `to`, after
    // the letter alone before it where `overlap`, and its place, its first letter at `target`
    // of the output. Returns how many letters.
    [[gnu::always_inline]] unsigned put_whole(const char16_t* q, const Spelling& s, bool overlap,
                                              unsigned units, char16_t* to, std::size_t target) {
        if (overlap) to[0] = r_.ascii[q[0]];
        const unsigned count = (overlap ? 1 : 0) + letters_of(s, to + (overlap ? 1 : 0));
        if (overlap || s.ambiguity >= 0)
            out_.ambiguous.push_back({static_cast<std::size_t>(q - first_), units, target, count});
        return count;
    }

    // The letters `write` puts for an untied spelling, to `to`; how many.
    [[gnu::always_inline]] unsigned letters_of(const Spelling& s, char16_t* to) const {
        const Ambiguity* const a =
            s.ambiguity < 0 ? nullptr : &r_.ambiguities[static_cast<std::size_t>(s.ambiguity)];
        if (a == nullptr || !a->letters_first) {
            to[0] = s.letter;
            return 1;
        }
        const bool capital = cyrillic_small(s.letter) != s.letter;
        for (std::size_t i = 0; i < a->alternative.size(); ++i)
            to[i] = capital && (i == 0 || s.all_capitals) ? cyrillic_capital(a->alternative[i])
                                                          : a->alternative[i];
        return static_cast<unsigned>(a->alternative.size());
    }

    // The closer look's reading at a letter before a marked one, where the two say all (the
    // unit after them, `after`, no mark); nullptr where it must look further.
    [[nodiscard, gnu::always_inline]] const LanguageRules::MarkedPair* marked_pair(char16_t first,
                                                                                   char16_t second,
                                                                                   char16_t mark,
                                                                                   char16_t after) const {
        if (is_mark(after)) return nullptr;
        for (const LanguageRules::MarkedPair& m : r_.marked_pairs)
            if (m.first == first && m.second == second && m.mark == mark) return &m;
        return nullptr;
    }

    // Whether the closer look reads an ASCII letter alone before a unit that is no ASCII nor
    // a mark the loop reads: nothing begins with the two.
    [[nodiscard, gnu::always_inline]] bool reads_alone_before(char16_t u, char16_t next) const {
        if (is_mark(next)) return false;
        if (r_.is_other_base(next)) return !r_.before_other.test(u);
        return !continues_into(u, next);
    }

    // The letter of a tied pair from q, a tie or its left half after its first letter, whose
    // second letter carries one mark, decomposed or not (Macedonian d͡ž); 0 for one the closer
    // look must read. `units` its units.
    [[gnu::always_inline]] char16_t marked_tie(const char16_t* q, unsigned& units) const {
        const bool halves = q[1] == kLeftHalf;
        char16_t second = q[2], mark = 0;
        unsigned end = 3;
        if (is_ascii_letter(second) && q[3] >= 0x0300 && q[3] < 0x0370 && q[3] != kTie) {
            mark = q[3];
            end = 4;
        } else if (second >= 0x80 && second < kDecomposedEnd && r_.decompositions[second].count == 1 &&
                   r_.decompositions[second].base < 0x80) {
            mark = r_.decompositions[second].marks[0];
            second = r_.decompositions[second].base;
        } else {
            return 0;
        }
        if ((halves && q[end++] != kRightHalf) || is_mark(q[end]) || !r_.has_marked(second, mark)) return 0;
        units = end;
        for (const LanguageRules::MarkedTie& t : r_.marked_ties)
            if (t.first == q[0] && t.second == lower(second) && t.mark == mark) return t.letter;
        return 0;
    }

    // The letter of a base of its own outside ASCII before `next`, where it is read alone; 0
    // where the closer look must say.
    [[gnu::always_inline]] char16_t other_alone(char16_t u, char16_t next) const {
        if (is_mark(next)) return 0;
        for (const auto& [unit, letter] : r_.other_alone)
            if (unit == u) return letter;
        return 0;
    }

    [[nodiscard]] bool continues_into(const std::bitset<128>& letters, char16_t u) const {
        const char16_t base = u < kDecomposedEnd ? r_.decompositions[u].base : char16_t{0};
        return (base != 0 && (base >= 0x80 || letters.test(base))) || r_.is_other_base(u);
    }

    // The reading of an untied spelling from p to next, with its place where it is ambiguous.
    const char16_t* write(const Spelling& s, const char16_t* p, const char16_t* next) {
        if (s.ambiguity < 0) {
            put(s.letter);
            return next;
        }
        const std::size_t from = written();
        o_ += letters_of(s, o_);
        out_.ambiguous.push_back({static_cast<std::size_t>(p - first_), static_cast<std::size_t>(next - p),
                                  from, written() - from});
        return next;
    }

    // The letters of a tied pair without the tie, each read on its own; the text seems typed
    // without ties unless the letter is of older texts (ie is more often и and е than ѣ).
    const char16_t* untied(const char16_t* p, char16_t u) {
        if (const char16_t mark = at(p, 2); is_mark(mark)) {
            // The second letter takes a mark of its own (iŭ): no tied pair then.
            if (mark < 0x0300 || mark >= 0x0370 || mark == kTie ||
                !r_.marked_letter[p[1] * 0x70u + (mark - 0x0300u)])
                return general(p);
            put(r_.ascii[u]);
            return p + 1;
        }
        if (r_.step[u * 128u + p[1]] == LanguageRules::kUntied) note_untied(p);
        put(r_.ascii[u]);
        return p + 1;
    }

    // A letter, a tie or its left half, the second letter (and the right half).
    const char16_t* tied(const char16_t* p, char16_t u, char16_t tie) {
        const char16_t second = at(p, 2);
        const std::size_t after = tie == kTie ? 3 : 4;
        if (second >= 0x80 || !is_ascii_letter(second) || (tie == kLeftHalf && at(p, 3) != kRightHalf) ||
            is_mark(at(p, after)))
            return general(p);
        const char16_t letter = r_.tie_letter[u * 128u + lower(second)];
        if (letter == 0) return general(p);
        out_.ties_or_marks_seen = true;
        put(letter);
        return p + after;
    }

    // A letter and one mark over it.
    const char16_t* marked(const char16_t* p, char16_t u, char16_t mark) {
        const char16_t letter = r_.marked_letter[u * 0x70u + (mark - 0x0300u)];
        if (letter == 0 || is_mark(at(p, 2))) return general(p);
        out_.ties_or_marks_seen = true;
        put(letter);
        return p + 2;
    }

    void put(char16_t u) {
        *o_++ = u;
    }
    [[nodiscard]] std::size_t written() const {
        return static_cast<std::size_t>(o_ - out_.text.data());
    }
    void make_room(const char16_t* p) {
        const std::size_t done = written();
        const std::size_t need = done + static_cast<std::size_t>(end_ - p) + kRoom;
        if (out_.text.size() >= need) return;
        out_.text.resize(std::max(out_.text.size() * 2, need));
        o_ = out_.text.data() + done;
    }

    // The marks of a cluster its reading did not take: all but its letter's mark, and the
    // ties too where it was read as half of a tied pair.
    void put_rest(const Cluster& c, bool in_pair = false) {
        for (int i = 0; i < c.count; ++i) {
            const char16_t m = c.marks[static_cast<std::size_t>(i)];
            if (i == c.mark_at || (in_pair && (m == kTie || m == kLeftHalf || m == kRightHalf))) continue;
            put(m);
        }
    }

    [[nodiscard]] char16_t last_written() const {
        return written() == 0 ? char16_t{0} : o_[-1];
    }

    Cluster cluster_at(const char16_t* p) const {
        Cluster c;
        c.next = p + 1;
        const char16_t u = *p;
        if (is_ascii_letter(u) || r_.is_other_base(u)) {
            c.base = u;
        } else if (u < kDecomposedEnd && r_.decompositions[u].base) {
            const Decomposition& d = r_.decompositions[u];
            c.base = d.base;
            for (std::uint8_t i = 0; i < d.count; ++i) c.marks[c.count++] = d.marks[i];
        } else {
            return c;
        }
        while (c.next != end_ && c.count < c.marks.size() && r_.ccc(*c.next) != 0)
            c.marks[c.count++] = *c.next++;
        for (int i = 0; i < c.count; ++i) {
            const char16_t m = c.marks[static_cast<std::size_t>(i)];
            if (m == kTie) {
                c.tie = true;
            } else if (m == kLeftHalf) {
                c.left = true;
            } else if (m == kRightHalf) {
                c.right = true;
            } else if (c.mark_at < 0 && r_.ccc(m) == 230) {
                // Only the first mark above may be the letter's: one of another class may
                // stand before it in canonically equivalent text.
                c.mark_at = r_.has_marked(c.base, m) ? i : -2;
            }
        }
        if (c.mark_at == -2) c.mark_at = -1;
        return c;
    }

    const Spelling* tied_pair(const Cluster& c1, const Cluster& c2) const {
        if (c2.base == 0) return nullptr;
        for (const Spelling& s : r_.tied)
            if (s.pieces[0] == c1.piece() && lower(s.pieces[1].base) == lower(c2.base) &&
                s.pieces[1].mark == c2.mark())
                return &s;
        return nullptr;
    }

    // The clusters from one place on, each taken apart at its first use.
    class Clusters {
    public:
        Clusters(const Reader& reader, const Cluster& c1, const Cluster& c2) : reader_(reader), c_{c1, c2} {
            parsed_ = c2.base ? 2 : 1;
        }
        // The cluster `i` places on; one with no base past the end of the text.
        const Cluster& at(std::size_t i) {
            while (parsed_ <= i && parsed_ < c_.size()) {
                const Cluster& before = c_[parsed_ - 1];
                c_[parsed_] =
                    before.base && before.next != reader_.end_ ? reader_.cluster_at(before.next) : Cluster{};
                ++parsed_;
            }
            return c_[std::min(i, c_.size() - 1)];
        }

    private:
        const Reader& reader_;
        std::array<Cluster, 2 * kMaxPieces> c_;
        std::size_t parsed_;
    };

    // Whether the clusters from `from` on write the spelling, untied: a letter under a tie
    // belongs to its pair.
    bool matches(const Spelling& s, Clusters& cs, std::size_t from) const {
        for (std::size_t i = 0; i < s.size; ++i) {
            const Cluster& c = cs.at(from + i);
            if (c.base != s.pieces[i].base || c.mark() != s.pieces[i].mark) return false;
            if (i + 1 < s.size && !c.bare()) return false;
        }
        const Cluster& last = cs.at(from + s.size - 1);
        const Cluster& after = cs.at(from + s.size);
        return !((last.tie || last.left || after.right) && tied_pair(last, after));
    }

    // The overlap whose second spelling starts at the last letter of `s` here, if any.
    const Overlap* overlap_at(std::uint16_t first, Clusters& cs) {
        for (const Overlap& o : r_.overlaps)
            if (o.first == first && matches(r_.untied[o.second], cs, r_.untied[first].size - 1u)) return &o;
        return nullptr;
    }

    // The letters before the last of `s`, each alone, then the spelling from its last letter
    // on: one place for both, with the reading of `s` as the other.
    const char16_t* read_overlap(const char16_t* p, const Spelling& s, Clusters& cs) {
        const std::size_t from = written();
        for (std::size_t i = 0; i + 1 < s.size; ++i) put(r_.alone[cs.at(i).base]);
        const std::size_t places = out_.ambiguous.size();
        const char16_t* const after = general(s.size > 1 ? cs.at(s.size - 2).next : p);
        out_.ambiguous.resize(places);
        out_.ambiguous.push_back({static_cast<std::size_t>(p - first_), static_cast<std::size_t>(after - p),
                                  from, written() - from});
        return after;
    }

    const char16_t* general(const char16_t* p) {
        make_room(p);
        const Cluster c1 = cluster_at(p);
        if (c1.base == 0) {
            put(*p);
            return p + 1;
        }
        const Cluster c2 = c1.next != end_ ? cluster_at(c1.next) : Cluster{};
        if (const Spelling* pair = tied_pair(c1, c2)) {
            // A right half alone ties only a first letter with nothing above it.
            const bool above = std::any_of(c1.marks.begin(), c1.marks.begin() + c1.count,
                                           [&](char16_t m) { return r_.ccc(m) == 230 && m != kLeftHalf; });
            if (c1.tie || c1.left || (c2.right && !above)) {
                out_.ties_or_marks_seen = true;
                put(pair->letter);
                put_rest(c1, true);
                put_rest(c2, true);
                return c2.next;
            }
            if (c1.count == 0 && cyrillic_small(pair->letter) != u'ѣ') note_untied(p);
        }
        // The longest spelling the clusters from here write.
        Clusters cs(*this, c1, c2);
        for (const std::uint16_t index : r_.starting_with(c1.base)) {
            const Spelling& s = r_.untied[index];
            if (!matches(s, cs, 0)) continue;
            if (s.last_opens && overlap_at(index, cs)) return read_overlap(p, s, cs);
            const Cluster& last = cs.at(s.size - 1);
            for (std::size_t i = 0; i < s.size; ++i) out_.ties_or_marks_seen |= cs.at(i).mark() != 0;
            write(s, p, last.next);
            put_rest(last);
            return last.next;
        }
        // A letter the table writes only inside longer spellings, or none: as it is.
        put(*p);
        return p + 1;
    }

    const char16_t* other(const char16_t* p) {
        const char16_t u = *p;
        if (u < kDecomposedEnd && r_.precomposed_letter[u] && !is_mark(at(p, 1))) {
            out_.ties_or_marks_seen = true;
            put(r_.precomposed_letter[u]);
            return p + 1;
        }
        make_room(p);
        for (const auto& [unit, small] : r_.signs)
            if (unit == u) return sign(p, small);
        for (const auto& [unit, small] : r_.variant_signs) {
            // Primes are signs only inside a word: after a digit they are minutes and seconds.
            if (unit == u && reading::is_cyrillic_letter(last_written())) return sign(p, small);
        }
        if ((u < kDecomposedEnd && r_.decompositions[u].base) || r_.is_other_base(u)) return general(p);
        put(u);
        return p + 1;
    }

    const char16_t* sign(const char16_t* p, char16_t small) {
        signs_.push_back(written());
        put(small);
        return p + 1;
    }

    void note_untied(const char16_t* p) {
        if (!out_.first_untied_pair) out_.first_untied_pair = static_cast<std::size_t>(p - first_);
    }

    // A sign romanizes the same in both cases: it is a capital where the letters around it
    // in its word, two at least, are all capitals.
    void fix_sign_case() {
        std::u16string& t = out_.text;
        const auto is_sign = [&](char16_t u) {
            return std::any_of(r_.signs.begin(), r_.signs.end(), [&](const auto& s) {
                return s.second == u || cyrillic_capital(s.second) == u;
            });
        };
        for (const std::size_t s : signs_) {
            std::size_t letters = 0;
            bool small = false;
            const auto look = [&](char16_t u) {
                if (is_sign(u)) return true;
                if (!reading::is_cyrillic_letter(u)) return r_.ccc(u) != 0;
                ++letters;
                small = cyrillic_small(u) == u;
                return !small;
            };
            for (std::size_t i = s; i-- > 0 && look(t[i]);) {
            }
            for (std::size_t i = s + 1; !small && i < t.size() && look(t[i]); ++i) {
            }
            if (letters >= 2 && !small) t[s] = cyrillic_capital(t[s]);
        }
    }

    const char16_t* const first_;
    const char16_t* const end_;
    const LanguageRules& r_;
    Reversed out_;
    char16_t* o_ = nullptr;
    std::vector<std::size_t> signs_;
    const Level level_;
    const bool closely_;  // every unit by one_step
};

}  // namespace

bool LanguageRules::is_other_base(char16_t u) const {
    return u >= 0x80 && std::find(other_bases.begin(), other_bases.end(), u) != other_bases.end();
}

std::span<const std::uint16_t> LanguageRules::starting_with(char16_t base) const {
    if (base < 0x80) return starting[base];
    return starting_other;
}

bool LanguageRules::has_marked(char16_t base, char16_t mark) const {
    return std::find(marked.begin(), marked.end(), Piece{base, mark}) != marked.end();
}

std::uint8_t LanguageRules::ccc(char16_t u) const {
    if (u < 0x0300) return 0;
    if (u < 0x0370) return combining_class[u - 0x0300];
    if (u >= 0xD800 && u <= 0xDFFF) return 0;
    return static_cast<std::uint8_t>(u_getCombiningClass(u));
}

const LanguageRules& rules_for(const LanguageTable& table) {
    // A known language's rules, once built, are found without the lock: every reading asks.
    static std::array<std::atomic<const LanguageRules*>, kLanguages.size()> known{};
    std::size_t slot = kLanguages.size();
    for (std::size_t i = 0; i < kLanguages.size(); ++i)
        if (kLanguages[i].table == &table) slot = i;
    if (slot < known.size())
        if (const LanguageRules* rules = known[slot].load(std::memory_order_acquire)) return *rules;
    static std::mutex mutex;
    static std::deque<LanguageRules> built;
    const std::lock_guard lock(mutex);
    const auto found = std::find_if(built.begin(), built.end(),
                                    [&](const LanguageRules& rules) { return rules.table == &table; });
    const LanguageRules& rules = found != built.end() ? *found : built.emplace_back(derive(table));
    if (slot < known.size()) known[slot].store(&rules, std::memory_order_release);
    return rules;
}

const std::vector<Ambiguity>& ambiguities(const LanguageTable& table) {
    return rules_for(table).ambiguities;
}

const Ambiguity* ambiguity_read_as(const LanguageTable& table, std::u16string_view reading) {
    for (const Ambiguity& a : ambiguities(table)) {
        const std::u16string_view want = a.reading();
        if (want.size() != reading.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < want.size(); ++i) same = same && cyrillic_small(reading[i]) == want[i];
        if (same) return &a;
    }
    return nullptr;
}

Reversed read(std::u16string_view text, const LanguageTable& table, bool wide) {
    Level level = Level::kPlain;
    if (wide) {
        // The level of the Russian reverse the commands run.
        const ReverseKernel chosen = command_reverse();
        if (chosen == reverse_avx512() && chosen != nullptr)
            level = level_here("avx512");
        else if (chosen == reverse_avx2() && chosen != nullptr)
            level = level_here("avx2");
    }
    return Reader(text, rules_for(table), level).run();
}

Reversed read_closely(std::u16string_view text, const LanguageTable& table) {
    return Reader(text, rules_for(table), Level::kPlain, true).run();
}

Reversed read_at_level(std::u16string_view text, const LanguageTable& table, std::string_view level) {
    return Reader(text, rules_for(table), level_here(level)).run();
}

}  // namespace tormel::detail::languages
