#pragma once
// The album bubble: several photos and videos of one sender as a grid of up
// to four tiles (the fourth covered by "+n" when there are more), or several
// files as a list of file rows and CAD cards; under it the "Download all" and
// "Forward all" chips, the reactions summed over the album, and the footer
// with the time, the count and, for my albums, the read mark. Laid out,
// painted and hit-tested like a message bubble (MessageBubble calls in here
// for albums and for the notification and legacy attachment cards).
//
// Tiles show blurred placeholders unless the download policy allows every
// message of the album; a click on any placeholder unlocks them all.

#include "zelto/core/album_runs.h"
#include "zelto/widgets/legacy_attachment_card.h"
#include "zelto/widgets/message_bubble.h"
#include "zelto/widgets/notification_card.h"

#include <QList>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;

namespace zelto {

struct AlbumTile {
    QRectF rect;
    int index = 0;       // in the album
    QString url;         // the preview (a video's poster)
    QString fullUrl;     // second try when the preview fails
    QString tinyUrl;     // the placeholder's blurred preview
    bool video = false;
    int more = 0;        // > 0: the "+n" cover
    qint64 sizeBytes = 0;  // the placeholder's size text (first tile only)
};

struct AlbumDoc {
    QRectF rect;
    int index = 0;
    bool cad = false;
    QString cadKind;         // "dxf" or "glb"
    QString previewUrl;      // CAD: the drawing's preview
    QRectF preview;          // CAD: the preview's box
    QString title, subtitle;
    QRectF download;         // file rows: the download button
};

struct AlbumLayout {
    AlbumMode mode = AlbumMode::media;
    QList<Message> messages;
    bool mine = false;
    QString key;  // "album-media-1,2,3"
    QRectF box;
    QRectF grid;
    bool heldBack = false;
    QList<AlbumTile> tiles;
    QList<AlbumDoc> docs;
    QRectF downloadAll, forwardAll;
    // The read-position strip's data: every message's positions in order,
    // their summed count, and the message whose readers a tap shows.
    QList<ReadReceipt> positions;
    qint64 positionCount = 0;
    int readsIndex = 0;
};

class AlbumBubble {
public:
    static constexpr qreal kTile = 119;
    static constexpr qreal kGap = 2;
    static constexpr qreal kGrid = 240;
    static constexpr qreal kDocWidth = 260;
    static constexpr qreal kCadWidth = 248;
    static constexpr qreal kFileRow = 52;
    static constexpr qreal kCadHeight = 184;
    static constexpr qreal kTileDecodeWidth = 400;

    // The tile boxes of a grid of `count` messages (up to four), relative to the grid's corner.
    static QList<QRectF> gridRects(int count);
    // Reactions summed over the messages, in the order each emoji is first met.
    static QList<Reaction> summedReactions(const QList<Message> &messages);
    // Whether the policy lets every message of the album load at once.
    static bool allAllowed(const QList<Message> &messages);

    static BubbleLayout layout(const BubbleParams &params, qreal width, qreal scale = 1);
    static void paint(QPainter &p, const BubbleLayout &l, BubbleImages *images);
    static BubbleHit hitAt(const BubbleLayout &l, QPointF pos);
};

// ---- the hooks of MessageBubble: albums, notification cards, legacy cards
std::optional<BubbleLayout> albumCardsLayout(const BubbleParams &params, qreal width, qreal windowWidth, qreal scale);
bool albumCardsPaint(QPainter &p, const BubbleLayout &l, BubbleImages *images);
std::optional<BubbleHit> albumCardsHit(const BubbleLayout &l, QPointF pos);

} // namespace zelto
