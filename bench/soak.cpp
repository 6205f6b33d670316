// Long sessions on the real window (offscreen): resident memory as a session goes on, printed
// as `ratio` lines. A session of pasting a long text, romanizing it and clearing, 1,000 times,
// against the same after 10; and 100,000 key clicks mixed as a user clicks, against 1,000.
// Memory that grows with the session (an unbounded undo history, say) shows as a ratio well
// above 1.
#include <unistd.h>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <cstdio>
#include <random>

#include "input/keys.hpp"
#include "ratios.hpp"
#include "window/form1.hpp"

namespace {

double resident_mib() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1 << 20)
                             : -1;
}

void settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A page of a catalogue record's worth of text, about 100,000 characters on short lines.
QString long_text(int cycle) {
    return QString::number(cycle) +
           QStringLiteral(" Лев Толстой, «Война и мир», том первый.\n").repeated(2500);
}

double paste_cycles(tormel::Form1& form, int from, int to) {
    QPlainTextEdit* box = form.text1();
    QPushButton* romanize = form.key_button(tormel::control_of(tormel::Action::Transliterate));
    QPushButton* clear = form.key_button(tormel::control_of(tormel::Action::Clear));
    for (int cycle = from; cycle < to; ++cycle) {
        QGuiApplication::clipboard()->setText(long_text(cycle));
        box->setFocus();
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        romanize->click();
        clear->click();
        if (cycle % 50 == 0) settle();
    }
    settle();
    return resident_mib();
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);

    {
        tormel::Form1 form;
        form.show();
        settle();
        const double after_10 = paste_cycles(form, 0, 10);
        const double after_1000 = paste_cycles(form, 10, 1000);
        std::printf("paste cycles: %.1f MiB after 10, %.1f MiB after 1,000\n", after_10, after_1000);
        tormel::bench::print_ratio("soak_paste_1000_vs_10", after_1000 / after_10);
    }

    {
        tormel::Form1 form;
        form.show();
        settle();
        // Letters 75, BS 14, copy 5, 翻字 5, clear 2 in 101, as a user clicks.
        std::vector<QPushButton*> letters;
        for (const tormel::Key& key : tormel::kKeys)
            if (key.action == tormel::Action::Insert) letters.push_back(form.key_button(key.control));
        auto button = [&](tormel::Action a) { return form.key_button(tormel::control_of(a)); };
        std::mt19937 rng(1000);
        double after_1000 = 0;
        for (int i = 1; i <= 100'000; ++i) {
            const unsigned roll = rng() % 101;
            QPushButton* b = roll < 75   ? letters[rng() % letters.size()]
                             : roll < 89 ? button(tormel::Action::Backspace)
                             : roll < 94 ? button(tormel::Action::Copy)
                             : roll < 99 ? button(tormel::Action::Transliterate)
                                         : button(tormel::Action::Clear);
            b->click();
            if (i % 1000 == 0) settle();
            if (i == 1000) after_1000 = resident_mib();
        }
        settle();
        const double after_100000 = resident_mib();
        std::printf("clicks: %.1f MiB after 1,000, %.1f MiB after 100,000\n", after_1000, after_100000);
        tormel::bench::print_ratio("soak_clicks_100000_vs_1000", after_100000 / after_1000);
    }
    return 0;
}
