// Romanizing and reversing gives the text back, for every text the romanization writes
// unambiguously: no шч (which reads back as щ), and the signs in the case their word shows
// (Ъ and Ь romanize like ъ and ь; the reverse writes them as capitals inside a word of at
// least two other letters, all capitals, and small everywhere else).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>

#include "tests/support/prose.hpp"
#include "transliteration/reverse.hpp"
#include "transliteration/table.hpp"
#include "transliteration/transliterate.hpp"

namespace tormel {
namespace {

std::uint64_t base_seed() {
    if (const char* s = std::getenv("TORMEL_SEED")) return std::strtoull(s, nullptr, 0);
    return 20261220;
}

constexpr std::u16string_view kCapitals = u"АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯІѢѲѴ";
constexpr std::u16string_view kSmall = u"абвгдеёжзийклмнопрстуфхцчшщъыьэюяіѣѳѵ";

bool is_letter(char16_t c) {
    return kCapitals.find(c) != std::u16string_view::npos || kSmall.find(c) != std::u16string_view::npos;
}
bool is_capital(char16_t c) {
    return kCapitals.find(c) != std::u16string_view::npos;
}
bool is_sign(char16_t c) {
    return c == u'ъ' || c == u'ь' || c == u'Ъ' || c == u'Ь';
}
char16_t to_capital(char16_t c) {
    const auto i = kSmall.find(c);
    return i == std::u16string_view::npos ? c : kCapitals[i];
}
char16_t to_small(char16_t c) {
    const auto i = kCapitals.find(c);
    return i == std::u16string_view::npos ? c : kSmall[i];
}

// Makes any text one the round trip must give back exactly: шч of any case loses its ч,
// and each sign takes the case its word shows.
std::u16string unambiguous(std::u16string t) {
    for (std::size_t i = 0; i + 1 < t.size();) {
        if (to_small(t[i]) == u'ш' && to_small(t[i + 1]) == u'ч')
            t.erase(i + 1, 1);
        else
            ++i;
    }
    std::size_t i = 0;
    while (i < t.size()) {
        if (!is_letter(t[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        std::size_t letters = 0;
        bool small = false;
        while (end < t.size() && (is_letter(t[end]) || t[end] == u'\u0301')) {
            if (is_letter(t[end]) && !is_sign(t[end])) {
                ++letters;
                small = small || !is_capital(t[end]);
            }
            ++end;
        }
        const bool capitals = letters >= 2 && !small;
        for (std::size_t j = i; j < end; ++j)
            if (is_sign(t[j])) t[j] = capitals ? to_capital(t[j]) : to_small(t[j]);
        i = end;
    }
    return t;
}

// Random words of every casing (small, a capital first, all capitals, mixed), stress marks
// after vowels, punctuation, digits, quotes, and line breaks of both kinds.
std::u16string random_text(std::mt19937_64& rng, std::size_t words) {
    constexpr std::u16string_view kBetween[] = {u" ", u" ",   u" ",   u", ",   u". ", u"\n", u"\r\n", u" — ",
                                                u"-", u" \"", u"\" ", u" 12 ", u"'",  u"; ", u"\t"};
    constexpr std::u16string_view kVowels = u"аеёиоуыэюяАЕЁИОУЫЭЮЯ";
    std::u16string out;
    for (std::size_t w = 0; w < words; ++w) {
        const std::size_t length = 1 + rng() % 9;
        const int casing = static_cast<int>(rng() % 8);  // 0-3 small, 4-5 first capital, 6 all, 7 mixed
        for (std::size_t i = 0; i < length; ++i) {
            const char16_t small = kSmall[rng() % kSmall.size()];
            const bool capital =
                casing == 6 || (casing >= 4 && casing <= 5 && i == 0) || (casing == 7 && rng() % 2);
            out += capital ? to_capital(small) : small;
            if (kVowels.find(out.back()) != std::u16string_view::npos && rng() % 16 == 0) out += u'\u0301';
        }
        out += kBetween[rng() % std::size(kBetween)];
    }
    return unambiguous(out);
}

std::string hex(std::u16string_view t) {
    std::string out;
    char buf[8];
    for (const char16_t c : t) {
        std::snprintf(buf, sizeof buf, "%04X ", static_cast<unsigned>(c));
        out += buf;
    }
    return out;
}

bool round_trips(const std::u16string& text, OutputForm form) {
    return reverse_romanization(transliterate_text(text, form)).text == text;
}

// The shortest text still failing, found by removing units one by one.
std::u16string shrink(std::u16string text, OutputForm form) {
    for (bool smaller = true; smaller;) {
        smaller = false;
        for (std::size_t i = 0; i < text.size(); ++i) {
            std::u16string t = unambiguous(text.substr(0, i) + text.substr(i + 1));
            if (t.size() < text.size() && !round_trips(t, form)) {
                text = t;
                smaller = true;
                break;
            }
        }
    }
    return text;
}

TEST(ReverseRoundTrip, RandomTextsInEveryForm) {
    const std::uint64_t seed0 = base_seed();
    for (std::uint64_t s = 0; s < 3000; ++s) {
        std::mt19937_64 rng(seed0 + s);
        const std::u16string text = random_text(rng, 1 + rng() % 40);
        for (const OutputForm form : kOutputForms) {
            if (round_trips(text, form)) continue;
            const std::u16string small = shrink(text, form);
            const std::u16string latin = transliterate_text(small, form);
            FAIL() << "seed " << seed0 + s << " (TORMEL_SEED=" << seed0 + s << "), form " << int(form)
                   << ", shrunk to\n text     " << hex(small) << "\n romanized " << hex(latin)
                   << "\n back     " << hex(reverse_romanization(latin).text);
        }
    }
}

// The benchmark prose, a million units with capitals at sentence starts, made unambiguous.
TEST(ReverseRoundTrip, ProseFixtureInEveryForm) {
    const std::u16string text = unambiguous(testing::prose(1'000'000));
    for (const OutputForm form : kOutputForms) {
        SCOPED_TRACE(int(form));
        const Reversed back = reverse_romanization(transliterate_text(text, form));
        ASSERT_EQ(back.text.size(), text.size());
        const auto [a, b] = std::mismatch(back.text.begin(), back.text.end(), text.begin());
        if (a != back.text.end()) {
            const auto at = static_cast<std::size_t>(a - back.text.begin());
            const std::size_t from = at < 8 ? 0 : at - 8;
            FAIL() << "first difference at " << at << ": back " << hex(back.text.substr(from, 24))
                   << "\n want " << hex(text.substr(from, 24));
        }
        EXPECT_FALSE(back.ties_and_marks_seem_missing());
    }
}

// Every щ comes back reported, at its place in both texts.
TEST(ReverseRoundTrip, EveryShchIsReportedWhereItIs) {
    const std::u16string text = unambiguous(testing::prose(200'000));
    for (const OutputForm form : kOutputForms) {
        SCOPED_TRACE(int(form));
        const std::u16string latin = transliterate_text(text, form);
        const Reversed back = reverse_romanization(latin);
        std::size_t count = 0;
        for (const char16_t c : text) count += c == u'щ' || c == u'Щ';
        ASSERT_EQ(back.ambiguous.size(), count);
        for (const AmbiguousPlace& place : back.ambiguous) {
            ASSERT_TRUE(back.text[place.target] == u'щ' || back.text[place.target] == u'Щ');
            EXPECT_EQ(latin[place.source] | 0x20, u's');
            EXPECT_EQ(place.source_length, 4u);
        }
    }
}

}  // namespace
}  // namespace tormel
