#include "input/undo_history.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace tormel {
namespace {

using Kind = UndoHistory::Kind;

// A text edited through the history, as a box uses it.
struct Text {
    std::u16string text;
    UndoHistory history;

    explicit Text(std::size_t budget = UndoHistory::kDefaultBudget) : history(budget) {}
    void edit(std::size_t pos, std::size_t count, std::u16string_view with, Kind kind = Kind::Edit) {
        history.record(pos, std::u16string_view(text).substr(pos, count), with, kind);
        text.replace(pos, count, with);
    }
    bool undo() {
        const auto c = history.undo();
        if (c) text.replace(c->pos, c->inserted.size(), c->removed);
        return c.has_value();
    }
    bool redo() {
        const auto c = history.redo();
        if (c) text.replace(c->pos, c->removed.size(), c->inserted);
        return c.has_value();
    }
};

TEST(UndoHistory, UndoesAndRedoesEveryStepOfRandomEdits) {
    std::mt19937 rng(7);
    Text t;
    std::vector<std::u16string> states{t.text};
    for (int i = 0; i < 500; ++i) {
        const std::size_t pos = rng() % (t.text.size() + 1);
        // Mostly key-sized edits, now and then a paste or a cut of hundreds of units: the
        // history keeps short and long steps' text in different stores.
        const bool long_edit = rng() % 8 == 0;
        const std::size_t count = rng() % (t.text.size() - pos + 1) % (long_edit ? 700 : 5);
        const std::u16string with(rng() % (long_edit ? 600 : 4), static_cast<char16_t>(u'а' + rng() % 32));
        if (count == 0 && with.empty()) continue;
        t.edit(pos, count, with);
        states.push_back(t.text);
    }
    for (std::size_t i = states.size() - 1; i > 0; --i) {
        ASSERT_TRUE(t.undo());
        ASSERT_EQ(t.text, states[i - 1]);
    }
    EXPECT_FALSE(t.undo());
    for (std::size_t i = 1; i < states.size(); ++i) {
        ASSERT_TRUE(t.redo());
        ASSERT_EQ(t.text, states[i]);
    }
    EXPECT_FALSE(t.redo());
}

TEST(UndoHistory, TypedRunIsOneStepAndANewEditForgetsRedo) {
    Text t;
    t.edit(0, 0, u"до ", Kind::Edit);
    for (const char16_t c : std::u16string(u"слово"))
        t.edit(t.text.size(), 0, std::u16string(1, c), Kind::Typing);
    t.edit(0, 0, u"x", Kind::Typing);  // elsewhere: a step of its own
    EXPECT_EQ(t.history.steps(), 3u);
    t.undo();
    t.undo();
    EXPECT_EQ(t.text, u"до ");
    t.edit(0, 0, u"!");
    EXPECT_FALSE(t.history.can_redo());
}

// Oldest steps go first, and what stays still undoes to the states it came from: for steps
// in the shared store, for steps with their own text, and for the two mixed.
TEST(UndoHistory, StaysWithinTheBudgetDroppingTheOldest) {
    const std::u16string key = u"ж", paste(300, u'ш');
    const struct {
        const char* name;
        std::size_t budget;
        std::size_t long_every;  // 0: none
    } cases[] = {{"keys", 4096, 0}, {"pastes", 64 << 10, 1}, {"mixed", 64 << 10, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Text t(c.budget);
        // Every edit appends, so each state is a prefix of the last: its length tells it.
        std::vector<std::size_t> lengths{0};
        for (std::size_t i = 0; i < 2000; ++i) {
            t.edit(t.text.size(), 0, c.long_every != 0 && i % c.long_every == 0 ? paste : key);
            lengths.push_back(t.text.size());
            ASSERT_LE(t.history.bytes(), c.budget);
        }
        const std::u16string last = t.text;
        const std::size_t kept = t.history.steps();
        EXPECT_GT(kept, 50u);
        EXPECT_LT(kept, 2000u);
        for (std::size_t i = 1; i <= kept; ++i) {
            ASSERT_TRUE(t.undo());
            ASSERT_EQ(t.text, last.substr(0, lengths[lengths.size() - 1 - i]));
        }
        EXPECT_FALSE(t.undo());
    }
}

// A step larger than the whole budget is kept while it is the newest; the newest clear and
// paste are kept while the steps after them fit.
TEST(UndoHistory, KeepsTheNewestPasteAndClear) {
    constexpr std::size_t kBudget = 64 << 10;
    Text t(kBudget);
    const std::u16string big(100'000, u'я');
    t.edit(0, 0, big, Kind::Paste);
    EXPECT_EQ(t.history.steps(), 1u);
    t.edit(0, t.text.size(), u"", Kind::Clear);
    EXPECT_EQ(t.history.steps(), 1u) << "the paste alone is over the budget";
    for (int i = 0; i < 1000; ++i) t.edit(t.text.size(), 0, u"ю");
    ASSERT_TRUE(t.history.steps() == 1001u);
    for (int i = 0; i < 1000; ++i) t.undo();
    ASSERT_TRUE(t.undo());
    EXPECT_EQ(t.text, big);

    // Once the steps after it outgrow the budget, the clear goes too.
    Text s(kBudget);
    s.edit(0, 0, u"старый текст", Kind::Paste);
    s.edit(0, s.text.size(), u"", Kind::Clear);
    for (int i = 0; i < 20'000; ++i) s.edit(s.text.size(), 0, u"ю");
    EXPECT_LE(s.history.bytes(), kBudget);
    EXPECT_LT(s.history.steps(), 20'000u);
}

}  // namespace
}  // namespace tormel
