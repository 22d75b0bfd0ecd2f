/*
 * Paints one row of a mail list onto the caller's painter, from plain data and with nothing kept
 * between calls. A first step settles the names, texts and background; painting then places them
 * in the given rectangle. The first text line is filled from both ends: date and marks go in from
 * the right, and the names share what is left of them. Row height and painting measure with the
 * same fonts and constants, so a change to one has to be matched in the other.
 */
#include "ormail_kit/src/widgets/mail_row_tile.h"

#include "ormail_kit/src/core/format.h"
#include "ormail_kit/src/core/icons.h"
#include "ormail_kit/src/core/theme.h"
#include "ormail_kit/src/core/util.h"
#include "ormail_kit/src/widgets/common.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace ormail_kit {

namespace {

// Draws `text` from `x` on the baseline row `line`, at most `room` wide
// (elided); gives the width used.
int drawRun(QPainter &p, int x, const QRect &line, const QString &text, const QFont &font, const QColor &colour,
            int room) {
    // A room of zero or less is normal here, when badge, date and marks have used up a narrow row.
    // Returning 0 lets callers add the result to their cursor without a check.
    if (room <= 0 || text.isEmpty()) return 0;
    const QFontMetrics fm(font);
    const QString shown = fm.elidedText(text, Qt::ElideRight, room);
    const int w = std::min(room, fm.horizontalAdvance(shown));
    p.setFont(font);
    p.setPen(colour);
    // The rectangle is one pixel wider than the measured text as slack for the last glyph; the
    // returned width leaves that pixel out.
    p.drawText(QRect(x, line.y(), w + 1, line.height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
    return w;
}

// The factor multiplies the alpha the colour already has: 0.5 faded by 0.8 gives 0.4.
QColor faded(QColor c, double alpha) {
    c.setAlphaF(c.alphaF() * alpha);
    return c;
}

} // namespace

MailRowTile::Parts MailRowTile::parts(const QTokens &t) const {
    Parts out;
    out.sentSide = Folders::isSentSide(folder);
    QString who = row.who(out.sentSide);
    if (who.isEmpty()) who = row.fromAddr;
    // The split runs after the fallback to the address, so person and relay come from whichever
    // text is really shown.
    const ViaSplit split = splitVia(who);
    out.person = split.person;
    out.relay = split.relay;
    if (out.sentSide) {
        out.avatarName = row.toName.isEmpty() ? row.toAddr : row.toName;
        out.avatarAddress = row.toAddr;
        // The name shown stands for one recipient, so three recipients give " +2".
        if (row.toCount > 1) out.moreRecipients = row.toCount - 1;
    } else {
        // Only the person part is used, so a relay's name does not reach the avatar.
        out.avatarName = splitVia(row.initialsSource()).person;
        out.avatarAddress = row.fromAddr;
    }
    out.subject = row.subject.isEmpty() ? QStringLiteral("—") : row.subject;
    out.snippet = row.snippet;
    // Selection wins over the open row for the background. The left edge depends on active alone,
    // so a row that is both keeps its edge.
    out.background = selected ? t.accentWeak : active ? t.soft : t.surface;
    out.leftEdge = active;
    return out;
}

// Both lines are measured in bold, so the height does not change when a message is read. With line
// heights of 17 and 16 the text needs 34, less than the 36 of the avatar, and the row is 16 + 36 +
// 1 = 53; the last pixel is the separator.
int MailRowTile::height(const QFont &base) {
    const int first = QFontMetrics(kitFont(base, 14, 700)).height();
    const int second = QFontMetrics(kitFont(base, 13.5, 700)).height();
    return kPadY * 2 + std::max(kLeading, first + 1 + second) + 1;
}

QRect MailRowTile::leadingBox(const QRect &rect) {
    // The separator pixel is left out of the centring: in a row of 53 the box starts (53 - 1 - 36)
    // / 2 = 8 below the top.
    const int top = rect.y() + (rect.height() - 1 - kLeading) / 2;
    return QRect(rect.x() + kPadX + kUnreadSlot, top, kLeading, kLeading);
}

void MailRowTile::paint(QPainter &p, const QRect &rect, const QTokens &t, const L &l, const QFont &base,
                        const QImage &photo, qreal dpr) const {
    const Parts part = parts(t);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect, part.background);
    p.fillRect(QRect(rect.x(), rect.bottom(), rect.width(), 1), t.line);
    if (part.leftEdge) p.fillRect(QRect(rect.x(), rect.y(), 3, rect.height() - 1), t.accent);

    const QRect box = leadingBox(rect);
    // The unread dot, centred in its slot.
    if (row.unread) {
        p.setPen(Qt::NoPen);
        p.setBrush(t.accent);
        // The 7 pixel dot has 1.5 on each side in the 10 pixel slot.
        p.drawEllipse(QRectF(rect.x() + kPadX + 1.5, box.center().y() - 3.0, 7, 7));
    }
    // Avatar, or the selection circle.
    if (!selecting && !selected) {
        const std::optional<QColor> bg = row.sent ? std::optional<QColor>(QColor::fromRgba(kSentDisc)) : std::nullopt;
        const std::optional<QColor> fg = row.sent ? std::optional<QColor>(QColor::fromRgba(kSentInk)) : std::nullopt;
        paintAvatar(p, QRectF(box), part.avatarName, avatarLook(part.avatarName, part.avatarAddress), t,
                    kitFont(base, kLeading * 0.39, 600), bg, fg, photo, dpr);
    } else {
        // A 2 pixel pen paints one pixel to each side of its path, so the inset keeps the ring
        // inside the box.
        const QRectF circle = QRectF(box).adjusted(1, 1, -1, -1);
        p.setBrush(selected ? QBrush(t.accent) : Qt::NoBrush);
        p.setPen(QPen(selected ? t.accent : t.lineStrong, 2));
        p.drawEllipse(circle);
        if (selected) {
            const QImage tick = iconImage(QStringLiteral("check"), 18, Qt::white, dpr);
            p.drawImage(QPointF(box.center().x() - 8.5, box.center().y() - 8.5), tick);
        }
    }

    // The text block.
    const int left = box.right() + 1 + kGap;
    const int right = rect.right() - kPadX;
    const QFont personFont = kitFont(base, 14, row.unread ? 700 : 400);
    const QFont subjectFont = kitFont(base, 13.5, row.unread ? 700 : 400);
    // The first line's height is taken from the bold font even for a read row, as height() does.
    const int h1 = QFontMetrics(kitFont(base, 14, 700)).height();
    const int h2 = QFontMetrics(subjectFont).height();
    const int blockTop = rect.y() + (rect.height() - 1 - (h1 + 1 + h2)) / 2;
    const QRect line1(left, blockTop, right - left, h1);
    const QRect line2(left, blockTop + h1 + 1, right - left, h2);

    // Right part of the first line: flag, paperclip, date.
    const QFont dateFont = kitFont(base, 12, 400);
    const QString date = shortDate(l, row.date);
    // From here on x is the left end of what is already placed on the right; each mark moves it
    // further left.
    int x = right - QFontMetrics(dateFont).horizontalAdvance(date);
    drawRun(p, x, line1, date, dateFont, t.muted, right - x + 1);
    const auto mark = [&](const char *icon, const QColor &colour) {
        x -= 5 + 14;
        p.drawImage(QPointF(x, line1.center().y() - 6.5), iconImage(QString::fromLatin1(icon), 14, colour, dpr));
    };
    // The paperclip comes first and so sits next to the date. Without one, the flag takes that
    // place.
    if (row.hasAttachments) mark("paperclip", t.muted);
    if (row.flagged) mark("sparkles", QColor::fromRgba(kFlagColor));
    const int leftEnd = x - 6;

    // Left part: "To:", person, relay, "+n", thread count.
    const QFont smallFont = kitFont(base, 12, 400);
    const QString countText = count > 1 ? QString::number(count) : QString();
    const QFont countFont = kitFont(base, 11, 700);
    const int countWidth = count > 1 ? 4 + countBadgeSize(countFont, countText).width() : 0;
    const QString more = part.moreRecipients > 0 ? QStringLiteral(" +%1").arg(part.moreRecipients) : QString();
    const QFont moreFont = kitFont(base, 12.5, 400);
    const int moreWidth = more.isEmpty() ? 0 : QFontMetrics(moreFont).horizontalAdvance(more);
    int cursor = left;
    // Badge and "+n" are set aside before the names are drawn, so a long name is shortened and
    // they are not.
    int room = leftEnd - cursor - countWidth - moreWidth;
    if (part.sentSide) {
        const QString prefix = l.t("list_to_prefix") + QLatin1Char(' ');
        cursor += drawRun(p, cursor, line1, prefix, kitFont(base, 14, 400), faded(t.muted, 0.8), room);
        room = leftEnd - cursor - countWidth - moreWidth;
    }
    const QString relayText =
        part.relay ? QStringLiteral(" · ") + l.t("kit_via", {{QStringLiteral("who"), *part.relay}}) : QString();
    const int relayNeed = relayText.isEmpty() ? 0 : QFontMetrics(smallFont).horizontalAdvance(relayText);
    // The person keeps at least half of the room when a relay follows.
    const int personNeed = QFontMetrics(personFont).horizontalAdvance(part.person);
    // With room 200, a person of 150 and a relay of 80, the person gets 120 and the relay its full
    // 80. A relay of 140 would leave 60, so the half applies and both get 100. A short person
    // takes only its own width.
    const int personRoom = relayText.isEmpty() ? room : std::min(personNeed, std::max(room / 2, room - relayNeed));
    cursor += drawRun(p, cursor, line1, part.person, personFont, row.unread ? t.ink : t.muted, personRoom);
    if (!relayText.isEmpty())
        cursor += drawRun(p, cursor, line1, relayText, smallFont, t.muted, leftEnd - cursor - countWidth - moreWidth);
    // The width of "+n" is no longer subtracted, since it is being drawn now; only the badge still
    // needs its reserve.
    if (!more.isEmpty()) cursor += drawRun(p, cursor, line1, more, moreFont, t.muted, leftEnd - cursor - countWidth);
    // The badge cannot be shortened, so it is left out when it does not fit.
    if (count > 1 && cursor + countWidth <= leftEnd + 1) {
        const QSize badge = countBadgeSize(countFont, countText);
        paintCountBadge(p, QRectF(cursor + 4, line1.center().y() - badge.height() / 2.0, badge.width(), badge.height()),
                        countText, false, t, countFont);
    }

    // Second line: subject, then " — " and the snippet.
    const int used = drawRun(p, left, line2, part.subject, subjectFont, t.ink, line2.width());
    // A subject that fills the line leaves no room, and drawRun() then draws nothing.
    if (!part.snippet.isEmpty())
        drawRun(p, left + used, line2, QStringLiteral(" — ") + part.snippet, kitFont(base, 13.5, 400), t.muted,
                line2.width() - used);
    p.restore();
}

} // namespace ormail_kit
