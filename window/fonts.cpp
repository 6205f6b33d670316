#include "window/fonts.hpp"

#include <QFontDatabase>
#include <algorithm>

#include "transliteration/table.hpp"

#ifdef TORMEL_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

namespace tormel {
namespace {

struct BundledFonts {
    QString romanization;
    QString private_use;
};

BundledFonts& bundled() {
    static BundledFonts fonts;
    return fonts;
}

QStringList gothic_chain() {
    register_font_substitutes();
    return QStringList{kFontFamily} + gothic_substitutes();
}

QFont sized(QStringList families, double points) {
    register_bundled_fonts();
    families.removeAll(QString());
    QFont font(families.first());
    font.setFamilies(families);
    font.setPointSizeF(points);
    font.setWeight(QFont::Normal);
    font.setStyle(QFont::StyleNormal);
    font.setUnderline(false);
    font.setStrikeOut(false);
    return font;
}

}  // namespace

const QStringList& gothic_substitutes() {
    // The same face under its Latin name first, then IPAPGothic, drawn to the same metrics,
    // then other Japanese Gothic faces, and last the carried caption glyphs for a desktop with
    // none of them; after those the toolkit's own fallback applies.
    static const QStringList substitutes = {
        QStringLiteral("MS PGothic"),    QStringLiteral("IPAPGothic"),
        QStringLiteral("IPA Pゴシック"), QStringLiteral("Noto Sans CJK JP"),
        QStringLiteral("VL PGothic"),    QStringLiteral("TakaoPGothic"),
        QStringLiteral("IPAGothic"),     kCaptionsFamily,
    };
    return substitutes;
}

void register_font_substitutes() {
    static const bool done = [] {
        QFont::insertSubstitutions(kFontFamily, gothic_substitutes());
        return true;
    }();
    (void)done;
}

QString find_private_use_font() {
    QStringList found;
#ifdef TORMEL_HAVE_FONTCONFIG
    // One query of fontconfig's cache rather than opening every installed font.
    FcCharSet* letters = FcCharSetCreate();
    for (const TableRow& row : kTable)
        for (const char16_t unit : row.out)
            if (unit >= 0xE000 && unit <= 0xF8FF) FcCharSetAddChar(letters, unit);
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddCharSet(pattern, FC_CHARSET, letters);
    // A listing keeps only the fonts whose character set holds all of the pattern's.
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    if (FcFontSet* fonts = FcFontList(nullptr, pattern, objects)) {
        for (int i = 0; i < fonts->nfont; ++i) {
            FcChar8* family = nullptr;
            if (FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &family) != FcResultMatch) continue;
            const QString name = QString::fromUtf8(reinterpret_cast<const char*>(family));
            if (!name.startsWith(QLatin1String("Tormel "))) found.append(name);
        }
        FcFontSetDestroy(fonts);
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    FcCharSetDestroy(letters);
#endif
    if (found.isEmpty()) return {};
    std::sort(found.begin(), found.end());  // the same choice on every start
    return found.first();
}

void register_bundled_fonts() {
    static const bool done = [] {
        BundledFonts& fonts = bundled();
        fonts.private_use = find_private_use_font();
        const bool ours = fonts.private_use.isEmpty();
        const QString file = ours ? QStringLiteral(":/fonts/TormelRomanization-Regular.ttf")
                                  : QStringLiteral(":/fonts/TormelRomanizationStandard-Regular.ttf");
        const int id = QFontDatabase::addApplicationFont(file);
        if (id >= 0) fonts.romanization = QFontDatabase::applicationFontFamilies(id).value(0);
        QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/TormelCaptions-Regular.otf"));
        return true;
    }();
    (void)done;
}

QString romanization_family() {
    register_bundled_fonts();
    return bundled().romanization;
}

QString private_use_family() {
    register_bundled_fonts();
    return bundled().private_use;
}

QFont ui_font(double points) {
    return sized(gothic_chain(), points);
}

QFont input_box_font(double points) {
    return sized(gothic_chain() + QStringList{private_use_family(), romanization_family()}, points);
}

QFont output_box_font(double points) {
    return sized(QStringList{romanization_family(), private_use_family()} + gothic_chain(), points);
}

}  // namespace tormel
