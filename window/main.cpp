#include <QApplication>
#include <QIcon>

#include "window/form1.hpp"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tormel"));
    QApplication::setApplicationVersion(QStringLiteral(TORMEL_VERSION));
    QApplication::setDesktopFileName(QStringLiteral(TORMEL_APP_ID));
    QIcon icon;
    icon.addFile(QStringLiteral(":/icons/tormel-16.png"), QSize(16, 16));
    icon.addFile(QStringLiteral(":/icons/tormel-32.png"), QSize(32, 32));
    QApplication::setWindowIcon(icon);

    tormel::Form1 form;
    form.show();
    return QApplication::exec();
}
