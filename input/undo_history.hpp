// The text boxes' own undo history, kept within a memory budget. Qt's document undo keeps
// every step for the whole run (each pasted and each cleared text) and cannot be bounded, so
// a long session of pasting and clearing grew without limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace tormel {

class UndoHistory {
public:
    enum class Kind : std::uint8_t { Edit, Typing, Paste, Clear };

    // For each of the two boxes, about 16 MB together: a few dozen pastes of a long text, or
    // hundreds of thousands of key presses.
    static constexpr std::size_t kDefaultBudget = std::size_t{8} << 20;

    // One step: at `pos` the text held `removed` before and holds `inserted` after.
    struct Change {
        std::size_t pos;
        std::u16string removed;
        std::u16string inserted;
    };

    explicit UndoHistory(std::size_t budget_bytes = kDefaultBudget) : budget_(budget_bytes) {}

    // Records an edit as the newest step and forgets what could be redone. Typed characters that
    // continue the previous typed run join its step, as a word typed is undone at once.
    void record(std::size_t pos, std::u16string_view removed, std::u16string_view inserted, Kind kind);

    [[nodiscard]] bool can_undo() const { return !undo_.steps.empty(); }
    [[nodiscard]] bool can_redo() const { return !redo_.steps.empty(); }
    // The newest step, moved to the redo side; the caller puts `removed` back in place of
    // `inserted`.
    std::optional<Change> undo();
    // The newest undone step, moved back; the caller puts `inserted` in place of `removed`.
    std::optional<Change> redo();
    void clear();

    // What the history holds, in bytes; never much more than the budget, except that the
    // newest step is always kept, and so are the newest paste and the newest clear while the
    // steps after them fit within it.
    [[nodiscard]] std::size_t bytes() const;
    [[nodiscard]] std::size_t steps() const { return undo_.steps.size(); }

private:
    // A step this long (removed and inserted together) keeps its text in a string of its own:
    // one allocation and one copy, where the shared store would take the units one block at
    // a time. Shorter steps share the store, so that key presses cost a few bytes each.
    static constexpr std::size_t kOwnText = 256;

    struct Step {
        std::uint32_t pos;
        std::uint32_t removed;
        std::uint32_t inserted;
        Kind kind;
        bool own;  // its text is in `own`, not in `text`
    };
    struct Side {
        std::deque<Step> steps;
        std::deque<char16_t> text;       // the short steps' removed then inserted units, oldest first
        std::deque<std::u16string> own;  // the long steps' removed then inserted units, oldest first
        std::size_t bytes = 0;
    };
    static Change pop_back(Side& side);
    static void push_back(Side& side, std::size_t pos, std::u16string_view removed,
                          std::u16string_view inserted, Kind kind);
    [[nodiscard]] static std::size_t bytes_of(const Step& s) {
        return sizeof(Step) + (s.own ? sizeof(std::u16string) : 0) +
               (std::size_t{s.removed} + s.inserted) * sizeof(char16_t);
    }
    void count(const Step& step, int delta);
    void evict();

    std::size_t budget_;
    Side undo_;
    Side redo_;
    std::size_t pastes_ = 0;
    std::size_t clears_ = 0;
};

}  // namespace tormel
