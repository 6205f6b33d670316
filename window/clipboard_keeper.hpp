// On X11 the clipboard is served by the program that put text there, so it would die with the
// window. Run once the window has closed: the text stays available, through a clipboard
// manager that has demonstrably taken it, or else through a small helper process.
#pragma once

#include <QString>

class QMimeData;

namespace tormel {

// `display` is the X display the program runs on; `helper` the helper executable.
void keep_clipboard(const QString& display, const QString& helper);

// The helper next to the program (the build tree) or where an installation puts it.
[[nodiscard]] QString keeper_path();

}  // namespace tormel
