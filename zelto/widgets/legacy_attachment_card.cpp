/*
 * Measures and draws the card for an attachment that exists only as a legacy map on its message.
 * The layout step does the measuring and returns rectangles in the coordinates of the chat row;
 * the paint step draws from that value alone and never looks at the message.
 */
#include "zelto/widgets/legacy_attachment_card.h"

#include "zelto/core/album_text.h"
#include "zelto/core/format.h"
#include "zelto/core/models/json_read.h"
#include "zelto/widgets/album_paint.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>

namespace zelto {

QString LegacyAttachmentCard::kindOf(const Message &m) { return asStr(json_fields::at(asMap(m.legacyAttachment), "kind")); }

QString LegacyAttachmentCard::nameOf(const Message &m) {
    const Json &map = asMap(m.legacyAttachment);
    const QString name = asStr(json_fields::at(map, "name"));
    return name.isEmpty() ? asStr(json_fields::at(map, "label")) : name;
}

LegacyCardLayout LegacyAttachmentCard::layout(const Message &m, qreal width, qreal left, qreal scale) {
    LegacyCardLayout l;
    l.mine = m.isMine;
    l.key = QStringLiteral("legacy-") + QString::number(m.id);
    const QString kind = kindOf(m);
    l.iconName = kind == u"image" ? QStringLiteral("broken_image") : kind == u"audio" ? QStringLiteral("audiotrack") : QStringLiteral("insert_drive_file");
    l.kindText = AlbumText::kind(kind);
    l.nameText = nameOf(m);
    l.timeText = formatTime(Json(m.createdAt.toStdString()));
    // At most kWidth and at least 120, even if the row is narrower. `left` is taken off for own
    // messages too: a row of 200 with `left` 48 gives 152.
    const qreal w = std::min(kWidth, std::max<qreal>(120, width - left));
    const qreal pad = 12;
    const QFontMetricsF timeFm(albumFont(10, scale));
    const qreal timeW = timeFm.horizontalAdvance(l.timeText);
    l.icon = QRectF(pad, pad, 40, 40);
    const qreal colLeft = l.icon.right() + 10;
    // The name gets what the time leaves over: with a card of 260 and a time 30 wide, the column
    // runs from 62 to 212.
    const qreal colRight = w - pad - timeW - 6;
    l.name = QRectF(colLeft, pad + 2, std::max<qreal>(10, colRight - colLeft), 19 * scale);
    l.kind = QRectF(colLeft, l.name.bottom() + 1, l.name.width(), 15 * scale);
    l.time = QRectF(w - pad - timeW, pad + 2, timeW, 19 * scale);
    // The notice starts below whichever reaches lower. At scale 1 that is the icon (52 against
    // 49), at scale 1.5 the kind line (66).
    qreal y = std::max(l.icon.bottom(), l.kind.bottom()) + 8;

    const QString tag = AlbumText::legacyTag();
    const QString text = tag + QStringLiteral(" · ") + AlbumText::legacyHint();
    l.noticeText = albumText(text, albumFont(11, scale));
    QTextLayout::FormatRange bold;
    bold.start = 0;
    bold.length = static_cast<int>(tag.size());
    bold.format.setFontWeight(QFont::DemiBold);
    // Set before the lines are broken, because bold letters are wider and change where the text
    // wraps. The range covers only the tag, which therefore has to come first in the text.
    l.noticeText->setFormats({bold});
    const qreal noticeLeft = pad + 8 + 13 + 6;
    const qreal textW = w - pad - 8 - noticeLeft;
    // The height depends on the wrapping, so the notice box and the card can be sized only after
    // this call.
    const qreal h = albumLayoutText(*l.noticeText, textW, 11 * scale, 1.35);
    l.notice = QRectF(pad, y, w - 2 * pad, h + 16);
    l.noticeIcon = QRectF(pad + 8, y + 8, 13, 13);
    l.noticePos = QPointF(noticeLeft, y + 8);
    y = l.notice.bottom() + pad;

    const qreal x = m.isMine ? width - w : left;
    l.card = QRectF(0, 1, w, y);
    const QPointF off(x, 1);
    // Everything so far was placed relative to the card's own corner; this moves it into the row.
    // The card is left out because its top is already 1 and only its left edge has to follow.
    for (QRectF *r : {&l.icon, &l.name, &l.kind, &l.time, &l.notice, &l.noticeIcon}) r->translate(off);
    l.noticePos += off;
    l.card.moveLeft(x);
    return l;
}

void LegacyAttachmentCard::paint(QPainter &p, const LegacyCardLayout &l) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    albumShadow(p, l.card, 16);
    p.setPen(QPen(l.mine ? QColor(0xBFDBFE) : QColor(0xE2E8F0), 1));
    p.setBrush(l.mine ? QColor(0xEFF6FF) : QColor(Qt::white));
    // The half-pixel inset puts the 1-pixel border on whole pixels, inside the card's rectangle.
    p.drawRoundedRect(l.card.adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xF1F5F9));
    p.drawRoundedRect(l.icon, 10, 10);
    albumIcon(p, l.icon, l.iconName, QColor(0x94A3B8), 20);
    const QFont nameFont = albumFont(13.5, 1, QFont::DemiBold);
    p.setFont(nameFont);
    p.setPen(QColor(0x1E293B));
    p.drawText(l.name, Qt::AlignLeft | Qt::AlignVCenter, QFontMetricsF(nameFont).elidedText(l.nameText, Qt::ElideRight, l.name.width()));
    p.setFont(albumFont(11));
    p.setPen(QColor(0x64748B));
    p.drawText(l.kind, Qt::AlignLeft | Qt::AlignVCenter, l.kindText);
    p.setFont(albumFont(10));
    p.setPen(QColor(0x94A3B8));
    p.drawText(l.time, Qt::AlignRight | Qt::AlignVCenter, l.timeText);
    p.setPen(QPen(QColor(0xFEF3C7), 1));
    p.setBrush(QColor(0xFFFBEB));
    p.drawRoundedRect(l.notice.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    albumIcon(p, l.noticeIcon, QStringLiteral("history"), QColor(0xB45309), 13);
    p.setPen(QColor(0xB45309));
    if (l.noticeText) l.noticeText->draw(&p, l.noticePos);
    p.restore();
}

} // namespace zelto
