// "About Tormel": the version, the program's licence and the licences of what it bundles.
#pragma once

#include <QString>

class QWidget;

namespace tormel {

// The text of the box, as rich text: the licences of bundled material are the files embedded
// under :/licences (gathered from data/ at build time), each shown whole.
[[nodiscard]] QString about_text();

// Opens the box, modeless, over `parent`; it deletes itself when closed.
void show_about(QWidget* parent);

}  // namespace tormel
