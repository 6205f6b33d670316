// The editing logic on fakes against the model: many seeded random sequences.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "harness.hpp"

namespace tormel::reliability {
namespace {

// TORMEL_SEED reruns one seed, e.g. the one a failure printed.
void check_sequences(const SystemFactory& make, bool box_normalizes, std::size_t sequences,
                     std::size_t length) {
    std::size_t operations = 0;
    if (const auto report = check_seeds(make, box_normalizes, sequences, length, {}, operations))
        FAIL() << *report;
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
    static constexpr int kYa = testing::control_typing(u'я');
    static constexpr int kPe = testing::control_typing(u'п');
    struct Broken final : System {
        std::unique_ptr<System> inner = make_core_system();
        void key(int control) override { inner->key(control == kYa ? kPe : control); }  // я typed as п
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
    EXPECT_EQ(kKeys[small[0].a % kKeys.size()].control, kYa);
}

// Sequences found by the fuzzer or by hand that once showed a fault, kept as cases.
TEST(Differential, KnownSequences) {
    const std::vector<std::vector<Op>> cases = {
        // A pair pasted in front of the caret, then BS at the caret.
        {{OpKind::Edit1, 0, 0, u"a\U0001F600b"}, {OpKind::ClickText1, 3}, press(Action::Backspace)},
        // Caret mode survives clear and BS at 0, then the key lands at the caret.
        {press(u'А'), {OpKind::ClickText1, 0}, press(Action::Clear), press(Action::Backspace), press(u'Е')},
        // Lone halves that pair up only after an edit.
        {{OpKind::Edit1, 0, 0, std::u16string{0xDC00}},
         {OpKind::Edit1, 0, 0, std::u16string{0xD800}},
         press(Action::Backspace),
         press(Action::Copy)},
    };
    for (const auto& ops : cases) {
        const auto d = run(make_core_system, false, ops);
        EXPECT_FALSE(d.has_value()) << describe(ops) << (d ? d->what : "");
    }
}

}  // namespace
}  // namespace tormel::reliability
