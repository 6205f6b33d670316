// The editing logic on fakes against the model: many seeded random sequences.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "harness.hpp"

namespace tormel::reliability {
namespace {

// TORMEL_SEED reruns one seed, e.g. the one a failure printed.
std::uint64_t base_seed() {
    if (const char* s = std::getenv("TORMEL_SEED")) return std::strtoull(s, nullptr, 0);
    return 20261220;
}

void check_sequences(const SystemFactory& make, bool box_normalizes, std::size_t sequences,
                     std::size_t length, const GeneratorOptions& options = {}) {
    const std::uint64_t seed0 = base_seed();
    std::size_t operations = 0;
    for (std::size_t s = 0; s < sequences; ++s) {
        const std::uint64_t seed = seed0 + s;
        std::mt19937_64 rng(seed);
        const auto ops = generate(rng, length, options);
        operations += ops.size();
        if (const auto d = run(make, box_normalizes, ops)) {
            const auto small = shrink(make, box_normalizes, ops);
            const auto last = run(make, box_normalizes, small);
            FAIL() << "seed " << seed << " (TORMEL_SEED=" << seed << ") diverged at step " << d->step << ": "
                   << d->what << "\nshrunk to " << small.size() << " steps:\n"
                   << describe(small) << (last ? last->what : std::string("(shrunk sequence passes)"));
        }
    }
    std::printf("differential: %zu operations, no divergence\n", operations);
}

TEST(Differential, CoreAgainstTheModel) {
    check_sequences(make_core_system, false, 2000, 100);
}

// Long sequences let texts grow and caret mode stay armed across many other steps.
TEST(Differential, CoreAgainstTheModelLongRuns) {
    check_sequences(make_core_system, false, 20, 2500);
}

// A deliberately broken system must be caught and shrunk to the step that shows it.
TEST(Differential, CatchesAndShrinksADivergence) {
    struct Broken final : System {
        std::unique_ptr<System> inner = make_core_system();
        void key(int control) override { inner->key(control == 53 ? 52 : control); }  // я typed as п
        void click_text1(std::size_t pos) override { inner->click_text1(pos); }
        void click_text2() override { inner->click_text2(); }
        void select(std::size_t a, std::size_t p) override { inner->select(a, p); }
        void edit(int box, std::size_t f, std::size_t t, const std::u16string& x) override {
            inner->edit(box, f, t, x);
        }
        void choose_form(OutputForm form) override { inner->choose_form(form); }
        State state() const override { return inner->state(); }
        std::size_t caret() const override { return inner->caret(); }
    };
    const SystemFactory make = [] { return std::make_unique<Broken>(); };
    std::mt19937_64 rng(7);
    auto ops = generate(rng, 3000);
    ASSERT_TRUE(run(make, false, ops).has_value());
    const auto small = shrink(make, false, ops);
    ASSERT_EQ(small.size(), 1u) << describe(small);
    EXPECT_EQ(small[0].kind, OpKind::Key);
    EXPECT_EQ(kKeys[small[0].a % kKeys.size()].control, 53);
}

// Sequences found by the fuzzer or by hand that once showed a fault, kept as cases.
TEST(Differential, KnownSequences) {
    const std::vector<std::vector<Op>> cases = {
        // A pair pasted in front of the caret, then BS at the caret.
        {{OpKind::Edit1, 0, 0, u"a\U0001F600b"}, {OpKind::ClickText1, 3}, {OpKind::Key, 74}},
        // Caret mode survives clear and BS at 0, then the key lands at the caret.
        {{OpKind::Key, 0}, {OpKind::ClickText1, 0}, {OpKind::Key, 35}, {OpKind::Key, 74}, {OpKind::Key, 5}},
        // Lone halves that pair up only after an edit.
        {{OpKind::Edit1, 0, 0, std::u16string{0xDC00}},
         {OpKind::Edit1, 0, 0, std::u16string{0xD800}},
         {OpKind::Key, 74},
         {OpKind::Key, 33}},
    };
    for (const auto& ops : cases) {
        const auto d = run(make_core_system, false, ops);
        EXPECT_FALSE(d.has_value()) << describe(ops) << (d ? d->what : "");
    }
}

}  // namespace
}  // namespace tormel::reliability
