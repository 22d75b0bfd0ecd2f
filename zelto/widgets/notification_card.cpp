/*
 * Turns a notification message into texts, three colours and a set of rectangles, and draws them
 * inside the chat list. layout() takes the texts from notificationTexts() and the colours from
 * notificationTone(), then measures the wrapped text from top to bottom. Positions are first
 * worked out from the card's own corner and moved to their place in the row at the end. paint()
 * works from the finished struct and measures nothing itself, so a new element needs its place
 * reserved in layout() first.
 */
#include "zelto/widgets/notification_card.h"

#include "zelto/core/config.h"
#include "zelto/core/format.h"
#include "zelto/core/models/json_read.h"
#include "zelto/core/models/message_parts.h"
#include "zelto/l10n/tr.h"
#include "zelto/widgets/album_paint.h"
#include "zelto/widgets/message_bubble.h"
#include "zelto/widgets/message_bubble_kind.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTextLayout>

#include <algorithm>

namespace zelto {

namespace {

// The link pattern runs up to the next white space and so takes closing punctuation with it: a
// link ending in "page)." is cut back to "page". A slash at the end stays.
QString trimLinkTail(QString url) {
    static const QRegularExpression tail(QStringLiteral("[).,;]+$"));
    return url.remove(tail);
}

const QRegularExpression &linkPattern() {
    static const QRegularExpression re(QStringLiteral("(https?://\\S+)"));
    return re;
}

} // namespace

// A map with a title or a body wins as a whole; otherwise the message body is split into lines,
// and the first becomes the title, the rest the body.
NotificationTexts notificationTexts(const Message &m) {
    const Json &map = asMap(m.notification);
    NotificationTexts t;
    t.title = asStr(json_fields::at(map, "title"));
    t.body = asStr(json_fields::at(map, "body"));
    t.url = asStr(json_fields::at(map, "url"));
    t.tone = asStr(json_fields::at(map, "tone"), QStringLiteral("slate"));
    // An empty tone in the map ends up as slate as well, so the tone returned is never empty.
    if (t.tone.isEmpty()) t.tone = QStringLiteral("slate");

    if (!t.title.isEmpty() || !t.body.isEmpty()) {
        if (t.url.isEmpty()) {
            // The address in the body, as written.
            const auto match = linkPattern().match(m.body);
            if (match.hasMatch()) t.url = match.captured(1);
        }
        return t;
    }

    static const QRegularExpression lineBreak(QStringLiteral("\\r?\\n"));
    static const QRegularExpression onlyLink(QStringLiteral("^https?://\\S+$"));
    QStringList lines;
    for (const QString &raw : m.body.trimmed().split(lineBreak)) {
        const QString line = raw.trimmed();
        if (!line.isEmpty()) lines << line;
    }
    // Searched from the last line upwards, so the link nearest the end wins. The lines "Build
    // failed", "step 3" and a bare link give that title, the body "step 3" and the link as url.
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        const auto match = linkPattern().match(lines[i]);
        if (!match.hasMatch()) continue;
        t.url = trimLinkTail(match.captured(1));
        // A line that is nothing but the link would only repeat it as text; a link inside a
        // sentence keeps its line. Removing during the loop works because the loop ends right
        // after.
        if (onlyLink.match(lines[i]).hasMatch()) lines.removeAt(i);
        break;
    }
    // When the message was only a link no line is left, and title and body stay empty.
    if (!lines.isEmpty()) t.title = lines.takeFirst();
    t.body = lines.join(u'\n');
    return t;
}

// The colours follow the struct's order: background, border, accent. The comparison is exact, so
// "Red" falls through to slate.
NotificationTone notificationTone(const QString &tone) {
    if (tone == u"red") return {QColor(0xFEF2F2), QColor(0xFECACA), QColor(0xEF4444)};
    if (tone == u"yellow") return {QColor(0xFFFBEB), QColor(0xFDE68A), QColor(0xF59E0B)};
    if (tone == u"green") return {QColor(0xECFDF5), QColor(0xA7F3D0), QColor(0x10B981)};
    if (tone == u"blue" || tone == u"brand") return {QColor(0xEFF6FF), QColor(0xBFDBFE), QColor(0x0D6EFD)};
    return {QColor(0xF8FAFC), QColor(0xE2E8F0), QColor(0x64748B)};
}

PhotoTarget notificationPhotoTarget(const std::optional<NotificationPhotoAccess> &access, const QString &fallbackUrl,
                                    const QString &name) {
    // Looks only at the end of the name and ignores case: "scan.PNG" is kept, "scan.png.pdf" gets
    // the default name.
    static const QRegularExpression imageExt(QStringLiteral("\\.(?:jpe?g|png|webp|gif|bmp)$"), QRegularExpression::CaseInsensitiveOption);
    if (!access) return {fallbackUrl, name};
    return {access->thumbnailUrl, imageExt.match(name).hasMatch() ? name : QStringLiteral("notification-image.jpg")};
}

NotificationCardLayout NotificationCard::layout(const Message &m, qreal width, qint64 meId, qreal scale) {
    NotificationCardLayout l;
    l.texts = notificationTexts(m);
    l.tone = notificationTone(l.texts.tone);
    // At least 260 wide, but never wider than the list: on a list of 200 the card is 200.
    const qreal cardW = std::min<qreal>(width, std::max<qreal>(260, bubbleMaxWidth(width)));
    const qreal pad = 12;
    // The text column starts right of the bell: 12 + 32 + 12 = 56. A card of 260 leaves 260 - 56 -
    // 12 = 192 for it.
    const qreal colLeft = pad + 32 + 12;
    const qreal colW = std::max<qreal>(40, cardW - colLeft - pad);
    qreal y = pad;
    if (!l.texts.title.isEmpty()) {
        l.title = albumText(l.texts.title, albumFont(13, scale, QFont::DemiBold));
        y += albumLayoutText(*l.title, colW, 13 * scale, 1.3);
        l.titlePos = QPointF(colLeft, pad);
    }
    if (!l.texts.body.isEmpty()) {
        if (l.title) y += 2;
        l.bodyPos = QPointF(colLeft, y);
        l.body = albumText(l.texts.body, albumFont(12.5, scale));
        y += albumLayoutText(*l.body, colW, 12.5 * scale, 1.35);
    }
    if (!m.deleted && m.isImage() && !m.attachmentUrl.isEmpty()) {
        const auto access = notificationPhotoAccess(m, meId);
        const QString abs = AppConfig::absChat(m.attachmentUrl);
        l.photoUrl = access ? access->thumbnailUrl : abs;
        l.photoAuth = access.has_value();
        const QString name = m.attachmentName.isEmpty() ? tr("imagem", "画像", "image") : m.attachmentName;
        l.photoOpen = notificationPhotoTarget(access, l.photoUrl, name);
        const qreal w = std::min(kPhotoMaxWidth, colW);
        // The height without known dimensions. With them the aspect ratio decides, within 80 to
        // 260: at a width of 192, a 400 by 300 picture gets 144, and a 1000 by 200 one gets 80
        // instead of 38.
        qreal h = 160;
        if (const auto media = AttachmentMedia::fromJson(m.attachmentMediaRaw); media && media->width > 0 && media->height > 0)
            h = w * media->height / media->width;
        h = std::clamp<qreal>(h, 80, 260);
        y += 8;
        l.photo = QRectF(colLeft, y, w, h);
        y += h;
    }
    y += 8;
    const qreal lineH = 14 * scale;
    l.timeText = formatTime(Json(m.createdAt.toStdString()));
    // Left empty without a link, which is how paint() knows to draw no "Open" line. It shares its
    // row with the time, which is aligned to the right.
    l.openLine = l.texts.url.isEmpty() ? QRectF() : QRectF(colLeft, y, 80 * scale, lineH);
    l.time = QRectF(colLeft, y, colW, lineH);
    y += lineH + pad;
    const qreal left = m.isMine ? width - cardW : 0;
    // The minimum of 56 keeps room for the bell: without texts or photo, at scale 1, y is only 12
    // + 8 + 14 + 12 = 46.
    l.card = QRectF(0, 4, cardW, std::max<qreal>(y, pad + 32 + pad));
    l.bell = QRectF(pad, pad, 32, 32);
    // The card already has its top at 4, so it is only moved sideways below, while its contents
    // need both shifts. An own message is set to the right: a card of 300 on a list of 500 starts
    // at 200.
    const QPointF off(left, 4);
    l.bell.translate(off);
    l.titlePos += off;
    l.bodyPos += off;
    if (!l.photo.isEmpty()) l.photo.translate(off);
    if (!l.openLine.isEmpty()) l.openLine.translate(off);
    l.time.translate(off);
    l.card.moveLeft(left);
    return l;
}

void NotificationCard::paint(QPainter &p, const NotificationCardLayout &l, BubbleImages *images) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(l.tone.border, 1));
    p.setBrush(l.tone.background);
    // The half-pixel inset keeps the whole 1-pixel border inside the card's rectangle.
    p.drawRoundedRect(l.card.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    // The bell on a white rounded square.
    albumShadow(p, l.bell, 8);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(l.bell, 8, 8);
    albumPaintBell(p, QRectF(l.bell.center() - QPointF(8, 8), QSizeF(16, 16)), l.tone.accent);
    if (l.title) {
        p.setPen(QColor(0x0F172A));
        l.title->draw(&p, l.titlePos);
    }
    if (l.body) {
        p.setPen(QColor(0x475569));
        l.body->draw(&p, l.bodyPos);
    }
    if (!l.photo.isEmpty()) albumPaintPicture(p, l.photo, images, l.photoUrl, {}, l.photoAuth, 8, ImageFit::Contain);
    const QFont small = albumFont(11, 1, QFont::DemiBold);
    if (!l.openLine.isEmpty()) {
        const QColor blue(0x0D6EFD);
        // The glyph is 11 wide and the text begins at 15, which leaves a gap of 4.
        albumPaintExternal(p, QRectF(l.openLine.left(), l.openLine.center().y() - 5.5, 11, 11), blue);
        p.setPen(blue);
        p.setFont(small);
        p.drawText(l.openLine.adjusted(15, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, tr("Abrir", "開く", "Open"));
    }
    p.setPen(QColor(0x94A3B8));
    p.setFont(albumFont(10, 1));
    p.drawText(l.time, Qt::AlignRight | Qt::AlignVCenter, l.timeText);
    p.restore();
}

} // namespace zelto
