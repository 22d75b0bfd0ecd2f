/*
 * Turns a message's time and send state into small rows of text and icons, in three steps: build
 * the items, place them, then paint or hit-test the placed result. The time and the sent or seen
 * tick belong either inside the bubble or in the footer, and metaInside is the switch between the
 * two; pending and failed states go to the footer in both cases. Placing and painting share a
 * per-thread cache of shaped text, so a row that is repainted does not shape its text again.
 */
#include "zelto/widgets/message_footer.h"

#include "zelto/core/format.h"
#include "zelto/l10n/tr.h"
#include "zelto/l10n/texts.h"

#include <QFont>
#include <QHash>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <memory>
#include <utility>

namespace zelto {
namespace {

QColor footerGrey() { return QColor(0x94, 0xA3, 0xB8); }
QColor footerRed() { return QColor(0xEF, 0x44, 0x44); }
QColor seenBlue() { return QColor(0x0A, 0x58, 0xCA); }
QColor seenCyan() { return QColor(0x7D, 0xF9, 0xFF); }

QString metaTimeOf(const Message &m) { return formatTime(Json(m.createdAt.toStdString())); }

MetaItem metaTextItem(MetaPart part, QString text, QColor color, qreal px, qreal space) {
    MetaItem it;
    it.part = part;
    it.text = std::move(text);
    it.color = color;
    it.pixelSize = px;
    it.spaceBefore = space;
    return it;
}

// The text stays empty on purpose, since that is what isIcon() tests. For the same reason a text
// item must not be built from an empty string: it would be measured and painted as an icon.
MetaItem metaIconItem(MetaPart part, QColor color, qreal px, qreal space) {
    MetaItem it;
    it.part = part;
    it.color = color;
    it.pixelSize = px;
    it.spaceBefore = space;
    return it;
}

QFont metaFont(const MetaItem &it) {
    QFont f;
    // Rounds because QFont takes whole pixels, and keeps at least 1 because Qt rejects a pixel
    // size of 0 or less.
    f.setPixelSize(std::max(1, qRound(it.pixelSize)));
    f.setItalic(it.italic);
    if (it.medium) f.setWeight(QFont::Medium);
    return f;
}

// A meta text laid out once, as drawText lays out one line: every row shows
// its time, and shaping it anew on every paint cost more than drawing it.
std::shared_ptr<const QTextLayout> metaText(const QString &shown, const QFont &font) {
    // The key holds the text and the font but no colour, so the same time in grey and in white
    // shares one layout and the painter's pen colours it. Being thread_local, the cache needs no
    // lock.
    thread_local QHash<std::pair<QString, QString>, std::shared_ptr<QTextLayout>> cache;
    const std::pair<QString, QString> key(shown, font.key());
    auto it = cache.find(key);
    if (it == cache.end()) {
        // The whole cache is dropped on the first miss after it has passed 2048 entries. Rows
        // already placed keep their layouts alive through their own shared pointers.
        if (cache.size() > 2048) cache.clear();
        auto text = std::make_shared<QTextLayout>(shown, font);
        text->setCacheEnabled(true);
        text->beginLayout();
        QTextLine line = text->createLine();
        if (line.isValid()) line.setLineWidth(0x01000000);
        text->endLayout();
        it = cache.insert(key, std::move(text));
    }
    return *it;
}

void paintMetaIcon(QPainter &p, const PlacedMetaItem &pl) {
    const QRectF r = pl.rect;
    // Icons are drawn in a centred square with sides of s, and at() maps fractions of that square
    // to points. The stroke grows with the size but stays at least 1 wide: a 12 pixel tick gets 12
    // / 9, about 1.33.
    const qreal s = std::min(r.width(), r.height());
    const QRectF box(r.center().x() - s / 2, r.center().y() - s / 2, s, s);
    QPen pen(pl.item.color, std::max(1.0, s / 9.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const auto at = [&](qreal fx, qreal fy) { return QPointF(box.left() + fx * s, box.top() + fy * s); };
    switch (pl.item.part) {
    case MetaPart::Clock:
        p.drawEllipse(box.adjusted(s * 0.08, s * 0.08, -s * 0.08, -s * 0.08));
        p.drawLine(at(0.5, 0.5), at(0.5, 0.25));
        p.drawLine(at(0.5, 0.5), at(0.7, 0.6));
        break;
    case MetaPart::Tick: {
        QPainterPath path(at(0.15, 0.55));
        path.lineTo(at(0.4, 0.78));
        path.lineTo(at(0.85, 0.25));
        p.drawPath(path);
        break;
    }
    case MetaPart::DoubleTick: {
        QPainterPath a(at(0.02, 0.55));
        a.lineTo(at(0.25, 0.78));
        a.lineTo(at(0.66, 0.25));
        // The second tick starts low, at 0.42 across, so its short arm is only a stub and does not
        // run through the first tick's long arm.
        QPainterPath b(at(0.42, 0.72));
        b.lineTo(at(0.5, 0.78));
        b.lineTo(at(0.98, 0.25));
        p.drawPath(a);
        p.drawPath(b);
        break;
    }
    case MetaPart::Warning: {
        p.setPen(Qt::NoPen);
        p.setBrush(pl.item.color);
        p.drawEllipse(box);
        QPen mark(Qt::white, std::max(1.0, s / 7.0), Qt::SolidLine, Qt::RoundCap);
        p.setPen(mark);
        p.drawLine(at(0.5, 0.25), at(0.5, 0.56));
        // The round cap turns this single point into a dot as wide as the pen, about 1.57 for an
        // 11 pixel icon.
        p.drawPoint(at(0.5, 0.75));
        break;
    }
    default:
        break;
    }
}

} // namespace

bool metaInside(const Message &m) {
    if (m.mediaType == u"location") return false;
    // The same source test as hasMediaSource: an image without a source is shown as a text bubble,
    // which does have room for the time.
    if (m.isImage() && (!m.attachmentUrl.isEmpty() || !m.localAttachmentPath.isEmpty())) return false;
    return true;
}

bool hasOuterFooter(const Message &m) {
    if (!m.aiRuntimeLabel().isEmpty() || !m.aiRuntimeDuration().isEmpty()) return true;
    // A sent message's tick does not count here, because it is drawn inside the bubble unless
    // metaInside is false, and then the footer shows anyway.
    return m.isMine && (m.isPending() || m.isFailed());
}

QList<MetaItem> footerItems(const Message &m, const QString &uploadPhase) {
    QList<MetaItem> out;
    const bool inside = metaInside(m);
    // Left empty when the bubble itself carries the time, so that the time is not shown twice.
    const QString time = inside ? QString() : metaTimeOf(m);
    const bool timeShown = !time.isEmpty();
    if (timeShown) out.append(metaTextItem(MetaPart::Time, time, footerGrey(), 10, 0));

    const QString label = m.aiRuntimeLabel();
    if (!label.isEmpty()) {
        // The dot separates the label from the time, so it is left out, along with the gap, when
        // the label comes first. The tooltip keeps the full label, as the drawn text may be cut at
        // 200 pixels.
        MetaItem it = metaTextItem(MetaPart::RuntimeLabel, timeShown ? QStringLiteral("· ") + label : label, footerGrey(),
                               10, timeShown ? 4 : 0);
        it.medium = true;
        it.maxWidth = 200;
        it.tooltip = label;
        if (asBool(json_fields::at(m.aiRuntime, "degraded"))) it.tooltip += QStringLiteral(" · ") + w(QStringLiteral("runtime_degraded"));
        out.append(it);
    }
    const QString duration = m.aiRuntimeDuration();
    if (!duration.isEmpty()) {
        MetaItem it = metaTextItem(MetaPart::RuntimeDuration, QStringLiteral("· ") + duration, footerGrey(), 10, 4);
        it.medium = true;
        out.append(it);
    }

    // Send states concern my own messages; somebody else's footer ends with the runtime data.
    if (!m.isMine) return out;
    if (m.isPending()) {
        // The phase is looked at only while the message is pending. Any value other than
        // "compressing", including an empty one, shows the clock.
        if (uploadPhase == u"compressing") {
            MetaItem it = metaTextItem(MetaPart::Compressing, tr("Comprimindo…", "圧縮中…", "Compressing…"), footerGrey(), 10, 5);
            it.italic = true;
            out.append(it);
        } else {
            MetaItem it = metaIconItem(MetaPart::Clock, footerGrey(), 11, 5);
            it.tooltip = s(QStringLiteral("outbox_sending"));
            out.append(it);
        }
    } else if (m.isFailed()) {
        // Both the mark and the text carry the retries flag, which metaRetryHit uses to join them
        // into one click target.
        MetaItem warn = metaIconItem(MetaPart::Warning, footerRed(), 11, 5);
        warn.retries = true;
        MetaItem text = metaTextItem(MetaPart::FailedText, s(QStringLiteral("outbox_failed")), footerRed(), 10, 2);
        text.medium = true;
        text.retries = true;
        out.append(warn);
        out.append(text);
    } else if (!inside) {
        out.append(m.seenByOthers ? metaIconItem(MetaPart::DoubleTick, seenBlue(), 12, 5)
                                  : metaIconItem(MetaPart::Tick, footerGrey(), 12, 5));
    }
    return out;
}

QList<MetaItem> innerMetaItems(const Message &m) {
    QList<MetaItem> out;
    // White at 72 percent: 255 * 0.72 is 183.6, rounded to an alpha of 184. The plain tick below
    // uses the same colour as the time.
    const QColor timeColor = m.isMine ? QColor(255, 255, 255, qRound(255 * 0.72)) : footerGrey();
    MetaItem time = metaTextItem(MetaPart::Time, metaTimeOf(m), timeColor, 10, 0);
    time.lineHeight = 1.1;
    if (!time.text.isEmpty()) out.append(time);
    // Pending and failed messages get no tick here, as footerItems shows a clock, the compressing
    // text or the warning for them instead.
    if (m.isMine && !m.isPending() && !m.isFailed()) {
        const qreal space = out.isEmpty() ? 0 : 3;
        out.append(m.seenByOthers ? metaIconItem(MetaPart::DoubleTick, seenCyan(), 12, space)
                                  : metaIconItem(MetaPart::Tick, timeColor, 12, space));
    }
    return out;
}

QString sendErrorText(const Message &m) {
    if (!m.isMine || !m.isFailed()) return {};
    const QString &e = m.lastSendError;
    // Hides technical texts, for example one that starts with "HTTP 500". Both checks are case
    // sensitive.
    if (e.isEmpty() || e.startsWith(QLatin1String("HTTP")) || e.contains(QLatin1String("Exception"))) return {};
    return e;
}

QColor sendErrorColor() { return QColor(0xDC, 0x26, 0x26); }

QList<PlacedMetaItem> layoutMetaItems(const QList<MetaItem> &items, QPointF origin) {
    QList<PlacedMetaItem> out;
    out.reserve(items.size());
    qreal x = origin.x();
    qreal height = 0;
    for (const MetaItem &it : items) {
        PlacedMetaItem pl;
        pl.item = it;
        x += it.spaceBefore;
        // An icon is a square of its pixel size; a text replaces both measures below. The width is
        // taken from the elided string, so the next item follows what is really drawn.
        qreal wdt = it.pixelSize;
        qreal hgt = it.pixelSize;
        if (!it.isIcon()) {
            const QFontMetricsF fm(metaFont(it));
            pl.shown = it.maxWidth > 0 ? fm.elidedText(it.text, Qt::ElideRight, it.maxWidth) : it.text;
            pl.text = metaText(pl.shown, metaFont(it));
            wdt = fm.horizontalAdvance(pl.shown);
            hgt = it.lineHeight > 0 ? it.pixelSize * it.lineHeight : fm.height();
        }
        pl.rect = QRectF(x, origin.y(), wdt, hgt);
        x += wdt;
        height = std::max(height, hgt);
        out.append(pl);
    }
    // Centring needs a second pass because the tallest item is known only after the first. A 10
    // pixel time with line height 1.1 is 11 high; beside a 12 pixel tick it moves down by 0.5.
    for (PlacedMetaItem &pl : out) pl.rect.moveTop(origin.y() + (height - pl.rect.height()) / 2);
    return out;
}

QSizeF metaRowSize(const QList<PlacedMetaItem> &placed) {
    // An empty row returns a default QSizeF, whose sides are -1 rather than 0.
    if (placed.isEmpty()) return {};
    // Adds back the gap before the first item: a clock of 11 placed 5 from the origin makes a row
    // 16 wide.
    qreal left = placed.front().rect.left() - placed.front().item.spaceBefore;
    qreal right = left;
    qreal top = placed.front().rect.top();
    qreal bottom = top;
    for (const PlacedMetaItem &pl : placed) {
        right = std::max(right, pl.rect.right());
        top = std::min(top, pl.rect.top());
        bottom = std::max(bottom, pl.rect.bottom());
    }
    return {right - left, bottom - top};
}

void paintMetaItems(QPainter &p, const QList<PlacedMetaItem> &placed) {
    // paintMetaIcon and the loop below change pen and brush freely; this outer save gives the
    // caller its painter state back.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    for (const PlacedMetaItem &pl : placed) {
        if (pl.item.isIcon()) {
            paintMetaIcon(p, pl);
            continue;
        }
        // Without a stored layout the reference points into metaText's cache, which keeps the
        // object alive. It must not be used after another metaText call, as that may clear the
        // cache.
        const QTextLayout &text = pl.text ? *pl.text : *metaText(pl.shown, metaFont(pl.item));
        p.setPen(pl.item.color);
        // Placed as drawText places one left-aligned line, centred upright in its box.
        if (text.lineCount() > 0) {
            const QTextLine line = text.lineAt(0);
            const qreal height = line.ascent() + line.descent();  // unrounded, as drawText counts it
            const QRectF bounds(pl.rect.left(), pl.rect.top() + (pl.rect.height() - height) / 2, line.naturalTextWidth(), height);
            // and cut to its box where the line is taller, as drawText cuts it
            const bool cut = !pl.rect.contains(bounds);
            // Intersecting keeps any clip the caller has set, and the inner save and restore stop
            // this one from cutting the items that follow.
            if (cut) {
                p.save();
                p.setClipRect(pl.rect, Qt::IntersectClip);
            }
            line.draw(&p, bounds.topLeft());
            if (cut) p.restore();
        }
    }
    p.restore();
}

// Gaps between items belong to none of them, so a point there gives nullptr.
const PlacedMetaItem *metaItemAt(const QList<PlacedMetaItem> &placed, QPointF pos) {
    for (const PlacedMetaItem &pl : placed)
        if (pl.rect.contains(pos)) return &pl;
    return nullptr;
}

bool metaRetryHit(const QList<PlacedMetaItem> &placed, QPointF pos) {
    // The warning mark, the gap after it and the text form one target.
    QRectF target;
    // With the warning at 5 to 16 and the text starting at 18, a click at 17 still retries. If no
    // item carries the flag, the target stays null and nothing hits.
    for (const PlacedMetaItem &pl : placed)
        if (pl.item.retries) target = target.isNull() ? pl.rect : target.united(pl.rect);
    return !target.isNull() && target.contains(pos);
}

} // namespace zelto
