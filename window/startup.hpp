// What the program checks before it builds its QApplication, so that a missing display or
// platform plugin ends in one plain line and exit status 1 rather than Qt's abort.
#pragma once

#include <QString>
#include <optional>
#include <string>

namespace tormel {

struct Platform {
    std::string name;     // as asked for with -platform or QT_QPA_PLATFORM; empty: Qt's default
    std::string display;  // the X display, from -display or DISPLAY
};

[[nodiscard]] Platform platform_asked_for(int argc, char** argv);

// The line to print when no window can be opened on X11; none when one can, or when another
// platform was asked for (Qt reports those, see report_fatal_startup_errors).
[[nodiscard]] std::optional<std::string> display_problem(const Platform& platform);

// Until the returned guard ends, a fatal message from Qt (a platform plugin that cannot be
// loaded) prints one line and exits with status 1 instead of aborting; Qt's other messages are
// held back and passed on only when start-up succeeds.
class StartupGuard {
public:
    explicit StartupGuard(Platform platform);
    ~StartupGuard();
    StartupGuard(const StartupGuard&) = delete;
    StartupGuard& operator=(const StartupGuard&) = delete;
};

}  // namespace tormel
