// The same sequences through the real window on the offscreen platform: real buttons, real
// text widgets through their services, the real clipboard. This is where a service that
// changes characters shows up. Then hostile and huge input through the same widgets.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <cstdio>

#include "check/check.hpp"
#include "harness.hpp"
#include "tests/support/kernels.hpp"
#include "tests/support/keys.hpp"
#include "tests/support/prose.hpp"
#include "tests/support/report.hpp"
#include "transliteration/transliterate.hpp"
#include "window/fonts.hpp"
#include "window/form1.hpp"
#include "window/live_check.hpp"
#include "window/marks.hpp"
#include "window/qt_services.hpp"

namespace tormel::reliability {
namespace {

std::optional<std::u16string> system_clipboard() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasText()) return std::nullopt;
    return to_u16(data->text());
}

// The first state whose marks differed from a check of its whole text, over all sequences.
std::optional<std::string> marks_disagree;

class QtSystem final : public System {
public:
    QtSystem() {
        QGuiApplication::clipboard()->clear();
        form_.show();
    }
    void key(int control) override { form_.key_button(control)->click(); }
    void click_text1(std::size_t pos) override {
        QPlainTextEdit* box = form_.text1();
        QTextCursor c = box->textCursor();
        c.setPosition(static_cast<int>(pos));
        box->setTextCursor(c);
        box->ensureCursorVisible();
        QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, box->cursorRect().center());
    }
    void click_text2() override {
        QTest::mouseClick(form_.text2()->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    }
    void select(std::size_t anchor, std::size_t pos) override {
        QTextCursor c = form_.text1()->textCursor();
        c.setPosition(static_cast<int>(anchor));
        c.setPosition(static_cast<int>(pos), QTextCursor::KeepAnchor);
        form_.text1()->setTextCursor(c);
    }
    // Typing or pasting over a selection, through the widget's own cursor as the user's keys do.
    void edit(int box, std::size_t from, std::size_t to, const std::u16string& text) override {
        QPlainTextEdit* w = box == 1 ? form_.text1() : form_.text2();
        QTextCursor c = w->textCursor();
        c.setPosition(static_cast<int>(from));
        c.setPosition(static_cast<int>(to), QTextCursor::KeepAnchor);
        c.insertText(to_qstring(text));
        w->setTextCursor(c);
    }
    [[nodiscard]] State state() const override {
        State now{QtTextBox(*form_.text1()).read_text(), QtTextBox(*form_.text2()).read_text(),
                  system_clipboard(), form_.editor().b};
        // The marks, kept up to date edit by edit, agree with a check of the whole text.
        if (!marks_disagree &&
            (form_.marks1()->spans(MarkKind::Check) != spans_of(check_text(now.text1, chosen_)) ||
             form_.marks2()->spans(MarkKind::Check) != spans_of(check_output(now.text2))))
            marks_disagree = testing::escape(now.text1) + " / " + testing::escape(now.text2);
        return now;
    }
    void choose_form(OutputForm form) override {
        form_.output_form_menu()->actions()[static_cast<int>(form)]->trigger();
        chosen_ = form;
    }
    [[nodiscard]] std::size_t caret() const override {
        return static_cast<std::size_t>(QtTextBox(*form_.text1()).caret_pos());
    }

    [[nodiscard]] QString font_of_text2() const { return form_.text2()->font().families().value(0); }

private:
    mutable Form1 form_;
    OutputForm chosen_ = OutputForm::PrivateUse;
};

TEST(DifferentialQt, RealWidgetsAgainstTheModel) {
    // The boxes draw with the carried font, as the user's window does; only the look may change.
    ASSERT_EQ(QtSystem().font_of_text2(), romanization_family());
    ASSERT_FALSE(romanization_family().isEmpty());
    const SystemFactory make = [] { return std::make_unique<QtSystem>(); };
    GeneratorOptions options;
    options.max_paste = 200;
    std::size_t operations = 0;
    if (const auto report = check_seeds(make, true, 100, 60, options, operations)) FAIL() << *report;
    EXPECT_FALSE(marks_disagree) << "marks out of step with the text at " << *marks_disagree;
    std::printf("differential on widgets: %zu operations, no divergence\n", operations);
}

constexpr int kTransliterate = testing::control_running(Action::Transliterate);
constexpr int kBackspace = testing::control_running(Action::Backspace);
constexpr int kCopy = testing::control_running(Action::Copy);

struct WindowFixture : ::testing::Test {
    Form1 form;
    void SetUp() override {
        QGuiApplication::clipboard()->clear();
        form.show();
    }
    void paste(const std::u16string& text) {
        QTextCursor c = form.text1()->textCursor();
        c.movePosition(QTextCursor::End);
        c.insertText(to_qstring(text));
        form.text1()->setTextCursor(c);
    }
    std::u16string text1() const { return QtTextBox(*form.text1()).read_text(); }
    std::u16string text2() const { return QtTextBox(*form.text2()).read_text(); }
};

TEST_F(WindowFixture, HugePasteThenTransliterateAndBackspace) {
    const std::u16string input = testing::prose(2'000'000) + u"щ\U0001F600";
    QElapsedTimer timer;
    timer.start();
    paste(input);
    const qint64 pasted = timer.restart();
    ASSERT_EQ(text1(), input);

    form.key_button(kTransliterate)->click();
    const qint64 romanized = timer.restart();
    const std::u16string expected = transliterate_text(input);
    EXPECT_EQ(text2(), expected);
    EXPECT_EQ(system_clipboard(), expected);

    form.key_button(kBackspace)->click();  // the pair at the end goes as one character
    EXPECT_EQ(text1(), input.substr(0, input.size() - 2));
    form.editor().Text1_Click();
    QTextCursor c = form.text1()->textCursor();
    c.setPosition(1'000'000);
    form.text1()->setTextCursor(c);
    form.key_button(kBackspace)->click();
    std::u16string after = input.substr(0, input.size() - 2);
    after.erase(999'999, 1);
    EXPECT_EQ(text1(), after);
    EXPECT_EQ(form.editor().b, 0);
    const qint64 deleted = timer.restart();
    std::printf("2,000,002 units: paste %lld ms, transliterate %lld ms, two BS %lld ms\n",
                static_cast<long long>(pasted), static_cast<long long>(romanized),
                static_cast<long long>(deleted));
}

TEST_F(WindowFixture, HostileUnitsPassThroughCopyAndTransliterateUnchanged) {
    const std::u16string hostile =
        std::u16string{u'а', 0xD800, u'б', 0xDC00, 0xFFFF, 0x0000, 0xFEFF, u'я'} + u"\U0001F600\u00A0\uE06F";
    paste(hostile);
    ASSERT_EQ(text1(), hostile);

    form.key_button(kCopy)->click();
    EXPECT_EQ(system_clipboard(), hostile);

    form.key_button(kTransliterate)->click();
    const std::u16string romanized = std::u16string{u'a', 0xD800, u'b', 0xDC00, 0xFFFF, 0x0000, 0xFEFF} +
                                     u"\uE24E\uE260\U0001F600\u00A0\uE06F";
    EXPECT_EQ(text2(), romanized);
    EXPECT_EQ(system_clipboard(), romanized);
}

TEST_F(WindowFixture, BackspaceNeverSplitsAValidPair) {
    paste(u"x\U0001F600y\U0001F601");
    form.key_button(kBackspace)->click();
    EXPECT_EQ(text1(), u"x\U0001F600y");
    form.editor().Text1_Click();
    QTextCursor c = form.text1()->textCursor();
    c.setPosition(3);  // right after the first pair
    form.text1()->setTextCursor(c);
    form.key_button(kBackspace)->click();
    EXPECT_EQ(text1(), u"xy");
}

}  // namespace
}  // namespace tormel::reliability

int main(int argc, char** argv) {
    // Off-screen unless told otherwise: test discovery runs this without the test's environment.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    tormel::testing::use_kernel_from_environment();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
