#include <QApplication>
#include <QIcon>
#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>

#include "window/clipboard_keeper.hpp"
#include "window/form1.hpp"
#include "window/startup.hpp"
#include "window/translations.hpp"

namespace {

// --help and --version answer on standard output before any display is looked for, as a
// command-line user expects; every other argument is Qt's, and the values of Qt's options are
// passed over (-display -h names a display).
std::optional<int> answer_command_line(int argc, char* argv[]) {
    constexpr std::array<std::string_view, 12> kTakesValue = {"-platform",        "-platformpluginpath",
                                                              "-platformtheme",   "-plugin",
                                                              "-display",         "-style",
                                                              "-stylesheet",      "-session",
                                                              "-qwindowgeometry", "-qwindowtitle",
                                                              "-qwindowicon",     "-geometry"};
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--") break;
        if (std::find(kTakesValue.begin(), kTakesValue.end(), arg) != kTakesValue.end()) {
            ++i;
            continue;
        }
        if (arg == "-h" || arg == "--help" || arg == "-help") {
            std::fputs(
                "Usage: tormel [qt-options]\n"
                "An on-screen keyboard of the Russian letters: composes Cyrillic text and romanizes\n"
                "it by the ALA-LC table onto the clipboard.\n\n"
                "  -h, --help         show this help and exit\n"
                "  -v, --version      show the version and exit\n"
                "  -display DISPLAY   open the window on this X display\n"
                "  -platform NAME     use this window system plugin (xcb, wayland, offscreen)\n\n"
                "Every other option of Qt programs is taken too. See tormel(1); for files and\n"
                "pipes, tormel-romanize(1).\n",
                stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        if (arg == "-v" || arg == "--version") {
            std::printf("tormel %s\n", TORMEL_VERSION);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (const std::optional<int> answered = answer_command_line(argc, argv)) return *answered;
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
