#include "window/live_check.hpp"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>
#include <array>
#include <string_view>

#include "input/utf16.hpp"
#include "window/marks.hpp"
#include "window/menus.hpp"
#include "window/qt_text.hpp"

namespace tormel {
namespace {

// The messages of kFindingRules once more, where lupdate finds them for the translators; the
// assertion keeps the two the same.
constexpr std::array<const char*, kFindingRules.size()> kTranslatedMessages = {
    QT_TRANSLATE_NOOP("tormel::Check",
                      "Latin %1 (%2) in a Cyrillic word: it stays \"%3\" in the romanization"),
    QT_TRANSLATE_NOOP("tormel::Check",
                      "Cyrillic %1 (%2) in a Latin word: it becomes \"%3\" in the romanization"),
    QT_TRANSLATE_NOOP("tormel::Check",
                      "Cyrillic %1 (%2) has no romanization in this output form: it stays Cyrillic"),
    QT_TRANSLATE_NOOP("tormel::Check",
                      "Cyrillic %1 (%2) in \"%4\", which reads as a Roman numeral: it becomes \"%3\" in the "
                      "romanization"),
    QT_TRANSLATE_NOOP("tormel::Check", "Cyrillic %1 (%2) left in the romanization"),
    QT_TRANSLATE_NOOP("tormel::Check", "\"%4\" looks %5: the %6 table may romanize it wrong"),
};
static_assert(
    [] {
        for (std::size_t i = 0; i < kFindingRules.size(); ++i)
            if (std::string_view(kTranslatedMessages[i]) != kFindingRules[i].message) return false;
        return true;
    }(),
    "the messages offered for translation are those of kFindingRules");

std::u16string_view view(const QString& text) {
    return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}

}  // namespace

std::vector<MarkSpan> spans_of(const std::vector<Mark>& marks, int offset, MarkKind kind) {
    std::vector<MarkSpan> spans;
    for (const Mark& m : marks) {
        if (mark_kind_of(m.finding) != kind) continue;
        const MarkSpan span{offset + static_cast<int>(m.pos), static_cast<int>(m.len)};
        if (!spans.empty() && spans.back().pos == span.pos)
            spans.back().len = std::max(spans.back().len, span.len);
        else if (spans.empty() || spans.back().pos + spans.back().len <= span.pos)
            spans.push_back(span);
    }
    return spans;
}

LiveCheck::LiveCheck(QPlainTextEdit& box, MarkLayer& layer, Rules rules)
    : QObject(&box), box_(box), layer_(layer), rules_(rules) {
    layer_.set_tooltip(MarkKind::Check, [this](int pos) { return describe_at(pos); });
    if (rules_ == Rules::Input)
        layer_.set_tooltip(MarkKind::OtherLanguage,
                           [this](int pos) { return describe_at(pos, MarkKind::OtherLanguage); });
    connect(&layer_, &MarkLayer::edited, this, &LiveCheck::recheck);
    recheck_all();
}

void LiveCheck::recheck_all() {
    recheck(0, box_.document()->characterCount() - 1);
}

void LiveCheck::set_form(OutputForm form) {
    if (form == form_) return;
    form_ = form;
    if (rules_ == Rules::Input) recheck_all();
}

void LiveCheck::set_language(Language language) {
    if (language == language_) return;
    language_ = language;
    if (rules_ == Rules::Input) recheck_all();
}

QString LiveCheck::language_name(Language language) {
    return tormel::language_name(language);
}

QString LiveCheck::romanize_as(Language language) {
    return tr("Romanize as %1").arg(language_name(language));
}

// The languages of the marked words, read off the stretch around each; the last is looked at
// only while a language is still missing, so a long text full of one language costs little.
void LiveCheck::add_language_fixes(QMenu& menu) {
    if (rules_ != Rules::Input) return;
    std::uint8_t found = 0;
    const auto others = static_cast<std::uint8_t>(((1u << kLanguages.size()) - 1) & ~language_bit(language_));
    for (const MarkSpan& span : layer_.spans(MarkKind::OtherLanguage)) {
        if (found == others) break;
        const auto [a, b] = stretch(span.pos, span.pos + 1);
        const QString text = text_of(a, b);
        for (const Mark& m : marks_of(view(text)))
            if (m.finding == Finding::OtherLanguage && a + static_cast<int>(m.pos) == span.pos)
                found = static_cast<std::uint8_t>(found | language_bit(m.language));
    }
    if (found == 0) return;
    menu.addSeparator();
    for (const LanguageInfo& info : kLanguages) {
        if ((found & language_bit(info.language)) == 0) continue;
        QAction* action = menu.addAction(romanize_as(info.language));
        action->setObjectName(QStringLiteral("RomanizeAs") + QString::fromLatin1(info.english));
        connect(action, &QAction::triggered, this,
                [this, language = info.language] { Q_EMIT language_wanted(language); });
    }
}

int LiveCheck::marked() const {
    return static_cast<int>(layer_.spans(MarkKind::Check).size());
}

// Read through the line (the document's block) that holds each end: a stretch never crosses
// a line break, and one copy of a line costs less than a lookup per unit in a long document.
std::pair<int, int> LiveCheck::stretch(int from, int to) const {
    const QTextDocument& doc = *box_.document();
    const int reach = static_cast<int>(kMaxReach);
    auto unit = [](const QString& line, int i) { return line.at(i).unicode(); };

    const QTextBlock first = doc.findBlock(from);
    const QString left = first.text();
    const int left_base = first.position();
    int a = std::max(from, left_base);
    while (a > left_base && a > from - reach && !separates_words(unit(left, a - 1 - left_base))) --a;
    // Where the reach ran out, never between the halves of a pair.
    if (a > left_base && a - left_base < left.size() && is_low_surrogate(unit(left, a - left_base)) &&
        is_high_surrogate(unit(left, a - 1 - left_base)))
        --a;

    const QTextBlock last = doc.findBlock(to);
    const QString right = last.text();
    const int right_base = last.position(), right_end = right_base + static_cast<int>(right.size());
    int b = std::max(to, right_base);
    while (b < right_end && b < to + reach && !separates_words(unit(right, b - right_base))) ++b;
    if (b > right_base && b < right_end && is_low_surrogate(unit(right, b - right_base)) &&
        is_high_surrogate(unit(right, b - 1 - right_base)))
        ++b;
    return {a, std::max(a, b)};
}

QString LiveCheck::text_of(int from, int to) const {
    const QTextDocument& doc = *box_.document();
    const QTextBlock block = doc.findBlock(from);
    if (to <= block.position() + block.length() - 1)
        return block.text().mid(from - block.position(), to - from);
    // Across lines: the whole text once, its line breaks as U+2029, which separate words too.
    return doc.toRawText().mid(from, to - from);
}

std::vector<Mark> LiveCheck::marks_of(std::u16string_view text) const {
    return rules_ == Rules::Input ? check_text(text, form_, language_) : check_output(text);
}

void LiveCheck::recheck(int from, int to) {
    const auto [a, b] = stretch(from, to);
    const QString text = text_of(a, b);
    const std::vector<Mark> marks = marks_of(view(text));
    layer_.replace(MarkKind::Check, a, b, spans_of(marks, a));
    if (rules_ == Rules::Input)
        layer_.replace(MarkKind::OtherLanguage, a, b, spans_of(marks, a, MarkKind::OtherLanguage));
    if (marked() != reported_) {
        reported_ = marked();
        Q_EMIT marked_changed(reported_);
    }
}

QString LiveCheck::describe_at(int pos, MarkKind kind) const {
    const auto [a, b] = stretch(pos, std::min(pos + 1, box_.document()->characterCount() - 1));
    const QString text = text_of(a, b);
    std::vector<std::u16string> names;
    names.reserve(kLanguages.size());
    for (const LanguageInfo& info : kLanguages) names.push_back(to_u16(language_name(info.language)));
    QStringList lines;
    for (const Mark& m : marks_of(view(text))) {
        const int at = a + static_cast<int>(m.pos);
        if (pos < at || pos >= at + static_cast<int>(m.len) || mark_kind_of(m.finding) != kind) continue;
        const QString message = QCoreApplication::translate(
            "tormel::Check", kTranslatedMessages[static_cast<std::size_t>(m.finding)]);
        lines << to_qstring(describe(m, view(text), form_, language_, view(message), names));
        if (m.finding == Finding::OtherLanguage)
            lines
                << tr("Right-click the box and choose \"%1\" to use its table").arg(romanize_as(m.language));
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace tormel
