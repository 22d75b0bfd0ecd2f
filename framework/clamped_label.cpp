/*
 * Shows plain text in a limited number of lines and ends the last one in an ellipsis when text is
 * left over. shownLines breaks the text for a given width; heightForWidth and paintEvent both use
 * it, so the height asked for matches the lines drawn. Nothing is cached.
 */
#include "framework/clamped_label.h"

#include <QPainter>
#include <QTextLayout>

#include <algorithm>

namespace framework {

ClampedLabel::ClampedLabel(const QString &text, int maxLines, QWidget *parent)
    : QLabel(text, parent), maxLines_(std::max(1, maxLines)) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QStringList ClampedLabel::shownLines(int width) const {
    // The width is that of the whole widget, and a negative one means the current width. Frame and
    // margins are taken off: if the label is 200 wide with 180 for contents, asking for 300 leaves
    // 280.
    const int room = (width < 0 ? this->width() : width) - (this->width() - contentsRect().width());
    QStringList out;
    const QString text = this->text();
    if (text.isEmpty() || room <= 0) return out;
    QString laid = text;
    // QTextLayout breaks a line at a line separator but not at a newline. The swap is one
    // character for one, so positions stay the same.
    laid.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(laid, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    const QFontMetrics metrics(font());
    layout.beginLayout();
    while (out.size() < maxLines_) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(room);
        const int end = line.textStart() + line.textLength();
        if (out.size() == maxLines_ - 1 && end < laid.size()) {
            // The rest of this line's paragraph, cut to the line; when further
            // paragraphs follow, it ends in an ellipsis all the same.
            const QString rest = laid.mid(line.textStart());
            // Without a separator breakAt is -1, and left(-1) gives the whole string.
            const qsizetype breakAt = rest.indexOf(QChar::LineSeparator);
            const QString paragraph = rest.left(breakAt).simplified();
            QString shown = metrics.elidedText(paragraph, Qt::ElideRight, room);
            // With one line allowed, "One\nTwo" fits as "One" and would hide that more follows, so
            // it becomes "One…". Blank paragraphs after it do not count.
            if (breakAt >= 0 && !rest.mid(breakAt).trimmed().isEmpty() && !shown.endsWith(QChar(0x2026)))
                shown = metrics.elidedText(paragraph + QChar(0x2026), Qt::ElideRight, room);
            out << shown;
            break;
        }
        // Trailing spaces and the separator would shift a line that is centred or right-aligned.
        QString piece = laid.mid(line.textStart(), line.textLength());
        while (!piece.isEmpty() && (piece.back().isSpace() || piece.back() == QChar::LineSeparator)) piece.chop(1);
        out << piece;
    }
    layout.endLayout();
    return out;
}

int ClampedLabel::heightForWidth(int width) const {
    const QFontMetrics metrics(font());
    // Empty text still takes the height of one line.
    const int lines = std::max<int>(1, int(shownLines(width).size()));
    return (lines - 1) * metrics.lineSpacing() + metrics.height() + (height() - contentsRect().height());
}

QSize ClampedLabel::sizeHint() const {
    const int width = QLabel::sizeHint().width();
    return {width, heightForWidth(width)};
}

QSize ClampedLabel::minimumSizeHint() const {
    const QFontMetrics metrics(font());
    return {0, metrics.height() + (height() - contentsRect().height())};
}

void ClampedLabel::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    p.setFont(font());
    const QFontMetrics metrics(font());
    const QRect box = contentsRect();
    const int flags = int(alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignTop | Qt::TextSingleLine;
    int y = box.top();
    for (const QString &line : shownLines()) {
        p.drawText(QRect(box.left(), y, box.width(), metrics.height()), flags, line);
        y += metrics.lineSpacing();
    }
}

} // namespace framework
