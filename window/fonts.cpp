#include "window/fonts.hpp"

#include <QStringList>

namespace tormel {

void register_font_substitutes() {
    // The same face under its Latin name first, then IPAPGothic, drawn to the same metrics,
    // then other Japanese Gothic faces; after those the toolkit's own fallback applies.
    static const bool done = [] {
        QFont::insertSubstitutions(kFontFamily, {
                                                    QStringLiteral("MS PGothic"),
                                                    QStringLiteral("IPAPGothic"),
                                                    QStringLiteral("IPA Pゴシック"),
                                                    QStringLiteral("Noto Sans CJK JP"),
                                                    QStringLiteral("VL PGothic"),
                                                    QStringLiteral("TakaoPGothic"),
                                                    QStringLiteral("IPAGothic"),
                                                });
        return true;
    }();
    (void)done;
}

QFont ui_font(double points) {
    register_font_substitutes();
    QFont font(kFontFamily);
    font.setPointSizeF(points);
    font.setWeight(QFont::Normal);
    font.setStyle(QFont::StyleNormal);
    font.setUnderline(false);
    font.setStrikeOut(false);
    return font;
}

}  // namespace tormel
