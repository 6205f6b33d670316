// Shows either the program's window or the bare window until painted, then prints two
// numbers: the milliseconds from creating the window to its first paint, and this process's
// peak resident memory in KiB. Each window is measured in a fresh process of its own, as a
// user starting the program meets it: no font, style or widget cache is warm yet.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>
#include <cstring>
#include <memory>

#include "window/form1.hpp"
#include "window_fixtures.hpp"

int main(int argc, char* argv[]) {
    if (argc != 2 || (std::strcmp(argv[1], "form") != 0 && std::strcmp(argv[1], "hello") != 0)) {
        std::fprintf(stderr, "usage: %s form|hello\n", argv[0]);
        return 2;
    }
    const bool form = std::strcmp(argv[1], "form") == 0;
    QApplication app(argc, argv);
    QElapsedTimer timer;
    timer.start();
    std::unique_ptr<QWidget> window;
    if (form)
        window = std::make_unique<tormel::Form1>();
    else
        window = std::make_unique<tormel::bench::HelloWindow>();
    if (!tormel::bench::show_until_painted(*window)) return 1;
    const double startup_ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    QCoreApplication::processEvents();

    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            std::printf("%.3f %s\n", startup_ms, line.mid(6).trimmed().split(' ').front().constData());
            return 0;
        }
    }
    return 1;
}
