// The romanizing loops against a unit-by-unit reference, in every output form. The wide loop
// works on groups of 32 units and falls back to the plain step for anything outside ASCII and
// Cyrillic, so the cases put every kind of unit at every position of a group, and fill the
// staging blocks to their worst-case expansion.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "reference.hpp"
#include "transliteration/kernels.hpp"
#include "transliteration/table.hpp"

namespace tormel {
namespace {

struct Loop {
    const char* name;
    detail::Kernel kernel;
};

void PrintTo(const Loop& loop, std::ostream* os) {
    *os << loop.name;
}

class Kernels : public ::testing::TestWithParam<Loop> {
protected:
    void SetUp() override {
        if (GetParam().kernel == nullptr)
            GTEST_SKIP() << "this processor has no " << GetParam().name << " loop";
    }
    // Reports the first difference with a little context: the texts run to millions of
    // units, too long for a whole-string comparison message.
    void expect_exact(std::u16string_view text) const {
        for (const OutputForm form : kOutputForms) {
            SCOPED_TRACE(static_cast<int>(form));
            const std::u16string got = detail::transliterate_with(text, form, GetParam().kernel);
            const std::u16string want = testing::reference_romanization(text, form);
            const auto [g, w] = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
            if (g == got.end() && w == want.end()) continue;
            const auto at = static_cast<std::size_t>(g - got.begin());
            const std::size_t from = at < 8 ? 0 : at - 8;
            ADD_FAILURE() << "first difference at output unit " << at << " of " << want.size();
            ASSERT_EQ(got.substr(from, 24), want.substr(from, 24));
        }
    }
};

// A group of ordinary Russian text, long enough to take the wide path on its own.
const std::u16string kGroup = u"Щука, Ёжик и Юля; съел. ЦАПЛЯ\nэх";
static_assert(sizeof(char16_t) == 2);

TEST_P(Kernels, EveryUnitAtEveryPositionOfAGroup) {
    ASSERT_EQ(kGroup.size(), 32u);
    // Every code unit once, each surrounded by ordinary text, so that each one meets the
    // wide loop's check; the positions of the odd unit walk through the group.
    std::u16string text;
    for (std::uint32_t unit = 0; unit <= 0xFFFF; ++unit) {
        text += kGroup.substr(0, unit % 32);
        text += static_cast<char16_t>(unit);
        text += kGroup;
    }
    expect_exact(text);
}

TEST_P(Kernels, BoundariesOfTheRangesTakenWide) {
    for (const char16_t edge : {u'\u0000', u'\u0001', u'\u007F', u'\u0080', u'\u03FF', u'\u0400', u'\u0401',
                                u'\u043F', u'\u0440', u'\u045F', u'\u0460', u'\u047F', u'\u0480'}) {
        SCOPED_TRACE(static_cast<int>(edge));
        for (std::size_t at = 0; at < 32; ++at) {
            std::u16string text = kGroup;
            text[at] = edge;
            expect_exact(text + kGroup);
            text.assign(32, edge);  // a group made only of it
            expect_exact(text);
        }
    }
}

TEST_P(Kernels, LengthsAroundGroupsAndBlocks) {
    // щ has the longest output of any letter, so these fill the staging block to its bound.
    for (const std::size_t length : {std::size_t{0}, std::size_t{1}, std::size_t{31}, std::size_t{32},
                                     std::size_t{33}, std::size_t{63}, std::size_t{2047}, std::size_t{2048},
                                     std::size_t{2049}, std::size_t{4096 + 31}, std::size_t{10000}}) {
        SCOPED_TRACE(length);
        expect_exact(std::u16string(length, u'щ'));
        std::u16string prose;
        while (prose.size() < length) prose += kGroup;
        prose.resize(length);
        expect_exact(prose);
    }
}

TEST_P(Kernels, RandomMixtures) {
    std::mt19937 random(20261220);
    const std::vector<char16_t> odd = {0x0000, 0x00A0, 0x00AB, 0x00BB, 0x2014, 0x2029, 0xD83D,
                                       0xDE00, 0xE1FC, 0xFEFF, 0xFFFF, 0x0480, 0x04FF};
    for (int round = 0; round < 400; ++round) {
        std::u16string text(random() % 300, u' ');
        const unsigned odd_share = random() % 40;  // from none to plenty
        for (char16_t& unit : text) {
            if (random() % 100 < odd_share)
                unit = odd[random() % odd.size()];
            else if (random() % 4 == 0)
                unit = static_cast<char16_t>(1 + random() % 0x7F);
            else
                unit = static_cast<char16_t>(0x0400 + random() % 0x60);
        }
        expect_exact(text);
    }
}

INSTANTIATE_TEST_SUITE_P(Loops, Kernels,
                         ::testing::Values(Loop{"plain", &detail::romanize_scalar},
                                           Loop{"AVX512", detail::romanize_wide()}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Kernels, TheCommandUsesTheWideLoopWhereThereIsOne) {
    const detail::Kernel wide = detail::romanize_wide();
    EXPECT_EQ(detail::best_kernel(), wide ? wide : &detail::romanize_scalar);
}

}  // namespace
}  // namespace tormel
