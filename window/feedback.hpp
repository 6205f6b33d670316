// What the window says about the last action: a note beside the key that fades by itself,
// and the output box drawn dimmed while it no longer matches the input.
#pragma once

#include <QLabel>
#include <QString>
#include <QTimer>

class QGraphicsOpacityEffect;
class QPlainTextEdit;
class QPropertyAnimation;

namespace tormel {

// A short note shown beside a key after it has acted. It is also the window's status label
// for assistive technology (role: status bar): its accessible name is the last note, kept
// after the note has faded, so the change is announced as a change of name.
class Note final : public QLabel {
    Q_OBJECT

public:
    static constexpr int kShownMs = 1600;
    static constexpr int kFadeMs = 600;

    explicit Note(QWidget* parent);

    // Shows `text` just above `key` (below it where the window has no room above), inside the
    // window, and starts the fade from the beginning.
    void show_at(const QWidget& key, const QString& text);

private:
    QGraphicsOpacityEffect* opacity_;
    QPropertyAnimation* fade_;
    QTimer hold_;
};

// Characters as a reader counts them: a surrogate pair is one.
[[nodiscard]] qsizetype count_characters(const QString& text);

// The notes after copy and after 翻字, with the count formatted for the locale.
[[nodiscard]] QString copied_note(qsizetype characters);
[[nodiscard]] QString romanized_note(qsizetype characters);

// Draws the box's text in the palette's placeholder colour (so a dark theme stays readable)
// while `stale`, and says so to assistive technology; the text itself is untouched.
void show_as_stale(QPlainTextEdit& box, bool stale);
[[nodiscard]] bool shown_as_stale(const QPlainTextEdit& box);

}  // namespace tormel
