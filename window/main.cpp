#include <QApplication>
#include <QIcon>
#include <cstdio>
#include <memory>

#include "window/clipboard_keeper.hpp"
#include "window/form1.hpp"
#include "window/startup.hpp"
#include "window/translations.hpp"

int main(int argc, char* argv[]) {
    const tormel::Platform platform = tormel::platform_asked_for(argc, argv);
    if (const auto problem = tormel::display_problem(platform)) {
        std::fprintf(stderr, "%s\n", problem->c_str());
        return 1;
    }
    tormel::set_x11_display(QString::fromStdString(platform.display));
    auto guard = std::make_unique<tormel::StartupGuard>(platform);
    QApplication app(argc, argv);
    guard.reset();

    QApplication::setApplicationName(QStringLiteral("Tormel"));
    QApplication::setApplicationVersion(QStringLiteral(TORMEL_VERSION));
    QApplication::setDesktopFileName(QStringLiteral(TORMEL_APP_ID));
    QIcon icon;
    icon.addFile(QStringLiteral(":/icons/tormel-16.png"), QSize(16, 16));
    icon.addFile(QStringLiteral(":/icons/tormel-32.png"), QSize(32, 32));
    QApplication::setWindowIcon(icon);
    // Before the window is built: its strings are translated once, as it is made.
    tormel::install_translations();

    tormel::Form1 form;
    form.show();
    const int status = QApplication::exec();
    // The window has gone; what it put on the clipboard stays.
    tormel::keep_clipboard(QString::fromStdString(platform.display), tormel::keeper_path());
    return status;
}
