// The marks drawn under the characters of one text box: wavy underlines that never change
// the text, kept by kind so that the owners of different kinds (the check of what would
// romanize wrong, the reverse conversion's ambiguous places) never erase each other's.
// QPlainTextEdit has one list of extra selections per box, which setExtraSelections replaces
// whole: this layer owns that list, and nothing else in the program sets it.
#pragma once

#include <QObject>
#include <QPalette>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class QPlainTextEdit;

namespace tormel {

enum class MarkKind : std::uint8_t {
    Check,      // what would romanize wrong (window/live_check.hpp)
    Ambiguity,  // places the reverse conversion could read more than one way
};
inline constexpr std::size_t kMarkKinds = 2;

struct MarkSpan {
    int pos;
    int len;

    friend bool operator==(const MarkSpan&, const MarkSpan&) = default;
};

class MarkLayer final : public QObject {
    Q_OBJECT

public:
    // The text of the tooltip over a marked character at `pos` of the box, for one kind.
    using Tooltip = std::function<QString(int pos)>;

    explicit MarkLayer(QPlainTextEdit& box);

    // The marks of `kind`, by position, in the box's current text. Edits of the text move the
    // marks after them and drop the ones they touch, before edited() is emitted.
    [[nodiscard]] const std::vector<MarkSpan>& spans(MarkKind kind) const {
        return kinds_[index(kind)].spans;
    }
    // Replaces the marks of `kind` that start in [from, to) by `spans`, which lie in that range
    // and come by position.
    void replace(MarkKind kind, int from, int to, std::vector<MarkSpan> spans);
    void clear(MarkKind kind);

    void set_tooltip(MarkKind kind, Tooltip tooltip) { kinds_[index(kind)].tooltip = std::move(tooltip); }
    // The palette colour of the kind's underline, so that it reads in light and dark themes.
    void set_colour(MarkKind kind, QPalette::ColorRole role);

    // What hovering the character at `pos` shows: one line per kind that marks it.
    [[nodiscard]] QString tooltip_at(int pos) const;
    // The extra selections drawn right now; the draw follows a change once the event loop runs.
    [[nodiscard]] int drawn() const { return drawn_; }

Q_SIGNALS:
    // The box's text changed in [from, to) of the new text; every kind's marks are already
    // moved to it.
    void edited(int from, int to);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Kind {
        std::vector<MarkSpan> spans;
        Tooltip tooltip;
        QPalette::ColorRole role = QPalette::Link;
    };
    static constexpr std::size_t index(MarkKind kind) { return static_cast<std::size_t>(kind); }

    void follow_edit(int pos, int removed, int added);
    void schedule_draw();
    // Only the marks on the lines in view become extra selections: a long text can hold
    // tens of thousands, and every selection's cursor is moved by every edit of the text.
    void draw();

    QPlainTextEdit& box_;
    // Kept apart: events still reach the viewport while the box is being destroyed, when its
    // own functions may no longer be called.
    QWidget* viewport_;
    std::array<Kind, kMarkKinds> kinds_{};
    QTimer draw_timer_;
    int drawn_ = 0;
};

}  // namespace tormel
