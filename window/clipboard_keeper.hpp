// On X11 the clipboard is served by the program that put text there, so it would die with the
// window. Run once the window has closed: the text stays available, through a clipboard
// manager that has demonstrably taken it, or else through a small helper process.
#pragma once

#include <QByteArray>
#include <QClipboard>
#include <QString>
#include <optional>

namespace tormel {

// `display` is the X display the program runs on; `helper` the helper executable.
void keep_clipboard(const QString& display, const QString& helper);

// The X display the program runs on, for the two functions here; main sets it.
void set_x11_display(const QString& display);

// The bytes another program offers under `target` on the X11 clipboard or primary selection,
// asked for on a connection of our own: Qt's conversion to text alters the ends of the text.
// None when not on X11, or the owner does not offer the target or does not answer.
[[nodiscard]] std::optional<QByteArray> x11_selection_bytes(QClipboard::Mode mode, const char* target);

// The helper next to the program (the build tree) or where an installation puts it.
[[nodiscard]] QString keeper_path();

}  // namespace tormel
