#include "window/marks.hpp"

#include <QHelpEvent>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolTip>
#include <algorithm>

namespace tormel {
namespace {

// The first span that ends after `pos`. Spans never overlap, so their ends are in order too.
std::vector<MarkSpan>::const_iterator first_ending_after(const std::vector<MarkSpan>& spans, int pos) {
    return std::partition_point(spans.begin(), spans.end(),
                                [pos](const MarkSpan& s) { return s.pos + s.len <= pos; });
}

bool covers(const std::vector<MarkSpan>& spans, int pos) {
    const auto it = first_ending_after(spans, pos);
    return it != spans.end() && it->pos <= pos;
}

}  // namespace

MarkLayer::MarkLayer(QPlainTextEdit& box) : QObject(&box), box_(box), viewport_(box.viewport()) {
    draw_timer_.setSingleShot(true);
    draw_timer_.setInterval(0);
    connect(&draw_timer_, &QTimer::timeout, this, &MarkLayer::draw);
    connect(box_.document(), &QTextDocument::contentsChange, this, &MarkLayer::follow_edit);
    // Scrolling moves the lines in view; the box sets its scroll bar with the bar's signals
    // blocked, but tells every scroll by the distance it moved.
    connect(&box_, &QPlainTextEdit::updateRequest, this, [this](const QRect&, int dy) {
        if (dy != 0) schedule_draw();
    });
    viewport_->installEventFilter(this);
    box_.installEventFilter(this);
}

void MarkLayer::follow_edit(int pos, int removed, int added) {
    // The document may count the break after its last line in both numbers; the difference is
    // still the change in length, and the range is kept inside the text.
    const int length = box_.document()->characterCount() - 1;
    const int delta = added - removed;
    for (Kind& kind : kinds_) {
        std::vector<MarkSpan>& spans = kind.spans;
        // A mark the edit overlaps, or inserts into, goes: its owner draws it again.
        const auto first = first_ending_after(spans, pos);
        const auto last = std::partition_point(first, spans.cend(),
                                               [&](const MarkSpan& s) { return s.pos < pos + removed; });
        const auto rest = spans.erase(first, last);
        if (delta != 0)
            for (auto it = rest; it != spans.end(); ++it) it->pos += delta;
    }
    schedule_draw();
    Q_EMIT edited(std::clamp(pos, 0, length), std::clamp(pos + added, 0, length));
}

void MarkLayer::replace(MarkKind kind, int from, int to, std::vector<MarkSpan> spans) {
    std::vector<MarkSpan>& have = kinds_[index(kind)].spans;
    auto first =
        std::partition_point(have.begin(), have.end(), [from](const MarkSpan& s) { return s.pos < from; });
    auto last = std::partition_point(first, have.end(), [to](const MarkSpan& s) { return s.pos < to; });
    if (std::equal(first, last, spans.begin(), spans.end())) return;
    first = have.erase(first, last);
    have.insert(first, spans.begin(), spans.end());
    schedule_draw();
}

void MarkLayer::clear(MarkKind kind) {
    if (kinds_[index(kind)].spans.empty()) return;
    kinds_[index(kind)].spans.clear();
    schedule_draw();
}

void MarkLayer::set_colour(MarkKind kind, QPalette::ColorRole role) {
    kinds_[index(kind)].role = role;
    schedule_draw();
}

QString MarkLayer::tooltip_at(int pos) const {
    QStringList lines;
    for (const Kind& kind : kinds_) {
        if (!kind.tooltip || !covers(kind.spans, pos)) continue;
        const QString text = kind.tooltip(pos);
        if (!text.isEmpty()) lines << text;
    }
    return lines.join(QLatin1Char('\n'));
}

void MarkLayer::schedule_draw() {
    if (!draw_timer_.isActive()) draw_timer_.start();
}

void MarkLayer::draw() {
    // From the start of the first line in view to the end of the last: on a long wrapped
    // line that is a screenful, never the whole line.
    const QRect view = box_.viewport()->rect();
    QTextCursor top = box_.cursorForPosition(view.topLeft());
    top.movePosition(QTextCursor::StartOfLine);
    QTextCursor bottom = box_.cursorForPosition(view.bottomRight());
    bottom.movePosition(QTextCursor::EndOfLine);
    const int from = top.position(), to = bottom.position() + 1;

    QList<QTextEdit::ExtraSelection> selections;
    for (Kind& kind : kinds_) {
        QTextCharFormat format;
        format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
        format.setUnderlineColor(box_.palette().color(kind.role));
        for (auto it = first_ending_after(kind.spans, from); it != kind.spans.end() && it->pos < to; ++it) {
            QTextCursor c(box_.document());
            c.setPosition(it->pos);
            c.setPosition(it->pos + it->len, QTextCursor::KeepAnchor);
            selections.append({c, format});
        }
    }
    drawn_ = static_cast<int>(selections.size());
    box_.setExtraSelections(selections);
}

bool MarkLayer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == viewport_ && event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QTextCursor at = box_.cursorForPosition(help->pos());
        // The cursor lands between characters: the one under the pointer is on the side
        // the pointer is.
        int pos = at.position();
        if (help->pos().x() < box_.cursorRect(at).center().x() && pos > 0) --pos;
        const QString text = tooltip_at(pos);
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, viewport_);
        return true;
    }
    if ((watched == viewport_ && event->type() == QEvent::Resize) ||
        (watched == &box_ && event->type() == QEvent::PaletteChange))
        schedule_draw();
    return QObject::eventFilter(watched, event);
}

}  // namespace tormel
