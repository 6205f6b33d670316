#include "window/startup.hpp"

#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#ifdef TORMEL_X11
#include <xcb/xcb.h>
#endif

namespace tormel {
namespace {

std::string from_env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// Qt takes "-platform NAME" and "-display NAME" (one dash or two) before its own checks.
std::string option(int argc, char** argv, std::string_view name) {
    for (int i = 1; i + 1 < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg.starts_with("--")) arg.remove_prefix(1);
        if (arg.size() == name.size() + 1 && arg[0] == '-' && arg.substr(1) == name) return argv[i + 1];
    }
    return {};
}

struct Held {
    QtMsgType type;
    QString text;
};

Platform g_platform;
QtMessageHandler g_previous = nullptr;
std::vector<Held>* g_held = nullptr;

void on_message(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type != QtFatalMsg) {
        g_held->push_back({type, text});
        return;
    }
    const std::string asked = g_platform.name.empty() ? "the default" : "'" + g_platform.name + "'";
    // Qt's text ends with the list of plugins it has, which is worth keeping.
    const QString marker = QStringLiteral("Available platform plugins are:");
    const qsizetype at = text.indexOf(marker);
    QString list = at >= 0 ? text.mid(at + marker.size()).trimmed() : QString();
    if (list.endsWith(u'.')) list.chop(1);
    const std::string available = list.toStdString();
    std::fprintf(stderr,
                 "tormel: cannot start the window: Qt platform plugin %s cannot be used%s%s%s. "
                 "Install Qt's platform plugins (Debian: qt6-qpa-plugins) or name an available one "
                 "with -platform.\n",
                 asked.c_str(), available.empty() ? "" : " (available: ", available.c_str(),
                 available.empty() ? "" : ")");
    std::fflush(stderr);
    std::_Exit(1);
}

}  // namespace

Platform platform_asked_for(int argc, char** argv) {
    Platform p;
    p.name = option(argc, argv, "platform");
    if (p.name.empty()) p.name = from_env("QT_QPA_PLATFORM");
    p.display = option(argc, argv, "display");
    if (p.display.empty()) p.display = from_env("DISPLAY");
    return p;
}

std::optional<std::string> display_problem(const Platform& platform) {
#ifdef TORMEL_X11
    // Without a platform named, Qt on Linux goes to X11 unless a Wayland session is running.
    const bool x11 =
        platform.name.empty() ? from_env("WAYLAND_DISPLAY").empty() : platform.name.starts_with("xcb");
    if (!x11) return std::nullopt;
    const std::string advice = ": is a desktop session running? Set DISPLAY or WAYLAND_DISPLAY.";
    if (platform.display.empty()) return "tormel: no display to open (DISPLAY is not set)" + advice;
    xcb_connection_t* c = xcb_connect(platform.display.c_str(), nullptr);
    const bool failed = xcb_connection_has_error(c) != 0;
    xcb_disconnect(c);
    if (failed) return "tormel: cannot open the display '" + platform.display + "'" + advice;
#else
    (void)platform;
#endif
    return std::nullopt;
}

StartupGuard::StartupGuard(Platform platform) {
    g_platform = std::move(platform);
    g_held = new std::vector<Held>;
    g_previous = qInstallMessageHandler(on_message);
}

StartupGuard::~StartupGuard() {
    qInstallMessageHandler(g_previous);
    for (const Held& h : *g_held) {
        const QMessageLogContext context;
        if (g_previous != nullptr)
            g_previous(h.type, context, h.text);
        else
            std::fprintf(stderr, "%s\n", qPrintable(h.text));
    }
    delete g_held;
    g_held = nullptr;
}

}  // namespace tormel
