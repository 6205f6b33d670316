// The two text boxes of the window: plain text in, exactly; plain text out, exactly.
#pragma once

#include <QPlainTextEdit>
#include <QString>

class QLabel;
class QTimer;

namespace tormel {

class TextBoxWidget final : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit TextBoxWidget(QWidget* parent = nullptr);

    // The short note the box shows when a paste brought nothing; empty while none is shown.
    [[nodiscard]] QString paste_notice() const;

protected:
    // Every way text comes in (keys, middle click, the context menu, a drop) ends here.
    [[nodiscard]] bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    // The selection as the box holds it, no-break spaces and line separators included.
    [[nodiscard]] QMimeData* createMimeDataFromSelection() const override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void show_notice(const QString& text);
    void place_notice();

    QLabel* notice_;
    QTimer* notice_timer_;
};

}  // namespace tormel
