// The window's commands on real widgets (offscreen platform), each against the bare Qt
// operation that does the same visible work, plus start-up time and peak memory against a
// bare window.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <algorithm>
#include <memory>

#include "ratios.hpp"
#include "tests/support/kernels.hpp"
#include "tests/support/keys.hpp"
#include "tests/support/prose.hpp"
#include "transliteration/table.hpp"
#include "transliteration/transliterate.hpp"
#include "window/form1.hpp"
#include "window/qt_services.hpp"
#include "window_fixtures.hpp"

namespace tormel::bench {
namespace {

using testing::marked_prose;
using testing::prose;
using Text = std::u16string (*)(std::size_t, bool);

constexpr int kSmallA = testing::control_typing(u'а');
constexpr int kBackspace = testing::control_running(Action::Backspace);
constexpr int kTransliterate = testing::control_running(Action::Transliterate);

// A shown window with text already in the input box.
std::unique_ptr<Form1> form_with(const std::u16string& text) {
    auto form = std::make_unique<Form1>();
    show_until_painted(*form);
    form->text1()->setPlainText(to_qstring(text));
    QCoreApplication::processEvents();
    return form;
}

// The same kind of widget as `model`, alone in a shown window of its own.
struct BareBox {
    QWidget window;
    QPlainTextEdit* edit;

    explicit BareBox(const QPlainTextEdit& model) : edit(new QPlainTextEdit(&window)) {
        window.resize(259, 572);
        edit->setFont(model.font());
        edit->setGeometry(model.geometry());
        edit->setLineWrapMode(model.lineWrapMode());
        edit->setVerticalScrollBarPolicy(model.verticalScrollBarPolicy());
        edit->setHorizontalScrollBarPolicy(model.horizontalScrollBarPolicy());
        show_until_painted(window);
    }
};

void transliterate_window(benchmark::State& state, Text text) {
    auto form = form_with(text(static_cast<std::size_t>(state.range(0)), true));
    QPushButton* key = form->key_button(kTransliterate);
    for (auto _ : state) {
        state.PauseTiming();
        form->text2()->clear();
        state.ResumeTiming();
        key->click();
    }
}
void BM_WindowTransliterate(benchmark::State& state) {
    transliterate_window(state, &prose);
}
// With Cyrillic left in the output, for the check of the output box to mark.
void BM_WindowTransliterateMarked(benchmark::State& state) {
    transliterate_window(state, &marked_prose);
}
BENCHMARK(BM_WindowTransliterate)->Arg(2000)->Arg(32766)->Arg(327660)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowTransliterateMarked)->Arg(32766)->Unit(benchmark::kMillisecond);

void set_plain_text_output(benchmark::State& state, Text text) {
    Form1 model;
    BareBox bare(*model.text2());
    const QString output =
        to_qstring(transliterate_text(text(static_cast<std::size_t>(state.range(0)), true)));
    for (auto _ : state) {
        state.PauseTiming();
        bare.edit->clear();
        state.ResumeTiming();
        bare.edit->setPlainText(output);
    }
}
void BM_SetPlainTextOutput(benchmark::State& state) {
    set_plain_text_output(state, &prose);
}
void BM_SetPlainTextOutputMarked(benchmark::State& state) {
    set_plain_text_output(state, &marked_prose);
}
BENCHMARK(BM_SetPlainTextOutput)->Arg(32766)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetPlainTextOutputMarked)->Arg(32766)->Unit(benchmark::kMillisecond);

// The command as a plain loop would have it: one character at a time, the output box read
// back and written whole after each, the clipboard filled from the box at the end.
void BM_StepwiseTransliterate(benchmark::State& state) {
    auto form = form_with(prose(static_cast<std::size_t>(state.range(0))));
    QtTextBox text1(*form->text1()), text2(*form->text2());
    QtClipboard clipboard;
    for (auto _ : state) {
        const std::size_t n = text1.read_text().size();
        form->text2()->setPlainText(QString());
        for (std::size_t i = 0; i < n; ++i) {
            const std::u16string c(1, text1.read_text()[i]);
            form->text2()->setPlainText(to_qstring(text2.read_text() + tranf_table(c)));
        }
        clipboard.put_text(text2.read_text());
    }
}
BENCHMARK(BM_StepwiseTransliterate)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(1);

// Key and BS presses change the text by one unit each; a fixed, modest number of them keeps
// the text at its nominal length throughout.
constexpr int kPresses = 2000;

// One key of the window pressed again and again, the input box holding `range(0)` units.
void press_key(benchmark::State& state, int control, bool line_breaks, Text text = &prose) {
    auto form = form_with(text(static_cast<std::size_t>(state.range(0)), line_breaks));
    QPushButton* key = form->key_button(control);
    for (auto _ : state) key->click();
}

// The same visible change made directly at the end of a bare box of the same kind.
enum class BareEdit { Insert, Delete };
void edit_bare(benchmark::State& state, BareEdit edit, bool line_breaks, Text text = &prose) {
    Form1 model;
    BareBox bare(*model.text1());
    bare.edit->setPlainText(to_qstring(text(static_cast<std::size_t>(state.range(0)), line_breaks)));
    for (auto _ : state) {
        QTextCursor c(bare.edit->document());
        c.movePosition(QTextCursor::End);
        if (edit == BareEdit::Insert)
            c.insertText(QStringLiteral("а"));
        else
            c.deletePreviousChar();
    }
}

void BM_KeyAppend(benchmark::State& state) {
    press_key(state, kSmallA, true);
}
void BM_BareInsert(benchmark::State& state) {
    edit_bare(state, BareEdit::Insert, true);
}
void BM_BsAppend(benchmark::State& state) {
    press_key(state, kBackspace, true);
}
void BM_BareDelete(benchmark::State& state) {
    edit_bare(state, BareEdit::Delete, true);
}
void BM_KeyLongLine(benchmark::State& state) {
    press_key(state, kSmallA, false);
}
void BM_BareInsertLongLine(benchmark::State& state) {
    edit_bare(state, BareEdit::Insert, false);
}
// The same with every word marked: the check looks at the words around each press.
void BM_KeyAppendMarked(benchmark::State& state) {
    press_key(state, kSmallA, true, &marked_prose);
}
void BM_BareInsertMarked(benchmark::State& state) {
    edit_bare(state, BareEdit::Insert, true, &marked_prose);
}
void BM_KeyLongLineMarked(benchmark::State& state) {
    press_key(state, kSmallA, false, &marked_prose);
}
void BM_BareInsertLongLineMarked(benchmark::State& state) {
    edit_bare(state, BareEdit::Insert, false, &marked_prose);
}
BENCHMARK(BM_KeyAppend)->Arg(327660)->Unit(benchmark::kMicrosecond)->Iterations(kPresses);
BENCHMARK(BM_BareInsert)->Arg(327660)->Unit(benchmark::kMicrosecond)->Iterations(kPresses);
BENCHMARK(BM_BsAppend)->Arg(327660)->Unit(benchmark::kMicrosecond)->Iterations(kPresses);
BENCHMARK(BM_BareDelete)->Arg(327660)->Unit(benchmark::kMicrosecond)->Iterations(kPresses);
// Each press on the single long line lays the whole line out again: fewer of them.
BENCHMARK(BM_KeyLongLine)->Arg(100000)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_BareInsertLongLine)->Arg(100000)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_KeyAppendMarked)->Arg(327660)->Unit(benchmark::kMicrosecond)->Iterations(kPresses);
BENCHMARK(BM_BareInsertMarked)->Arg(327660)->Unit(benchmark::kMicrosecond)->Iterations(kPresses);
BENCHMARK(BM_KeyLongLineMarked)->Arg(100000)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_BareInsertLongLineMarked)->Arg(100000)->Unit(benchmark::kMicrosecond)->Iterations(200);

// Scrolling the output box page by page from the first line to the last, painting each page,
// over 3,000 lines of romanized prose: with the private-use letters the table puts out, or
// with each of them replaced by a plain ASCII letter. The lines are set again before each
// pass so that every page is laid out afresh, as on the first reading.
QString romanized_lines(bool ascii) {
    constexpr int kLines = 3000;
    std::u16string text = transliterate_text(prose(80 * kLines));
    std::size_t end = 0;
    for (int line = 0; line < kLines && end != std::u16string::npos; ++line) end = text.find(u'\n', end + 1);
    text.resize(std::min(end, text.size()));
    if (ascii)
        std::replace_if(
            text.begin(), text.end(), [](char16_t c) { return c >= 0x80; }, u'e');
    return to_qstring(text);
}

void scroll_output(benchmark::State& state, bool ascii) {
    Form1 form;
    show_until_painted(form);
    const QString lines = romanized_lines(ascii);
    QPlainTextEdit* box = form.text2();
    QScrollBar* bar = box->verticalScrollBar();
    for (auto _ : state) {
        state.PauseTiming();
        box->setPlainText(lines);
        bar->setValue(0);
        QCoreApplication::processEvents();
        state.ResumeTiming();
        while (bar->value() < bar->maximum()) {
            bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
            box->viewport()->repaint();
        }
    }
}
void BM_ScrollPrivateUse(benchmark::State& state) {
    scroll_output(state, false);
}
void BM_ScrollAscii(benchmark::State& state) {
    scroll_output(state, true);
}
BENCHMARK(BM_ScrollPrivateUse)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ScrollAscii)->Unit(benchmark::kMillisecond)->Iterations(3);

template <typename Window>
void startup(benchmark::State& state) {
    for (auto _ : state) {
        auto window = std::make_unique<Window>();
        if (!show_until_painted(*window)) state.SkipWithError("the window never painted");
        state.PauseTiming();
        window.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
void BM_StartupForm(benchmark::State& state) {
    startup<Form1>(state);
}
void BM_StartupHello(benchmark::State& state) {
    startup<HelloWindow>(state);
}
BENCHMARK(BM_StartupForm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupHello)->Unit(benchmark::kMillisecond);

// Start-up time and peak resident memory of fresh processes showing each window, the two
// kinds of process taken in turns so that both meet the same load on the machine; the
// median of each.
struct ProbeResult {
    double startup_ms = -1;
    double peak_kib = -1;
};

ProbeResult run_probe(const QString& which) {
    QProcess process;
    process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/window_probe"), {which});
    if (!process.waitForFinished(60'000) || process.exitCode() != 0) return {};
    const QList<QByteArray> fields = process.readAllStandardOutput().trimmed().split(' ');
    if (fields.size() != 2) return {};
    return {fields[0].toDouble(), fields[1].toDouble()};
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

void report_fresh_processes(int runs) {
    std::vector<double> form_ms, hello_ms, form_kib, hello_kib;
    for (int i = 0; i < runs; ++i) {
        const ProbeResult form = run_probe(QStringLiteral("form"));
        const ProbeResult hello = run_probe(QStringLiteral("hello"));
        if (form.peak_kib < 0 || hello.peak_kib < 0) {
            std::printf("window_probe failed\n");
            return;
        }
        form_ms.push_back(form.startup_ms);
        hello_ms.push_back(hello.startup_ms);
        form_kib.push_back(form.peak_kib);
        hello_kib.push_back(hello.peak_kib);
    }
    std::printf(
        "fresh processes, median of %d: creation to first paint Form1 %.1f ms, bare window %.1f ms; "
        "peak resident memory Form1 %.0f KiB, bare window %.0f KiB\n",
        runs, median(form_ms), median(hello_ms), median(form_kib), median(hello_kib));
    print_ratio("startup_vs_hello", median(form_ms) / median(hello_ms));
    print_ratio("memory_vs_hello", median(form_kib) / median(hello_kib));
}

}  // namespace
}  // namespace tormel::bench

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    tormel::testing::use_kernel_from_environment();
    using tormel::bench::Ratio;
    tormel::bench::CollectingReporter reporter;
    const int rc = tormel::bench::run_and_report(
        argc, argv,
        {
            {"window_translit_vs_display", "BM_WindowTransliterate/32766", "BM_SetPlainTextOutput/32766"},
            {"window_translit_scaling", "BM_WindowTransliterate/327660", "BM_WindowTransliterate/32766"},
            {"window_stepwise_vs_once", "BM_StepwiseTransliterate/2000", "BM_WindowTransliterate/2000"},
            {"window_key_vs_insert", "BM_KeyAppend/327660", "BM_BareInsert/327660"},
            {"window_bs_vs_delete", "BM_BsAppend/327660", "BM_BareDelete/327660"},
            {"window_key_long_line", "BM_KeyLongLine/100000", "BM_BareInsertLongLine/100000"},
            {"window_pua_scroll_vs_ascii", "BM_ScrollPrivateUse", "BM_ScrollAscii"},
            {"window_translit_check_vs_display", "BM_WindowTransliterateMarked/32766",
             "BM_SetPlainTextOutputMarked/32766"},
            {"window_key_check_vs_insert", "BM_KeyAppendMarked/327660", "BM_BareInsertMarked/327660"},
            {"window_key_check_long_line", "BM_KeyLongLineMarked/100000",
             "BM_BareInsertLongLineMarked/100000"},
        },
        reporter);
    if (rc != 0) return rc;
    // Informational: a second window created in a warm process, where only the widgets' own
    // cost is left; the named ratio is the one a user meets, from fresh processes.
    const double warm_form = reporter.median("BM_StartupForm"),
                 warm_hello = reporter.median("BM_StartupHello");
    if (warm_form > 0 && warm_hello > 0)
        std::printf("warm process, creation to first paint: Form1 %.2f ms, bare window %.2f ms (%.1fx)\n",
                    warm_form * 1e3, warm_hello * 1e3, warm_form / warm_hello);
    tormel::bench::report_fresh_processes(9);
    return 0;
}
