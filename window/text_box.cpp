#include "window/text_box.hpp"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTimer>
#include <algorithm>

namespace tormel {
namespace {

// Qt gives up on a clipboard owner after about five seconds; a lookup that took this long was
// a wait for an owner that never answered, not a quick "nothing there".
constexpr qint64 kNoAnswerMs = 1500;
constexpr int kNoticeMs = 4000;

QString exact_text(const QTextCursor& cursor) {
    QString text = cursor.selection().toRawText();
    // Blocks are separated by U+2029 inside the document; outside it they are line feeds.
    text.replace(QChar::ParagraphSeparator, u'\n');
    return text;
}

// Plain text only: a URL list, which QMimeData would also hand out as text, is not taken.
bool offers_plain_text(const QMimeData* source) {
    if (source == nullptr) return false;
    const QStringList formats = source->formats();
    return std::any_of(formats.cbegin(), formats.cend(), [](const QString& format) {
        return format == u"text/plain" || format.startsWith(u"text/plain;");
    });
}

}  // namespace

TextBoxWidget::TextBoxWidget(QWidget* parent)
    : QPlainTextEdit(parent), notice_(new QLabel(this)), notice_timer_(new QTimer(this)) {
    notice_->setObjectName(QStringLiteral("PasteNotice"));
    notice_->setAutoFillBackground(true);
    notice_->setBackgroundRole(QPalette::ToolTipBase);
    notice_->setForegroundRole(QPalette::ToolTipText);
    notice_->setFrameShape(QFrame::Box);
    notice_->setWordWrap(true);
    notice_->setAttribute(Qt::WA_TransparentForMouseEvents);
    notice_->hide();
    notice_timer_->setSingleShot(true);
    notice_timer_->setInterval(kNoticeMs);
    connect(notice_timer_, &QTimer::timeout, notice_, &QWidget::hide);
}

QString TextBoxWidget::paste_notice() const {
    return notice_->isVisible() ? notice_->text() : QString();
}

bool TextBoxWidget::canInsertFromMimeData(const QMimeData* source) const {
    return !isReadOnly() && offers_plain_text(source);
}

// Qt's own insertion reads the first of the offered formats without checking that there is
// one, and takes rich text as formatted; neither suits a box of plain characters.
void TextBoxWidget::insertFromMimeData(const QMimeData* source) {
    if (isReadOnly()) return;
    QElapsedTimer waited;
    waited.start();
    const QString text = offers_plain_text(source) ? source->text() : QString();
    if (text.isEmpty()) {
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (waited.elapsed() >= kNoAnswerMs)
            show_notice(QStringLiteral("Nothing pasted: the program holding the text did not answer."));
        else if (source == nullptr || source == clipboard->mimeData(QClipboard::Clipboard))
            show_notice(QStringLiteral("Nothing pasted: the clipboard holds no text."));
        // A middle click with nothing selected anywhere, or a drop of nothing, just does nothing.
        return;
    }
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    cursor.insertText(text);
    cursor.endEditBlock();
    setTextCursor(cursor);
    ensureCursorVisible();
}

QMimeData* TextBoxWidget::createMimeDataFromSelection() const {
    auto* data = new QMimeData;
    data->setText(exact_text(textCursor()));
    return data;
}

void TextBoxWidget::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    place_notice();
}

void TextBoxWidget::show_notice(const QString& text) {
    notice_->setText(text);
    place_notice();
    notice_->show();
    notice_->raise();
    notice_timer_->start();
}

// Along the bottom of the text area, over the text rather than beside it: the box is small.
void TextBoxWidget::place_notice() {
    const QRect area = viewport()->geometry();
    const int height = notice_->heightForWidth(area.width());
    notice_->setGeometry(area.left(), area.bottom() + 1 - height, area.width(), height);
}

}  // namespace tormel
