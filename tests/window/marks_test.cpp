// The marks of what would romanize wrong, on the real window (offscreen platform): they follow
// every kind of edit, never reach the text or the clipboard, draw only what is in view, share
// each box with other kinds of mark, and the fixes are one undoable edit each.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHelpEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolTip>
#include <memory>

#include "check/check.hpp"
#include "tests/support/keys.hpp"
#include "tests/support/prose.hpp"
#include "transliteration/transliterate.hpp"
#include "window/form1.hpp"
#include "window/live_check.hpp"
#include "window/marks.hpp"
#include "window/qt_services.hpp"
#include "window/text_box.hpp"
#include "window_fixture.hpp"

using namespace tormel;
using testing::u;

namespace {

// What the layer should hold for a text: the check of the whole text.
std::vector<MarkSpan> expected_spans(const QString& text, OutputForm form) {
    return spans_of(check_text(to_u16(text), form));
}

QString spans_text(const std::vector<MarkSpan>& spans) {
    QStringList parts;
    for (const MarkSpan& s : spans) parts << QStringLiteral("%1+%2").arg(s.pos).arg(s.len);
    return parts.join(QLatin1Char(' '));
}

// Typed on the keyboard, one key event per character (QTest::keyClicks takes ASCII only).
void type(QWidget* box, const QString& text) {
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

}  // namespace

class MarksTest : public testing::WindowFixture {
    Q_OBJECT

    // The on-screen keys, found by what they type or do, clicked with the mouse.
    void press(char16_t ch) { click(key_typing(ch)); }
    void press(Action command) { click(key_running(command)); }
    QString text1() const { return to_qstring(QtTextBox(*form->text1()).read_text()); }
    QString check_marks1() const { return spans_text(form->marks1()->spans(MarkKind::Check)); }
    QString want_marks1(OutputForm f = OutputForm::PrivateUse) const {
        return spans_text(expected_spans(text1(), f));
    }

private Q_SLOTS:
    void init() { start(); }
    void cleanup() { finish(); }

    // After each kind of edit the live marks equal a check of the whole text from scratch.
    void marks_follow_edits() {
        QPlainTextEdit* box = form->text1();
        auto step = [&](const char* what, auto&& edit) {
            edit();
            QCOMPARE(check_marks1(), want_marks1());
            QVERIFY2(!QTest::currentTestFailed(), what);
        };
        step("typing", [&] { type(box, u(u"Oзо")); });
        QCOMPARE(check_marks1(), QStringLiteral("0+1"));
        step("a key", [&] { press(u'н'); });
        step("a space and a numeral", [&] { type(box, u(u" ХIХ")); });
        QCOMPARE(check_marks1(), QStringLiteral("0+1 5+1 7+1"));
        step("BS", [&] { press(Action::Backspace); });
        step("BS again", [&] { press(Action::Backspace); });
        step("a paste in the middle of a word", [&] {
            QTextCursor c = box->textCursor();
            c.setPosition(2);
            box->setTextCursor(c);
            QGuiApplication::clipboard()->setText(u(u"cc і-ray "));
            box->paste();
        });
        step("a space that splits a word", [&] {
            QTextCursor c = box->textCursor();
            c.setPosition(1);
            c.insertText(QStringLiteral(" "));
        });
        step("a selection removed across words", [&] {
            QTextCursor c = box->textCursor();
            c.setPosition(3);
            c.setPosition(8, QTextCursor::KeepAnchor);
            c.removeSelectedText();
        });
        step("undo", [&] { static_cast<TextBoxWidget*>(box)->undo_edit(); });
        step("undo again", [&] { static_cast<TextBoxWidget*>(box)->undo_edit(); });
        step("redo", [&] { static_cast<TextBoxWidget*>(box)->redo_edit(); });
        step("a whole new text", [&] { box->setPlainText(u(u"Pоссия\nХ-ray\nСанкт-Петербург")); });
        QCOMPARE(check_marks1(), QStringLiteral("0+1 7+1"));
        step("clear", [&] { press(Action::Clear); });
        QCOMPARE(check_marks1(), QString());
    }

    // Marks are drawn over the text, never written into it: the box, the clipboard and the
    // romanization see exactly the characters typed.
    void marks_never_reach_the_text_or_the_clipboard() {
        const QString typed = u(u"Oзон ХХ век, Исторія\u00A0Х-ray \U0001E030");
        form->text1()->setPlainText(typed);
        QTRY_VERIFY(form->marks1()->drawn() > 0);
        QCOMPARE(text1(), typed);
        press(Action::Copy);
        QCOMPARE(QGuiApplication::clipboard()->text(), typed);
        press(Action::Transliterate);
        const QString romanized = to_qstring(transliterate_text(to_u16(typed)));
        QCOMPARE(QGuiApplication::clipboard()->text(), romanized);
        QCOMPARE(to_qstring(QtTextBox(*form->text2()).read_text()), romanized);
        QTRY_VERIFY(form->marks2()->drawn() > 0);
        QCOMPARE(to_qstring(QtTextBox(*form->text2()).read_text()), romanized);
    }

    void output_box_marks_cyrillic_left_after_transliterate() {
        form->text1()->setPlainText(u(u"Исторія Россійская"));
        press(Action::Transliterate);
        const QString out = form->text2()->toPlainText();
        QCOMPARE(
            spans_text(form->marks2()->spans(MarkKind::Check)),
            QStringLiteral("%1+1 %2+1").arg(out.indexOf(QChar(0x456))).arg(out.lastIndexOf(QChar(0x456))));
        QVERIFY(form->marks2()
                    ->tooltip_at(static_cast<int>(out.indexOf(QChar(0x456))))
                    .contains(QStringLiteral("left in the romanization")));

        // In a form that romanizes і nothing is left.
        form->output_form_menu()->actions()[1]->trigger();
        press(Action::Transliterate);
        QVERIFY(form->marks2()->spans(MarkKind::Check).empty());
    }

    void the_form_decides_what_is_left_unromanized() {
        form->text1()->setPlainText(u(u"Исторія ї"));
        QCOMPARE(check_marks1(), QStringLiteral("5+1 8+1"));
        form->output_form_menu()->actions()[3]->trigger();
        QCOMPARE(check_marks1(), QStringLiteral("8+1"));
        QCOMPARE(check_marks1(), want_marks1(OutputForm::Precomposed));
    }

    void the_transliterate_key_counts_the_marked_characters() {
        QPushButton* key = form->key_button(testing::control_running(Action::Transliterate));
        QVERIFY(!key->toolTip().contains(QStringLiteral("will not romanize")));
        form->text1()->setPlainText(u(u"Oзон cок"));
        QVERIFY2(key->toolTip().contains(
                     QStringLiteral("2 characters will not romanize as expected: hover the underlines")),
                 qPrintable(key->toolTip()));
        QVERIFY(key->toolTip().contains(QStringLiteral("Right-click")));
        press(Action::Backspace);
        press(Action::Backspace);
        press(Action::Backspace);
        QVERIFY(key->toolTip().contains(QStringLiteral("1 character will not romanize")));
        press(Action::Clear);
        QVERIFY(!key->toolTip().contains(QStringLiteral("will not romanize")));
    }

    void hovering_a_mark_says_what_is_wrong() {
        form->text1()->setPlainText(u(u"cобака"));
        QTextCursor c(form->text1()->document());
        const QRect first = form->text1()->cursorRect(c);
        c.setPosition(1);
        const QPoint over_c((first.center().x() + form->text1()->cursorRect(c).center().x()) / 2,
                            first.center().y());
        QHelpEvent event(QEvent::ToolTip, over_c, form->text1()->viewport()->mapToGlobal(over_c));
        QApplication::sendEvent(form->text1()->viewport(), &event);
        QTRY_COMPARE(
            QToolTip::text(),
            QStringLiteral("Latin c (U+0063) in a Cyrillic word: it stays \"c\" in the romanization"));

        // Past the end of the word, nothing.
        c.setPosition(6);
        const QPoint past = form->text1()->cursorRect(c).center() + QPoint(20, 0);
        QHelpEvent away(QEvent::ToolTip, past, form->text1()->viewport()->mapToGlobal(past));
        QApplication::sendEvent(form->text1()->viewport(), &away);
        QTRY_VERIFY(QToolTip::text().isEmpty() || !QToolTip::isVisible());
    }

    void fixes_are_one_undoable_edit_of_the_marked_letters() {
        QPlainTextEdit* box = form->text1();
        const QString typed = u(u"Oзон ХIХ век, bиg, Хray ї");
        box->setPlainText(typed);
        QTextCursor caret = box->textCursor();
        caret.setPosition(3);
        box->setTextCursor(caret);

        form->fix_look_alikes_action()->trigger();
        QCOMPARE(text1(), u(u"Озон ХIХ век, bиg, Xray ї"));
        QCOMPARE(box->textCursor().position(), 3);
        // и has no Latin twin and ї no row: both keep their marks, and so does the numeral.
        QCOMPARE(check_marks1(), want_marks1());
        QCOMPARE(check_marks1(), QStringLiteral("5+1 7+1 15+1 24+1"));

        form->fix_numerals_action()->trigger();
        QCOMPARE(text1(), u(u"Озон XIX век, bиg, Xray ї"));
        QCOMPARE(check_marks1(), QStringLiteral("15+1 24+1"));

        static_cast<TextBoxWidget*>(box)->undo_edit();
        QCOMPARE(text1(), u(u"Озон ХIХ век, bиg, Xray ї"));
        static_cast<TextBoxWidget*>(box)->undo_edit();
        QCOMPARE(text1(), typed);
        QCOMPARE(check_marks1(), want_marks1());
    }

    void the_input_box_menu_offers_the_fixes() {
        form->text1()->setPlainText(u(u"Oзон"));
        const std::pair<QWidget*, QContextMenuEvent::Reason> requests[] = {
            {form->text1()->viewport(), QContextMenuEvent::Mouse},
            {form->text1(), QContextMenuEvent::Keyboard}};
        for (const auto& [target, reason] : requests) {
            request_context_menu(target, reason, QPoint(5, 5));
            QMenu* menu = open_popup();
            QVERIFY(menu);
            QVERIFY(menu->actions().contains(form->fix_look_alikes_action()));
            QVERIFY(menu->actions().contains(form->fix_numerals_action()));
            QVERIFY(form->fix_look_alikes_action()->isEnabled());
            QVERIFY2(!form->fix_numerals_action()->isEnabled(), "nothing for it to fix");
            QVERIFY(menu->actions().size() > 2);  // the usual edit actions stay
            menu->close();
        }
    }

    // Another kind of mark in the same box survives the check's updates, and the other way
    // round; both are drawn.
    void kinds_of_marks_do_not_erase_each_other() {
        MarkLayer* layer = form->marks1();
        form->text1()->setPlainText(u(u"Oзон слово"));
        layer->set_tooltip(MarkKind::Ambiguity, [](int) { return QStringLiteral("ambiguous"); });
        layer->replace(MarkKind::Ambiguity, 0, 10, {{5, 5}});
        QTRY_COMPARE(layer->drawn(), 2);
        // At the end: "словоc" is checked again, and is mixed now.
        form->text1()->moveCursor(QTextCursor::End);
        type(form->text1(), QStringLiteral("c"));
        QCOMPARE(spans_text(layer->spans(MarkKind::Ambiguity)), QStringLiteral("5+5"));
        QTRY_COMPARE(layer->drawn(), 3);
        const QList<QTextEdit::ExtraSelection> drawn = form->text1()->extraSelections();
        QCOMPARE(drawn.size(), qsizetype(3));
        layer->clear(MarkKind::Ambiguity);
        QTRY_COMPARE(form->text1()->extraSelections().size(), qsizetype(2));
        QCOMPARE(check_marks1(), QStringLiteral("0+1 10+1"));
        QCOMPARE(layer->tooltip_at(5), QString());
    }

    void the_underline_takes_the_palette_colour() {
        form->text1()->setPlainText(u(u"Oзон"));
        for (const QColor colour : {QColor(Qt::darkRed), QColor(QStringLiteral("#ffb0b0"))}) {
            QPalette p = form->text1()->palette();
            p.setColor(QPalette::Link, colour);
            form->text1()->setPalette(p);
            QTRY_VERIFY(!form->text1()->extraSelections().isEmpty() &&
                        form->text1()->extraSelections().front().format.underlineColor() == colour);
            QCOMPARE(form->text1()->extraSelections().front().format.underlineStyle(),
                     QTextCharFormat::WaveUnderline);
        }
    }

    // Tens of thousands of marks in a long text; only those in view become selections.
    void only_the_lines_in_view_are_drawn() {
        std::u16string text = testing::prose(200'000);
        for (std::size_t i = 0; i < text.size(); ++i)
            if (text[i] == u'о') text[i] = u'o';
        form->text1()->setPlainText(to_qstring(text));
        const std::size_t total = form->marks1()->spans(MarkKind::Check).size();
        QVERIFY2(total > 4'000, qPrintable(QString::number(total)));
        QTRY_VERIFY(form->marks1()->drawn() > 0);
        QVERIFY2(form->marks1()->drawn() < 400, qPrintable(QString::number(form->marks1()->drawn())));
        // Scrolled to the end, the marks there are drawn.
        form->text1()->moveCursor(QTextCursor::End);
        QTRY_VERIFY(form->text1()->extraSelections().size() > 0 &&
                    form->text1()->extraSelections().back().cursor.position() >
                        static_cast<int>(text.size()) - 400);
    }
};

QTEST_MAIN(MarksTest)
#include "marks_test.moc"
