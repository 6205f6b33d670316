// Shows the window on the current X display with a short text composed on its keys and
// romanized, then writes what the screen shows of it to the PNG file named on the command line.
#include <QApplication>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <cstdio>

#include "window/form1.hpp"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
        return 2;
    }
    tormel::Form1 form;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) return 1;

    // "Щука ёж, съел." on the keys, then 翻字.
    for (const int control : {27, 57, 47, 35, 69, 42, 43, 73, 69, 55, 64, 41, 48, 74, 76})
        form.key_button(control)->click();
    QTest::qWait(300);

    const QPixmap shot = form.screen()->grabWindow(form.winId());
    if (shot.isNull() || !shot.save(QString::fromLocal8Bit(argv[1]))) return 1;
    std::printf("%s: %dx%d\n", argv[1], shot.width(), shot.height());
    return 0;
}
