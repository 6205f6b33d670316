#include "input/undo_history.hpp"

#include <algorithm>

namespace tormel {

void UndoHistory::record(std::size_t pos, std::u16string_view removed, std::u16string_view inserted,
                         Kind kind) {
    if (removed.empty() && inserted.empty()) return;
    redo_ = Side{};
    Step* last = undo_.steps.empty() ? nullptr : &undo_.steps.back();
    if (kind == Kind::Typing && removed.empty() && last != nullptr && last->kind == Kind::Typing &&
        !last->own && last->removed == 0 && std::size_t{last->pos} + last->inserted == pos) {
        last->inserted += static_cast<std::uint32_t>(inserted.size());
        undo_.text.insert(undo_.text.end(), inserted.begin(), inserted.end());
        undo_.bytes += inserted.size() * sizeof(char16_t);
    } else {
        push_back(undo_, pos, removed, inserted, kind);
        count(undo_.steps.back(), +1);
    }
    evict();
}

std::optional<UndoHistory::Change> UndoHistory::undo() {
    if (undo_.steps.empty()) return std::nullopt;
    const Kind kind = undo_.steps.back().kind;
    count(undo_.steps.back(), -1);
    Change change = pop_back(undo_);
    push_back(redo_, change.pos, change.removed, change.inserted, kind);
    return change;
}

std::optional<UndoHistory::Change> UndoHistory::redo() {
    if (redo_.steps.empty()) return std::nullopt;
    const Kind kind = redo_.steps.back().kind;
    Change change = pop_back(redo_);
    push_back(undo_, change.pos, change.removed, change.inserted, kind);
    count(undo_.steps.back(), +1);
    evict();
    return change;
}

void UndoHistory::clear() {
    undo_ = Side{};
    redo_ = Side{};
    pastes_ = clears_ = 0;
}

std::size_t UndoHistory::bytes() const {
    return undo_.bytes + redo_.bytes;
}

UndoHistory::Change UndoHistory::pop_back(Side& side) {
    const Step s = side.steps.back();
    side.steps.pop_back();
    side.bytes -= bytes_of(s);
    if (s.own) {
        std::u16string& units = side.own.back();
        Change change{s.pos, units.substr(0, s.removed), units.substr(s.removed)};
        side.own.pop_back();
        return change;
    }
    const auto inserted_at = side.text.end() - s.inserted;
    const auto removed_at = inserted_at - s.removed;
    Change change{s.pos, std::u16string(removed_at, inserted_at),
                  std::u16string(inserted_at, side.text.end())};
    side.text.erase(removed_at, side.text.end());
    return change;
}

void UndoHistory::push_back(Side& side, std::size_t pos, std::u16string_view removed,
                            std::u16string_view inserted, Kind kind) {
    const bool own = removed.size() + inserted.size() >= kOwnText;
    const Step s{static_cast<std::uint32_t>(pos), static_cast<std::uint32_t>(removed.size()),
                 static_cast<std::uint32_t>(inserted.size()), kind, own};
    side.steps.push_back(s);
    if (own) {
        std::u16string& units = side.own.emplace_back();
        units.reserve(removed.size() + inserted.size());
        units.append(removed).append(inserted);
    } else {
        side.text.insert(side.text.end(), removed.begin(), removed.end());
        side.text.insert(side.text.end(), inserted.begin(), inserted.end());
    }
    side.bytes += bytes_of(s);
}

void UndoHistory::count(const Step& step, int delta) {
    std::size_t* n = step.kind == Kind::Paste ? &pastes_ : step.kind == Kind::Clear ? &clears_ : nullptr;
    if (n != nullptr) *n = delta > 0 ? *n + 1 : *n - 1;
}

// Oldest first. The oldest step is the newest of its kind only when no later one exists; a
// paste or clear in that place stays while everything after it fits in the budget.
void UndoHistory::evict() {
    while (undo_.steps.size() > 1 && bytes() > budget_) {
        const Step& oldest = undo_.steps.front();
        const bool newest_of_kind =
            (oldest.kind == Kind::Paste && pastes_ == 1) || (oldest.kind == Kind::Clear && clears_ == 1);
        if (newest_of_kind && bytes() - bytes_of(oldest) <= budget_) return;
        count(oldest, -1);
        if (oldest.own)
            undo_.own.pop_front();
        else
            undo_.text.erase(undo_.text.begin(),
                             undo_.text.begin() + (std::size_t{oldest.removed} + oldest.inserted));
        undo_.bytes -= bytes_of(oldest);
        undo_.steps.pop_front();
    }
}

}  // namespace tormel
