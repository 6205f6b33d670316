// Shows the window on the current X display with a short text composed on its keys and
// romanized, then writes what the screen shows of it to the first PNG file named on the command
// line; the second, when named, gets the output box as the screen shows it after romanizing the
// same text in each output form, one under the other, each with the form's name and the font
// that draws it.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRawFont>
#include <QScreen>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <cstdio>
#include <string_view>

#include "tests/support/keys.hpp"
#include "window/fonts.hpp"
#include "window/form1.hpp"
#include "window/translations.hpp"

namespace {

// The families that draw the box's text, the first one first.
QString drawing_families(QPlainTextEdit* box) {
    QStringList families;
    for (QTextBlock block = box->document()->begin(); block.isValid(); block = block.next())
        if (QTextLayout* layout = block.layout())
            for (const QGlyphRun& run : layout->glyphRuns(0, block.length()))
                if (!families.contains(run.rawFont().familyName())) families << run.rawFont().familyName();
    return families.join(QLatin1String(", "));
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s OUTPUT.png [FORMS.png]\n", argv[0]);
        return 2;
    }
    // In the language of the locale, as the program starts (LANG=ja_JP.UTF-8 for Japanese).
    tormel::install_translations();
    tormel::Form1 form;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) return 1;

    // "Щука ёж, съел. Юля, цапля, йод, эхо." on the keys, then 翻字.
    for (const char16_t ch : std::u16string_view(u"Щука ёж, съел. Юля, цапля, йод, эхо."))
        form.key_button(tormel::testing::control_typing(ch))->click();
    form.key_button(tormel::testing::control_running(tormel::Action::Transliterate))->click();
    QTest::qWait(300);

    const QPixmap shot = form.screen()->grabWindow(form.winId());
    if (shot.isNull() || !shot.save(QString::fromLocal8Bit(argv[1]))) return 1;
    std::printf("%s: %dx%d\n", argv[1], shot.width(), shot.height());
    if (argc == 2) return 0;

    QPlainTextEdit* box = form.text2();
    const QList<QAction*> forms = form.output_form_menu()->actions();
    QList<QPixmap> boxes;
    QStringList captions;
    for (QAction* choice : forms) {
        choice->trigger();
        form.key_button(tormel::testing::control_running(tormel::Action::Transliterate))->click();
        QTest::qWait(200);
        const QPoint origin = box->mapTo(&form, QPoint(0, 0));
        boxes << form.screen()->grabWindow(form.winId(), origin.x(), origin.y(), box->width(), box->height());
        captions << choice->text().remove(QLatin1Char('&')) + QStringLiteral(" — drawn by ") +
                        drawing_families(box);
    }
    const QFont label = tormel::ui_font(8);
    const int line = QFontMetrics(label).height() + 4;
    const int width = 2 * box->width() + 16;
    QPixmap sheet(width, static_cast<int>(boxes.size()) * (line + box->height() + 8) + 8);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    painter.setFont(label);
    int y = 8;
    for (qsizetype i = 0; i < boxes.size(); ++i) {
        painter.drawText(QRect(8, y, width - 16, line), Qt::AlignLeft | Qt::AlignVCenter, captions[i]);
        y += line;
        painter.drawPixmap(8, y, boxes[i]);
        y += box->height() + 8;
    }
    painter.end();
    if (!sheet.save(QString::fromLocal8Bit(argv[2]))) return 1;
    std::printf("%s: %dx%d\n", argv[2], sheet.width(), sheet.height());
    return 0;
}
