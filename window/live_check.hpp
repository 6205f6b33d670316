// Keeps the check's marks (MarkKind::Check) of one box in step with its text: in the input
// box what would romanize wrong in the chosen output form, in the output box every Cyrillic
// character the romanization left. Only the stretch around each edit is checked again.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "check/check.hpp"
#include "transliteration/table.hpp"

class QPlainTextEdit;

namespace tormel {

class MarkLayer;
struct MarkSpan;

// The marks the check found, from `offset` on, as the layer holds them: one span per character
// however many findings it carries.
[[nodiscard]] std::vector<MarkSpan> spans_of(const std::vector<Mark>& marks, int offset = 0);

class LiveCheck final : public QObject {
    Q_OBJECT

public:
    enum class Rules : std::uint8_t { Input, Output };

    LiveCheck(QPlainTextEdit& box, MarkLayer& layer, Rules rules);

    // The input box's rule of unromanized letters depends on the form: the whole text is
    // checked again.
    void set_form(OutputForm form);
    [[nodiscard]] OutputForm form() const { return form_; }

    // How many characters carry a mark.
    [[nodiscard]] int marked() const;
    // The findings at the character at `pos`, one line each, in the user's language.
    [[nodiscard]] QString describe_at(int pos) const;

Q_SIGNALS:
    void marked_changed(int count);

private:
    void recheck(int from, int to);
    // [from, to) widened to the separators on either side, within kMaxReach.
    [[nodiscard]] std::pair<int, int> stretch(int from, int to) const;
    [[nodiscard]] QString text_of(int from, int to) const;
    [[nodiscard]] std::vector<Mark> marks_of(std::u16string_view text) const;

    QPlainTextEdit& box_;
    MarkLayer& layer_;
    Rules rules_;
    OutputForm form_ = OutputForm::PrivateUse;
    int reported_ = 0;
};

}  // namespace tormel
