/*
 * Finds the latest pinned message in a list handed over oldest first, keeps a copy and shows it as
 * one elided line. setMessages updates the copy, the label and the visibility together; painting
 * and click handling read that state without changing it. A click hands out the stored message,
 * not the shown text.
 */
#include "zelto/screens/chat_room/pinned_banner.h"

#include "zelto/l10n/texts.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/icon_font.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace zelto {
namespace {
constexpr char32_t kBannerPinGlyph = 0xe259;
}

// Walks from the back, so the list must be sorted oldest first: with pins at indexes 1 and 4, the
// one at 4 is returned.
std::optional<Message> newestPinned(const QList<Message> &oldestFirst) {
    for (auto it = oldestFirst.crbegin(); it != oldestFirst.crend(); ++it)
        if (it->isPinned) return *it;
    return std::nullopt;
}

QString pinnedLine(const Message &m) {
    QString body = m.body;
    // The pair goes before the single characters; otherwise "a\r\nb" would get two spaces instead
    // of one.
    body.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    body.replace(u'\n', u' ');
    body.replace(u'\r', u' ');
    return m.senderName + QStringLiteral(": ") + (m.body.isEmpty() ? m.attachmentName : body);
}

PinnedBanner::PinnedBanner(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pinned-banner"));
    setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 8, 14, 8);
    row->setSpacing(8);
    auto *pin = new QLabel(lucideGlyph(kBannerPinGlyph), this);
    pin->setFont(lucideFont(14));
    pin->setStyleSheet(QStringLiteral("color: #0D6EFD;"));
    row->addWidget(pin);
    auto *col = new QVBoxLayout;
    col->setSpacing(1);
    auto *label = new QLabel(s(QStringLiteral("chat_pinned_in_panel")), this);
    label->setObjectName(QStringLiteral("pinned-banner-label"));
    label->setFont(kitFont(10, QFont::DemiBold));
    label->setStyleSheet(QStringLiteral("color: #0D6EFD;"));
    col->addWidget(label);
    text_ = new ElidedLabel(QString(), this);
    text_->setObjectName(QStringLiteral("pinned-banner-text"));
    text_->setFont(kitFont(12));
    text_->setStyleSheet(QStringLiteral("color: #1E293B;"));
    col->addWidget(text_);
    row->addLayout(col, 1);
    hide();
}

void PinnedBanner::setMessages(const QList<Message> &oldestFirst) {
    pinned_ = newestPinned(oldestFirst);
    if (pinned_) text_->setText(pinnedLine(*pinned_));
    setVisible(pinned_.has_value());
}

// The label keeps its last line after the pin is gone, so pinned_ decides whether that text still
// counts.
QString PinnedBanner::text() const { return pinned_ ? text_->text() : QString(); }

void PinnedBanner::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.fillRect(QRect(0, height() - 1, width(), 1), palette::kBorder);
}

void PinnedBanner::mouseReleaseEvent(QMouseEvent *event) {
    // The release must land inside the strip, so dragging out before letting go cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && pinned_)
        emit clicked(*pinned_);
}

} // namespace zelto
