#pragma once
// When a message was sent and how far it got: the footer line under a bubble,
// the time and tick laid over a text bubble's lower right corner, and the
// send error line under a failed message of mine. The item lists are pure
// functions of the message (and, for a pending message, its upload phase);
// layoutMetaItems places them and paintMetaItems draws them.

#include "zelto/core/models/message.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <memory>

class QPainter;
class QTextLayout;

namespace zelto {

enum class MetaPart {
    Time,
    RuntimeLabel,
    RuntimeDuration,
    Compressing,  // the pending state while the file is being compressed
    Clock,        // pending
    Warning,      // failed
    FailedText,
    Tick,         // delivered
    DoubleTick,   // seen by others
};

struct MetaItem {
    MetaPart part = MetaPart::Time;
    QString text;      // empty for the icons
    QString tooltip;   // shown on hover only
    QColor color;
    qreal pixelSize = 10;
    qreal spaceBefore = 0;
    bool italic = false;
    bool medium = false;
    bool retries = false;   // a click on it retries the outbox
    qreal maxWidth = 0;     // 0: no limit; beyond it the text is cut with an ellipsis
    qreal lineHeight = 0;   // 0: the font's own

    bool isIcon() const { return text.isEmpty(); }
    bool operator==(const MetaItem &) const = default;
};

// False for a location and for an image with an address or a local file:
// their cards have no room for the time, which goes into the footer.
bool metaInside(const Message &m);
// AI runtime data, or my own pending or failed message.
bool hasOuterFooter(const Message &m);
// Whether the bubble row shows the footer under the body.
inline bool showsFooter(const Message &m) { return !metaInside(m) || hasOuterFooter(m); }

// The footer line; `uploadPhase` is the engine's phase for the message's client id.
QList<MetaItem> footerItems(const Message &m, const QString &uploadPhase);
// The time and tick drawn inside a text bubble.
QList<MetaItem> innerMetaItems(const Message &m);
// The send error line's text, or empty when none is shown (not mine, not
// failed, no error, or a technical text).
QString sendErrorText(const Message &m);

inline constexpr qreal kFooterTopGap = 2;      // between the body and the footer
inline constexpr qreal kSendErrorTopGap = 3;
inline constexpr qreal kSendErrorPixelSize = 11;
inline constexpr int kSendErrorMaxLines = 4;
QColor sendErrorColor();

struct PlacedMetaItem {
    MetaItem item;
    QRectF rect;
    QString shown;  // the text as drawn (elided), empty for icons
    // `shown` laid out in the item's font when it was placed (none: laid out when painted)
    std::shared_ptr<const QTextLayout> text;
};

// Places the items in one row starting at `origin` (top left), all centred on
// one line; the row's height is the tallest item's.
QList<PlacedMetaItem> layoutMetaItems(const QList<MetaItem> &items, QPointF origin = {});
QSizeF metaRowSize(const QList<PlacedMetaItem> &placed);
void paintMetaItems(QPainter &p, const QList<PlacedMetaItem> &placed);
// The item under `pos`, or nullptr.
const PlacedMetaItem *metaItemAt(const QList<PlacedMetaItem> &placed, QPointF pos);
// Whether a click at `pos` retries the outbox.
bool metaRetryHit(const QList<PlacedMetaItem> &placed, QPointF pos);

} // namespace zelto
