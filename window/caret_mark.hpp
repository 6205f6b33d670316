// The place where the next key will act while a click in the input box has armed caret mode.
// The box draws its own caret only while it has the focus, and a click on a key may move the
// focus; this mark shows the place whatever has the focus.
#pragma once

#include <QWidget>
#include <functional>

class QPlainTextEdit;

namespace tormel {

class CaretMark final : public QWidget {
    Q_OBJECT

public:
    // `armed` tells whether the next key acts at the caret.
    CaretMark(QPlainTextEdit& box, std::function<bool()> armed);

    // Shows the mark at the start of the box's selection while armed, hides it otherwise.
    void sync();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QPlainTextEdit& box_;
    std::function<bool()> armed_;
};

}  // namespace tormel
