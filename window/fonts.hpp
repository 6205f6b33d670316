#pragma once

#include <QFont>
#include <QString>

namespace tormel {

// The face every caption and box asks for. It is rarely installed outside its home system,
// so register_font_substitutes() gives the family name a chain of look-alikes.
inline const QString kFontFamily = QStringLiteral("ＭＳ Ｐゴシック");

// Safe to call more than once; ui_font() calls it, so a font from there always has the chain.
void register_font_substitutes();

// The face at the given size, regular weight, for a control of the window.
[[nodiscard]] QFont ui_font(double points);

}  // namespace tormel
