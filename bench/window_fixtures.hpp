// Shared by the window benchmarks and the memory probe: the bare window they are measured
// against, and waiting for a window's first paint.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>

namespace tormel::bench {

// A plain window with one text box and one button: the least a program like this shows.
class HelloWindow : public QWidget {
public:
    HelloWindow() {
        resize(259, 572);
        auto* edit = new QPlainTextEdit(this);
        edit->setGeometry(0, 0, 257, 113);
        auto* button = new QPushButton(QStringLiteral("OK"), this);
        button->setGeometry(0, 168, 33, 33);
    }
};

// Sees the first paint of a window.
class PaintWatcher : public QObject {
public:
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted = true;
        return QObject::eventFilter(watched, event);
    }
};

// Shows `window` and runs the event loop until it has painted once.
inline bool show_until_painted(QWidget& window) {
    PaintWatcher watcher;
    window.installEventFilter(&watcher);
    window.show();
    QElapsedTimer timer;
    timer.start();
    while (!watcher.painted && timer.elapsed() < 10'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    window.removeEventFilter(&watcher);
    return watcher.painted;
}

}  // namespace tormel::bench
