// The window on desktops with other fonts than the test machine's own (offscreen platform),
// each set up by a fontconfig file named in FONTCONFIG_FILE: TORMEL_FONT_ENVIRONMENT says which.
#include <QApplication>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRawFont>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include "input/keys.hpp"
#include "transliteration/transliterate.hpp"
#include "window/fonts.hpp"
#include "window/form1.hpp"
#include "window/qt_services.hpp"

using namespace tormel;

namespace {

struct Drawn {
    QString text;
    QString family;
    bool missing;
};

std::vector<Drawn> drawn(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    std::vector<Drawn> out;
    for (int i = 0; i < text.size(); ++i)
        if (!text[i].isSpace())
            for (const QGlyphRun& run : layout.glyphRuns(i, 1))
                out.push_back({text.mid(i, 1), run.rawFont().familyName(), run.glyphIndexes().contains(0)});
    return out;
}

bool is_private_use(QChar c) {
    return c.unicode() >= 0xE000 && c.unicode() <= 0xF8FF;
}

}  // namespace

// Only Latin fonts installed: the key captions 翻字, ： and ； must not come out as boxes.
class NoJapaneseFontTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        QStringList japanese = QFontDatabase::families(QFontDatabase::Japanese);
        japanese.removeIf([](const QString& f) { return f.startsWith(QLatin1String("Tormel")); });
        QVERIFY2(japanese.isEmpty(), qPrintable(japanese.join(QLatin1String(", "))));
        QVERIFY(!QFontDatabase::families().contains(QStringLiteral("IPAPGothic")));
    }

    void every_caption_is_drawn() {
        Form1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        for (const Key& key : kKeys) {
            QPushButton* button = form.key_button(key.control);
            const std::vector<Drawn> glyphs = drawn(button->text(), button->font());
            QVERIFY(!glyphs.empty());
            for (const Drawn& d : glyphs) {
                QVERIFY2(!d.missing, qPrintable(button->objectName() + QStringLiteral(": ") + d.text));
                if (d.text.at(0).unicode() >= 0x3000) QCOMPARE(d.family, kCaptionsFamily);
            }
        }
    }
};

// A private-character font installed for the table's code points: it draws them in both
// boxes, and the carried font without them draws the rest of the romanized text.
class PrivateUseFontTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void found_at_start() {
        QCOMPARE(find_private_use_font(), QStringLiteral("Private Use Fixture"));
        QCOMPARE(romanization_family(), kRomanizationStandardFamily);
        QCOMPARE(private_use_family(), QStringLiteral("Private Use Fixture"));
    }

    void draws_the_private_use_letters() {
        Form1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.text1()->setPlainText(QStringLiteral("Ёлка, цирк, съел, Юля"));
        form.key_button(control_of(Action::Transliterate))->click();
        const QString romanized = to_qstring(transliterate_text(u"Ёлка, цирк, съел, Юля"));
        QCOMPARE(form.text2()->toPlainText(), romanized);
        for (QPlainTextEdit* box : {form.text2(), form.text1()}) {
            box->setPlainText(romanized);
            int private_use = 0;
            for (const Drawn& d : drawn(romanized, box->font())) {
                QVERIFY2(!d.missing, qPrintable(d.text));
                if (is_private_use(d.text.at(0))) {
                    ++private_use;
                    QCOMPARE(d.family, QStringLiteral("Private Use Fixture"));
                } else if (box == form.text2()) {
                    QCOMPARE(d.family, kRomanizationStandardFamily);
                }
            }
            QCOMPARE(private_use, 8);
        }
    }
};

// Our own fonts installed on the desktop: they are not a private-character font of the user's,
// so the carried font still draws the private-use letters.
class InstalledFontTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void ours_is_not_taken_for_the_users() {
        QVERIFY(QFontDatabase::families().contains(kRomanizationStandardFamily));
        QCOMPARE(find_private_use_font(), QString());
        QCOMPARE(romanization_family(), kRomanizationFamily);
        Form1 form;
        const QString romanized = to_qstring(transliterate_text(u"Ёлка, цирк"));
        for (const Drawn& d : drawn(romanized, form.text2()->font())) {
            QVERIFY2(!d.missing, qPrintable(d.text));
            QCOMPARE(d.family, kRomanizationFamily);
        }
    }
};

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const QByteArray environment = qgetenv("TORMEL_FONT_ENVIRONMENT");
    if (environment == "no-japanese") {
        NoJapaneseFontTest test;
        return QTest::qExec(&test, argc, argv);
    }
    if (environment == "private-use") {
        PrivateUseFontTest test;
        return QTest::qExec(&test, argc, argv);
    }
    if (environment == "installed") {
        InstalledFontTest test;
        return QTest::qExec(&test, argc, argv);
    }
    qCritical("TORMEL_FONT_ENVIRONMENT must be no-japanese, private-use or installed");
    return 2;
}

#include "font_environment_test.moc"
