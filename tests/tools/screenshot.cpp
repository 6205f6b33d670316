// Shows the window on the current X display with a short text composed on its keys and
// romanized, then writes what the screen shows of it to the PNG file named on the command line.
#include <QApplication>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <cstdio>
#include <string_view>

#include "tests/support/keys.hpp"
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
    for (const char16_t ch : std::u16string_view(u"Щука ёж, съел."))
        form.key_button(tormel::testing::control_typing(ch))->click();
    form.key_button(tormel::testing::control_running(tormel::Action::Transliterate))->click();
    QTest::qWait(300);

    const QPixmap shot = form.screen()->grabWindow(form.winId());
    if (shot.isNull() || !shot.save(QString::fromLocal8Bit(argv[1]))) return 1;
    std::printf("%s: %dx%d\n", argv[1], shot.width(), shot.height());
    return 0;
}
