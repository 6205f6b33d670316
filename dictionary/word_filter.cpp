#include "dictionary/word_filter.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>

namespace tormel::detail {
namespace {

// A pair held by more stems than this is left to hunspell: looking through them would cost
// about what hunspell does.
constexpr std::size_t kFewStems = 48;
// A word longer than this is left to hunspell, which turns most of them down anyway.
constexpr std::size_t kLongestWord = 64;
// More letters than this (a dictionary of a large script) are left to hunspell.
constexpr std::size_t kMostLetters = 1024;

std::vector<std::u16string_view> lines_of(std::u16string_view text) {
    std::vector<std::u16string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find(u'\n');
        std::u16string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == u'\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::u16string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::vector<std::u16string_view> fields_of(std::u16string_view line) {
    std::vector<std::u16string_view> fields;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == u' ' || line[i] == u'\t')) ++i;
        const std::size_t from = i;
        while (i < line.size() && line[i] != u' ' && line[i] != u'\t') ++i;
        if (i > from) fields.push_back(line.substr(from, i - from));
    }
    return fields;
}

// Cased letters hunspell's own case tables map as ICU does: ASCII, Latin-1 but for ß (which
// hunspell treats apart), and Cyrillic. The rest goes to hunspell.
bool trusted_letter(char16_t u) {
    const bool range = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') ||
                       (u >= 0x00C0 && u <= 0x00FF && u != 0x00D7 && u != 0x00F7 && u != 0x00DF) ||
                       (u >= 0x0400 && u <= 0x052F);
    if (!range || !u_isalpha(u)) return false;
    const UChar32 lower = u_tolower(u);
    return u_tolower(u_toupper(u)) == lower && u_toupper(lower) == u_toupper(u);
}

bool starts_with_any(std::u16string_view value, std::initializer_list<std::u16string_view> heads) {
    return std::any_of(heads.begin(), heads.end(),
                       [&](std::u16string_view head) { return value.starts_with(head); });
}

}  // namespace

WordFilter WordFilter::build(std::u16string_view aff, std::u16string_view dic) {
    WordFilter filter;
    if (aff.starts_with(u'\uFEFF')) aff.remove_prefix(1);
    if (dic.starts_with(u'\uFEFF')) dic.remove_prefix(1);
    std::u16string ignored, converted;
    struct Affix {
        bool prefix;
        std::u16string_view strip, add;
    };
    std::vector<Affix> affixes;
    for (const std::u16string_view line : lines_of(aff)) {
        const std::vector<std::u16string_view> f = fields_of(line);
        if (f.empty()) continue;
        const std::u16string_view key = f[0];
        const std::u16string_view value = f.size() > 1 ? f[1] : std::u16string_view();
        if (key.starts_with(u"COMPOUND") || key == u"CHECKSHARPS") return {};
        if (key == u"LANG" && starts_with_any(value, {u"tr", u"az", u"crh", u"hu"})) return {};
        if (key == u"BREAK" &&
            std::any_of(value.begin(), value.end(), [](char16_t u) { return u_isalpha(u); }))
            return {};
        if (key == u"IGNORE") ignored += value;
        if (key == u"ICONV") converted += value;
        if ((key == u"PFX" || key == u"SFX") && f.size() >= 4) {
            // An affix with affixes of its own makes words of two added texts.
            if (f[3].find(u'/') != std::u16string_view::npos) return {};
            affixes.push_back({key == u"PFX", f[2], f[3]});
        }
    }

    std::vector<char16_t> lower(0x10000);
    for (char32_t u = 0; u < 0x10000; ++u) lower[u] = static_cast<char16_t>(u_tolower(u));
    filter.fold_.assign(0x10000, 0);
    for (char32_t u = 0; u < 0x10000; ++u)
        if (trusted_letter(static_cast<char16_t>(u))) filter.fold_[u] = lower[u];
    // Hunspell converts and ignores before it tries the word's other cases: a unit whose
    // lowercase is such a letter is left to it too.
    const std::u16string untouched = ignored + converted;
    for (char16_t& folded_unit : filter.fold_)
        if (untouched.find(folded_unit) != std::u16string::npos) folded_unit = 0;
    for (const char16_t u : untouched) filter.fold_[u] = 0;
    // As hunspell reads them: without the IGNORE characters, and here in lowercase.
    std::vector<bool> skip(0x10000, false);
    for (const char16_t u : ignored) skip[u] = true;
    const auto fold_into = [&](std::u16string& out, char16_t u) {
        if (!skip[u]) out += lower[u];
    };
    const auto folded = [&](std::u16string_view text) {
        std::u16string out;
        out.reserve(text.size());
        for (const char16_t u : text) fold_into(out, u);
        return out;
    };

    for (const Affix& affix : affixes) {
        std::u16string add = affix.add == u"0" ? std::u16string() : folded(affix.add);
        if (affix.prefix) {
            filter.prefixes_.push_back(std::move(add));
            if (affix.strip != u"0")
                filter.longest_prefix_strip_ = std::max(filter.longest_prefix_strip_, affix.strip.size());
        } else {
            filter.suffixes_.push_back(std::move(add));
        }
    }
    for (std::vector<std::u16string>* adds : {&filter.suffixes_, &filter.prefixes_}) {
        std::sort(adds->begin(), adds->end());
        adds->erase(std::unique(adds->begin(), adds->end()), adds->end());
    }

    // Every line of the .dic as a stem, up to its flags or its fields; reading a little more
    // than hunspell's stem (the count line, a field after a space) only lets more through.
    std::u16string stem_text;
    stem_text.reserve(dic.size());
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    for (std::u16string_view line : lines_of(dic)) {
        // Whether or not hunspell keeps them, leading blanks are no letters of a word asked.
        while (!line.empty() && (line.front() == u' ' || line.front() == u'\t')) line.remove_prefix(1);
        const std::size_t from = stem_text.size();
        for (std::size_t i = 0; i < line.size() && line[i] != u'\t'; ++i) {
            if (line[i] == u'/') break;
            if (line[i] == u'\\' && i + 1 < line.size() && line[i + 1] == u'/') ++i;
            fold_into(stem_text, line[i]);
        }
        while (stem_text.size() > from && stem_text.back() == u' ') stem_text.pop_back();
        spans.emplace_back(from, stem_text.size() - from);
    }
    std::vector<std::u16string_view> stems;
    stems.reserve(spans.size());
    for (const auto& [from, size] : spans) stems.push_back(std::u16string_view(stem_text).substr(from, size));

    filter.letter_.assign(0x10000, 0);
    const auto number = [&](char16_t u) {
        std::uint16_t& n = filter.letter_[u];
        if (n == 0 && filter.fold_[u] == u) n = static_cast<std::uint16_t>(++filter.letters_);
        return n;
    };
    const auto number_all = [&](std::u16string_view text) {
        for (const char16_t u : text) number(u);
    };
    std::for_each(stems.begin(), stems.end(), number_all);
    std::for_each(filter.suffixes_.begin(), filter.suffixes_.end(), number_all);
    std::for_each(filter.prefixes_.begin(), filter.prefixes_.end(), number_all);
    if (filter.letters_ > kMostLetters) return {};
    const std::size_t side = filter.letters_ + 1;
    const auto pair_at = [&](std::u16string_view text, std::size_t i) -> std::size_t {
        const std::uint16_t a = filter.letter_[text[i]], b = filter.letter_[text[i + 1]];
        return a == 0 || b == 0 ? 0 : a * side + b;
    };

    std::vector<std::uint32_t> count(side * side, 0);
    for (const std::u16string_view stem : stems)
        for (std::size_t i = 0; i + 1 < stem.size(); ++i) ++count[pair_at(stem, i)];
    // Row and column 0 stand for a letter no stem or affix holds, which rules a word out by
    // itself; a pair of known letters that no stem holds still has facts, since an affix or a
    // seam can make it.
    filter.facts_of_.assign(side * side, -1);
    for (std::size_t a = 1; a < side; ++a)
        for (std::size_t b = 1; b < side; ++b)
            if (count[a * side + b] <= kFewStems) {
                filter.facts_of_[a * side + b] = static_cast<std::int32_t>(filter.facts_.size());
                filter.facts_.emplace_back();
            }
    // A text is listed once under each of its pairs, however often it holds it.
    const auto list = [&](std::u16string_view text, std::vector<std::u16string> PairFacts::*where) {
        for (std::size_t i = 0; i + 1 < text.size(); ++i) {
            const std::size_t pair = pair_at(text, i);
            if (pair == 0 || filter.facts_of_[pair] < 0) continue;
            std::vector<std::u16string>& texts =
                filter.facts_[static_cast<std::size_t>(filter.facts_of_[pair])].*where;
            if (texts.empty() || texts.back() != text) texts.emplace_back(text);
        }
    };
    for (const std::u16string_view stem : stems) list(stem, &PairFacts::stems);
    for (const std::u16string& add : filter.suffixes_) list(add, &PairFacts::suffixes);
    for (const std::u16string& add : filter.prefixes_) list(add, &PairFacts::prefixes);
    return filter;
}

bool WordFilter::possible_at(std::u16string_view word, std::size_t at, const PairFacts& facts) const {
    const auto any = [](const std::vector<std::u16string>& texts, auto&& fits) {
        return std::any_of(texts.begin(), texts.end(), fits);
    };
    // In a stem with no prefix before it, or past one (an empty one too) that may have stripped
    // the stem's start.
    const std::u16string_view head = word.substr(0, at + 2);
    if (any(facts.stems, [&](std::u16string_view stem) { return stem.starts_with(head); })) return true;
    for (const std::u16string& prefix : prefixes_) {
        if (prefix.size() > at || !word.starts_with(prefix)) continue;
        const std::u16string_view piece = head.substr(prefix.size());
        if (any(facts.stems, [&](std::u16string_view stem) {
                for (std::size_t k = 0; k <= longest_prefix_strip_ && k < stem.size(); ++k)
                    if (stem.substr(k).starts_with(piece)) return true;
                return false;
            }))
            return true;
    }
    // Across the seam of a stem and a suffix, or of a prefix and what follows.
    if (std::binary_search(suffixes_.begin(), suffixes_.end(), word.substr(at + 1))) return true;
    if (std::binary_search(prefixes_.begin(), prefixes_.end(), word.substr(0, at + 1))) return true;
    // In a suffix or a prefix.
    if (any(facts.suffixes,
            [&](std::u16string_view add) { return add.size() + at >= word.size() && word.ends_with(add); }))
        return true;
    return any(facts.prefixes,
               [&](std::u16string_view add) { return add.size() >= at + 2 && word.starts_with(add); });
}

bool WordFilter::may_be_word(std::u16string_view word) const {
    if (facts_of_.empty() || word.size() < 2 || word.size() > kLongestWord) return true;
    std::array<char16_t, kLongestWord> folded{};
    for (std::size_t i = 0; i < word.size(); ++i) {
        folded[i] = fold_[word[i]];
        if (folded[i] == 0) return true;
    }
    const std::u16string_view w(folded.data(), word.size());
    const std::size_t side = letters_ + 1;
    for (std::size_t i = 0; i + 1 < w.size(); ++i) {
        const std::uint16_t a = letter_[w[i]], b = letter_[w[i + 1]];
        // A letter no stem or affix holds is in none of the dictionary's words.
        if (a == 0 || b == 0) return false;
        const std::int32_t facts = facts_of_[a * side + b];
        if (facts >= 0 && !possible_at(w, i, facts_[static_cast<std::size_t>(facts)])) return false;
    }
    return true;
}

std::vector<std::u16string> WordFilter::pairs() const {
    std::vector<std::u16string> out;
    std::vector<char16_t> letter_of(letters_ + 1, 0);
    for (std::size_t u = 0; u < letter_.size(); ++u)
        if (letter_[u] != 0) letter_of[letter_[u]] = static_cast<char16_t>(u);
    const std::size_t side = letters_ + 1;
    for (std::size_t pair = 0; pair < facts_of_.size(); ++pair)
        if (facts_of_[pair] >= 0) out.push_back({letter_of[pair / side], letter_of[pair % side]});
    return out;
}

}  // namespace tormel::detail
