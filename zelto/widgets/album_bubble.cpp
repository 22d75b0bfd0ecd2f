/*
 * Turns an album, a notification or a legacy attachment into a BubbleLayout, then paints that
 * layout and answers what lies under a point. Layout does all the measuring: it stacks sender
 * line, box, chips, reactions, footer and read strip from top to bottom and stores their
 * rectangles in the row's coordinates, together with a shared card object. Painting and
 * hit-testing read those stored rectangles, so what is drawn and what reacts stay in step. The
 * three albumCards functions at the end pick the card: layout chooses by the parameters and
 * message kind, while the other two go by which card pointer is set.
 */
#include "zelto/widgets/album_bubble.h"

#include "zelto/core/album_text.h"
#include "zelto/core/attachment_bundle.h"
#include "zelto/core/cad.h"
#include "zelto/core/config.h"
#include "zelto/core/format.h"
#include "zelto/core/media_auto_download.h"
#include "zelto/core/models/message_parts.h"
#include "zelto/core/theme.h"
#include "zelto/l10n/tr.h"
#include "zelto/widgets/album_paint.h"
#include "zelto/widgets/message_bubble_kind.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace zelto {

namespace {

// These values have no alpha byte. The QColor constructor taking a QRgb ignores alpha and gives an
// opaque colour, so wrap them in QColor; QColor::fromRgba() would make them fully transparent.
constexpr QRgb kAlbumBlue = 0x0D6EFD;
constexpr QRgb kAlbumSlate = 0x64748B;
constexpr QRgb kAlbumGrey = 0x94A3B8;
constexpr qreal kChipH = 26;

// An empty address stays empty, because later code reads emptiness as "no picture" and draws a
// substitute.
QString absOrEmpty(const QString &url) { return url.isEmpty() ? url : AppConfig::absChat(url); }

// Full http and https addresses pass unchanged, and so does an empty one; anything else is
// resolved through AppConfig::chat().
QString cadAddress(const QString &url) {
    if (url.isEmpty() || url.startsWith(QLatin1String("http://")) || url.startsWith(QLatin1String("https://"))) return url;
    return AppConfig::chat(url);
}

// The sender's avatar in the leading slot of somebody else's row.
void placeSenderAvatar(BubbleLayout &l, const Message &m) {
    l.avatar = QRectF(2, MessageBubble::kRowGap, 28, 28);
    l.avatarInitials = initials(m.senderName);
    l.avatarUrl = absOrEmpty(m.senderAvatarUrl);
    l.avatarSeed = m.senderId;
    l.avatarUser = m.senderId;
}

QString albumTimeText(const Message &m) { return formatTime(Json(m.createdAt.toStdString())); }

} // namespace

// Two tiles and the gap fill the grid exactly: 119 + 2 + 119 = 240. Three messages get one wide
// tile above two small ones. A count of 0 or less still yields one rectangle, so the result is not
// empty and back() on it is valid.
QList<QRectF> AlbumBubble::gridRects(int count) {
    const qreal s = kTile, g = kGap;
    if (count <= 1) return {QRectF(0, 0, kGrid, kGrid)};
    if (count == 2) return {QRectF(0, 0, s, s), QRectF(s + g, 0, s, s)};
    if (count == 3) return {QRectF(0, 0, kGrid, s), QRectF(0, s + g, s, s), QRectF(s + g, s + g, s, s)};
    return {QRectF(0, 0, s, s), QRectF(s + g, 0, s, s), QRectF(0, s + g, s, s), QRectF(s + g, s + g, s, s)};
}

// Reactions are matched by emoji alone. A thumb counted 2 on one message and 1 on another becomes
// a single entry of 3, marked as mine if either was.
QList<Reaction> AlbumBubble::summedReactions(const QList<Message> &messages) {
    QList<Reaction> out;
    for (const Message &m : messages)
        for (const Reaction &r : m.reactions) {
            auto it = std::find_if(out.begin(), out.end(), [&](const Reaction &o) { return o.emoji == r.emoji; });
            if (it == out.end()) {
                Reaction sum;
                sum.emoji = r.emoji;
                out << sum;
                // Appending can reallocate the list and invalidate the old iterator, so it is
                // taken afresh before use.
                it = out.end() - 1;
            }
            it->count += r.count;
            it->mine = it->mine || r.mine;
        }
    return out;
}

// One refused message makes the answer false for the whole album; an empty list gives true.
bool AlbumBubble::allAllowed(const QList<Message> &messages) {
    const MediaAutoDownload &policy = MediaAutoDownload::I();
    return std::all_of(messages.begin(), messages.end(), [&](const Message &m) { return policy.allows(m); });
}

// The album must hold at least one message, since front() and back() are read unchecked;
// albumCardsLayout() calls in with two or more. The first message decides the side and the sender,
// the last one the time and the read mark. The running y is the bottom of what has been placed so
// far, so the order of the blocks below is their order on screen.
BubbleLayout AlbumBubble::layout(const BubbleParams &params, qreal width, qreal scale) {
    const QList<Message> &ms = params.album;
    const Message &first = ms.front();
    const Message &last = ms.back();
    const AlbumMode mode = params.albumMode.value_or(AlbumMode::media);
    BubbleLayout l;
    l.kind = MessageItemKind::BubbleRow;
    l.body = BubbleBody::Text;
    l.mine = first.isMine;
    const bool others = !l.mine;
    auto a = std::make_shared<AlbumLayout>();
    a->mode = mode;
    a->messages = ms;
    a->mine = l.mine;
    a->key = albumKey(ms, mode);
    const qreal listWidth = width > 0 ? width : 600;
    const qreal columnLeft = others ? MessageBubble::kAvatarColumn : 0;
    qreal y = MessageBubble::kRowGap;

    if (others && params.showSender && !first.senderName.isEmpty()) {
        const QFontMetricsF fm(albumFont(11, scale));
        l.senderText = first.senderName;
        // The line is capped at the column's width while senderText keeps the full name; paint()
        // shortens it to this rectangle.
        l.senderLine = QRectF(columnLeft + 2, y, std::min(fm.horizontalAdvance(l.senderText), listWidth - columnLeft), fm.height());
        y += fm.height() + 2;
    }

    // The box.
    qreal boxW = 0, boxH = 0;
    if (mode == AlbumMode::media) {
        const qreal border = others ? 1 : 0;
        // Somebody else's white box has a 1 pixel border, so its grid sits 3 pixels in and the box
        // is 246 wide; mine has no border, which gives 2 and 244.
        const qreal inset = 2 + border;
        boxW = kGrid + 2 * inset;
        const int shown = static_cast<int>(std::min<qsizetype>(4, ms.size()));
        const QList<QRectF> rects = gridRects(shown);
        // The last tile is in the lowest row, so its bottom is the grid's height: 119 for two
        // messages, 240 for three or four.
        const qreal gridH = rects.back().bottom();
        boxH = gridH + 2 * inset;
        a->grid = QRectF(inset, inset, kGrid, gridH);
        a->heldBack = !allAllowed(ms);
        qint64 total = 0;
        // The total covers the whole album, not just the tiles shown, because unlocking concerns
        // all of it. Negative sizes count as 0.
        for (const Message &m : ms) total += std::max<qint64>(0, m.attachmentSize);
        for (int i = 0; i < shown; ++i) {
            const Message &m = ms[i];
            AlbumTile t;
            t.rect = rects[i].translated(a->grid.topLeft());
            t.index = i;
            t.video = m.isVideo();
            if (t.video) {
                const auto media = AttachmentMedia::fromJson(m.attachmentMediaRaw);
                // A video is shown by its poster. Without media data or a poster both addresses
                // stay empty, and paint() draws a grey tile with an icon.
                t.fullUrl = media ? absOrEmpty(media->posterUrl) : QString();
                t.url = t.fullUrl;
            } else {
                t.fullUrl = absOrEmpty(m.attachmentUrl);
                t.url = absOrEmpty(m.attachmentPreviewUrl());
            }
            t.tinyUrl = tinyPreviewUrl(t.url);
            // Counts the messages beyond the fourth, whose own tile lies under the cover: 7
            // messages give "+3".
            if (i == 3 && ms.size() > 4) t.more = static_cast<int>(ms.size() - 4);
            if (i == 0) t.sizeBytes = total;
            a->tiles << t;
        }
    } else {
        boxW = kDocWidth;
        // Box-relative running top. Each row has 2 pixels above and below it, and the box 6 at
        // both ends. One file row spans 8 to 60 and gives a height of 68; a second spans 64 to 116
        // and makes it 124.
        qreal yy = 6;
        for (int i = 0; i < ms.size(); ++i) {
            const Message &m = ms[i];
            AlbumDoc d;
            d.index = i;
            d.title = m.attachmentName.isEmpty() ? QStringLiteral("file") : m.attachmentName;
            d.subtitle = m.attachmentSize > 0 ? formatBytes(m.attachmentSize) : QString();
            // The file name is preferred for finding the kind; the address stands in when there is
            // no name.
            d.cadKind = cadKind(!m.attachmentName.isEmpty() ? m.attachmentName : m.attachmentUrl, m.attachmentMime);
            // A CAD file without a thumbnail has nothing to preview and becomes a plain file row.
            d.cad = !d.cadKind.isEmpty() && !m.attachmentThumbnailUrl.isEmpty();
            yy += 2;
            if (d.cad) {
                d.previewUrl = cadAddress(m.attachmentThumbnailUrl);
                d.rect = QRectF(6, yy, kCadWidth, kCadHeight);
                // The 48 pixels left under the preview hold the kind badge and two lines of text.
                d.preview = QRectF(d.rect.left(), d.rect.top(), d.rect.width(), kCadHeight - 48);
            } else {
                d.rect = QRectF(6, yy, boxW - 12, kFileRow);
                d.download = QRectF(d.rect.right() - 8 - 30, d.rect.center().y() - 15, 30, 30);
            }
            yy = d.rect.bottom() + 2;
            a->docs << d;
        }
        boxH = yy + 6;
    }
    // My albums end at the right edge of the list; others start after the avatar column.
    const qreal left = l.mine ? listWidth - boxW : columnLeft;
    a->box = QRectF(left, y, boxW, boxH);
    l.frame = a->box;
    const QPointF off = a->box.topLeft();
    // Tiles, rows and their inner boxes were laid out relative to the box. Now that its place is
    // known they move into row coordinates, which painting and hit-testing expect. A rectangle
    // added to either struct has to be moved here too.
    a->grid.translate(off);
    for (AlbumTile &t : a->tiles) t.rect.translate(off);
    for (AlbumDoc &d : a->docs) {
        d.rect.translate(off);
        if (!d.preview.isEmpty()) d.preview.translate(off);
        if (!d.download.isEmpty()) d.download.translate(off);
    }
    y = a->box.bottom();

    // The chips.
    {
        y += 4;
        const QFontMetricsF fm(albumFont(12, scale, QFont::Medium));
        // Left padding, icon, gap, label and right padding. paintChip() places the icon and label
        // by its own offsets, so change both together.
        const qreal w1 = 12 + 16 + 4 + fm.horizontalAdvance(AlbumText::downloadAll()) + 12;
        const qreal w2 = 12 + 16 + 4 + fm.horizontalAdvance(AlbumText::forwardAll()) + 12;
        // For my albums both widths must be known first, as the pair is aligned to the right edge
        // as a whole.
        const qreal x0 = l.mine ? listWidth - (w1 + 4 + w2) : columnLeft;
        a->downloadAll = QRectF(x0, y, w1, kChipH);
        a->forwardAll = QRectF(x0 + w1 + 4, y, w2, kChipH);
        y += kChipH;
    }

    // Summed reactions.
    const QList<Reaction> reactions = summedReactions(ms);
    if (!reactions.isEmpty()) {
        y += 4;
        const QFontMetricsF fm(albumFont(12, scale));
        const qreal rowMax = std::max(boxW, listWidth - columnLeft);
        qreal x = 0, rowTop = y, rowH = 0;
        QList<BubbleChip> row;
        // Chips are collected from x = 0 and moved into place when their row is complete, since a
        // right-aligned row needs its final width. The last chip's right edge is used rather than
        // x, which already includes the gap after it.
        auto flush = [&] {
            const qreal used = row.isEmpty() ? 0 : row.back().rect.right();
            const qreal shift = l.mine ? listWidth - used : columnLeft;
            for (BubbleChip &c : row) {
                c.rect.translate(shift, 0);
                l.chips << c;
            }
            row.clear();
        };
        for (const Reaction &r : reactions) {
            BubbleChip c;
            c.emoji = r.emoji;
            c.label = r.emoji + u' ' + QString::number(r.count);
            c.mine = r.mine;
            const qreal w = fm.horizontalAdvance(c.label) + 16, h = fm.height() + 6;
            // The x > 0 test lets a chip wider than the row stand alone on it instead of wrapping
            // forever-empty space above it.
            if (x > 0 && x + w > rowMax) {
                flush();
                rowTop += rowH + 4;
                x = 0;
            }
            c.rect = QRectF(x, rowTop, w, h);
            rowH = std::max(rowH, h);
            x += w + 4;
            row << c;
        }
        // The loop flushes a row when the next one starts, so the last row is still waiting here.
        flush();
        y = rowTop + rowH;
    }

    // The footer: time · count, and my read mark.
    {
        QList<MetaItem> items;
        MetaItem t;
        t.part = MetaPart::Time;
        t.text = albumTimeText(last) + QStringLiteral(" · ") + AlbumText::count(mode, ms);
        t.color = QColor(kAlbumGrey);
        t.pixelSize = 10 * scale;
        items << t;
        if (l.mine) {
            MetaItem mark;
            // One reader of the last message is enough for the blue double tick; until then it is
            // a single grey one.
            mark.part = last.readCount >= 1 ? MetaPart::DoubleTick : MetaPart::Tick;
            mark.color = last.readCount >= 1 ? QColor(kAlbumBlue) : QColor(kAlbumGrey);
            mark.pixelSize = 12;
            mark.spaceBefore = 4;
            items << mark;
        }
        auto placed = layoutMetaItems(items);
        const QSizeF s = metaRowSize(placed);
        // The items are laid out on their own first, because the row's width is needed to align it
        // to the right edge for my albums.
        const QPointF at(l.mine ? listWidth - s.width() - 2 : columnLeft + 2, y + kFooterTopGap);
        for (PlacedMetaItem &pl : placed) pl.rect.translate(at);
        l.footer = placed;
        y += kFooterTopGap + s.height();
    }

    // The read-position strip over the whole album (drawn by its own view).
    for (int i = 0; i < ms.size(); ++i) {
        a->positions += ms[i].readPositions;
        a->positionCount += ms[i].readPositionCount;
        // Later messages overwrite earlier ones, leaving the index of the last message with
        // readers.
        if (!ms[i].readPositions.isEmpty()) a->readsIndex = i;
    }
    // Index 0 can mean that the first message is the last one with readers, or that none has any;
    // the first message's own list tells these apart. With no readers at all the index becomes the
    // last message, 2 in an album of three.
    if (a->readsIndex == 0 && ms.front().readPositions.isEmpty()) a->readsIndex = static_cast<int>(ms.size() - 1);
    if (params.showPositions) {
        l.positions = QRectF(l.mine ? listWidth - boxW : columnLeft, y, boxW, 0);
        // layoutReadStrip() takes a message, so a temporary one carries the album's joined
        // positions and summed count. The strip starts with no height, and the call returns the
        // new bottom.
        Message reads;
        reads.readPositions = a->positions;
        reads.readPositionCount = a->positionCount;
        y = layoutReadStrip(l, reads, y, scale);
    }

    if (others && params.showSender) placeSenderAvatar(l, first);
    l.size = QSizeF(listWidth, y + MessageBubble::kRowGap);
    l.album = std::move(a);
    return l;
}

namespace {

void paintChip(QPainter &p, const QRectF &r, const QString &icon, const QString &text) {
    p.setPen(QPen(QColor(0xCBD5E1), 1));
    p.setBrush(Qt::white);
    // Half a pixel inwards keeps the 1 pixel outline sharp and inside the rectangle.
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), r.height() / 2, r.height() / 2);
    albumIcon(p, QRectF(r.left() + 10, r.center().y() - 8, 16, 16), icon, QColor(0x334155), 16);
    p.setPen(QColor(0x334155));
    p.setFont(albumFont(12, 1, QFont::Medium));
    p.drawText(r.adjusted(30, 0, -10, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
}

void paintPlaceholder(QPainter &p, const AlbumTile &t, BubbleImages *images) {
    p.fillRect(t.rect, QColor(0xCBD5E1));
    // The tiny preview, blurred.
    if (images && !t.tinyUrl.isEmpty()) {
        const QSize tile = t.rect.size().toSize();
        // A tiny picture 32 wide in the tile's proportions: a tile of 240 by 119 asks for 32 by
        // 16. The max() calls guard against dividing by zero and against a height of 0.
        const QSize box(32, std::max(1, qRound(32 * t.rect.height() / std::max<qreal>(1, t.rect.width()))));
        const auto pic = images->picture(t.tinyUrl, box, ImageFit::Cover, false);
        // Until the tiny picture has arrived the blurred image is null, and the plain grey ground
        // stays visible under the icon.
        const QImage blurred = pic.state == BubbleImages::State::Shown ? albumBlurredPreview(t.tinyUrl, pic.image, tile) : QImage();
        if (!blurred.isNull()) {
            p.save();
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(t.rect, blurred);
            p.fillRect(t.rect, QColor(255, 255, 255, 60));
            p.restore();
        }
    }
    albumIcon(p, QRectF(t.rect.center().x() - 14, t.rect.top() + t.rect.height() / 2 - 30, 28, 28),
              t.video ? QStringLiteral("videocam") : QStringLiteral("image"), QColor(Qt::white), 24);
    // The download pill, with the album's total size on the first tile.
    const QString size = t.sizeBytes > 0 ? formatBytes(t.sizeBytes) : QString();
    const QFont f = albumFont(11, 1, QFont::Medium);
    // Without a size text the pill is 28 wide, just the icon with 4 pixels on each side. This is
    // the case for tiles after the first, whose sizeBytes stays 0.
    const qreal w = 28 + (size.isEmpty() ? 0 : QFontMetricsF(f).horizontalAdvance(size) + 6);
    const QRectF pill(t.rect.center().x() - w / 2, t.rect.center().y() + 4, w, 24);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 120));
    p.drawRoundedRect(pill, 12, 12);
    albumIcon(p, QRectF(pill.left() + 4, pill.top() + 2, 20, 20), QStringLiteral("download"), QColor(Qt::white), 16);
    if (!size.isEmpty()) {
        p.setPen(Qt::white);
        p.setFont(f);
        p.drawText(pill.adjusted(24, 0, -6, 0), Qt::AlignCenter, size);
    }
}

void paintFileRow(QPainter &p, const AlbumDoc &d, bool mine) {
    p.setPen(Qt::NoPen);
    p.setBrush(mine ? QColor(255, 255, 255, 40) : QColor(0xF1F5F9));
    p.drawRoundedRect(d.rect, 8, 8);
    const QColor fg = mine ? QColor(Qt::white) : QColor(0x1E293B);
    albumIcon(p, QRectF(d.rect.left() + 8, d.rect.center().y() - 14, 28, 28), QStringLiteral("insert_drive_file"),
              mine ? QColor(Qt::white) : QColor(kAlbumBlue), 24);
    const QFont title = albumFont(13, 1, QFont::Medium);
    // The title stops 6 pixels before the download button, so long names are cut instead of
    // running under it.
    const qreal textLeft = d.rect.left() + 42, textRight = d.download.left() - 6;
    // With a size line the title starts 7 pixels down and the size follows 20 lower, ending at 47
    // of the row's 52. Without one the title is centred alone.
    const QRectF t(textLeft, d.subtitle.isEmpty() ? d.rect.center().y() - 10 : d.rect.top() + 7, textRight - textLeft, 20);
    p.setFont(title);
    p.setPen(fg);
    p.drawText(t, Qt::AlignLeft | Qt::AlignVCenter, QFontMetricsF(title).elidedText(d.title, Qt::ElideRight, t.width()));
    if (!d.subtitle.isEmpty()) {
        p.setFont(albumFont(11));
        p.setPen(mine ? QColor(255, 255, 255, 190) : QColor(kAlbumSlate));
        p.drawText(t.translated(0, 20), Qt::AlignLeft | Qt::AlignVCenter, d.subtitle);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(mine ? QColor(255, 255, 255, 60) : QColor(0xE2E8F0));
    p.drawEllipse(d.download);
    albumIcon(p, d.download, QStringLiteral("download"), mine ? QColor(Qt::white) : QColor(kAlbumSlate), 18);
}

void paintCad(QPainter &p, const AlbumDoc &d, bool mine, BubbleImages *images) {
    p.setPen(QPen(QColor(0xE2E8F0), 1));
    p.setBrush(Qt::white);
    p.drawRoundedRect(d.rect.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    p.save();
    QPainterPath clip;
    // The clip rounds the preview's upper corners to match the card; it is dropped again before
    // the badge and text are drawn.
    clip.addRoundedRect(d.rect, 10, 10);
    p.setClipPath(clip);
    // When no picture could be painted, an icon fills the preview's place.
    if (!albumPaintPicture(p, d.preview, images, d.previewUrl, {}, true, 0, ImageFit::Contain))
        albumIcon(p, d.preview, QStringLiteral("architecture"), QColor(kAlbumGrey), 36);
    p.restore();
    const QRectF kind(d.rect.left() + 8, d.preview.bottom() + 12, 40, 22);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xDBEAFE));
    p.drawRoundedRect(kind, 6, 6);
    p.setPen(QColor(0x1D4ED8));
    p.setFont(albumFont(10, 1, QFont::Bold));
    p.drawText(kind, Qt::AlignCenter, d.cadKind.toUpper());
    const QFont title = albumFont(13, 1, QFont::Medium);
    // On a card 248 wide the badge ends at 48, the text starts at 56 and is 184 wide, which leaves
    // 8 pixels at the right.
    const QRectF t(kind.right() + 8, d.preview.bottom() + 4, d.rect.right() - kind.right() - 16, 20);
    p.setPen(QColor(0x1E293B));
    p.setFont(title);
    // Cutting in the middle keeps the end of the name visible, and with it the file extension.
    p.drawText(t, Qt::AlignLeft | Qt::AlignVCenter, QFontMetricsF(title).elidedText(d.title, Qt::ElideMiddle, t.width()));
    p.setPen(QColor(kAlbumSlate));
    p.setFont(albumFont(11));
    p.drawText(t.translated(0, 20), Qt::AlignLeft | Qt::AlignVCenter, d.subtitle);
    Q_UNUSED(mine);
}

} // namespace

// Needs a layout whose album is set, as the pointer is used unchecked. The read strip is not drawn
// here; albumCardsPaint() adds it afterwards.
void AlbumBubble::paint(QPainter &p, const BubbleLayout &l, BubbleImages *images) {
    const AlbumLayout &a = *l.album;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    paintBubbleAvatar(p, l, images, albumFont(11, 1, QFont::DemiBold));
    if (!l.senderLine.isEmpty()) {
        const QFont f = albumFont(11);
        p.setFont(f);
        p.setPen(QColor(kAlbumSlate));
        p.drawText(l.senderLine, Qt::AlignLeft | Qt::AlignVCenter, QFontMetricsF(f).elidedText(l.senderText, Qt::ElideRight, l.senderLine.width()));
    }

    // The box.
    albumShadow(p, a.box, 16);
    p.setPen(a.mine ? Qt::NoPen : QPen(QColor(0xE2E8F0), 1));
    p.setBrush(a.mine ? QColor(kAlbumBlue) : QColor(Qt::white));
    p.drawRoundedRect(a.box.adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    if (a.mode == AlbumMode::media) {
        p.save();
        QPainterPath clip;
        clip.addRoundedRect(a.grid, 14, 14);
        // The clip gives the grid's outer corners their rounding, so the tiles can be painted as
        // plain rectangles.
        p.setClipPath(clip);
        for (const AlbumTile &t : a.tiles) {
            if (a.heldBack) {
                paintPlaceholder(p, t, images);
                // Held back tiles skip the picture, the play button and the "+n" cover alike.
                continue;
            }
            if (t.url.isEmpty()) {
                p.fillRect(t.rect, QColor(0xE2E8F0));
                albumIcon(p, t.rect, QStringLiteral("videocam"), QColor(kAlbumGrey), 32);
            } else {
                // The full address goes along as the second choice for when the preview fails.
                albumPaintTile(p, t.rect, images, t.url, t.fullUrl, qRound(kTileDecodeWidth));
            }
            if (t.video) albumPaintPlay(p, t.rect.center(), 38, QColor(0, 0, 0, 120));
            // Drawn last, so the cover also dims the picture and a play button beneath it.
            if (t.more > 0) {
                p.fillRect(t.rect, QColor(0, 0, 0, 140));
                p.setPen(Qt::white);
                p.setFont(albumFont(26, 1, QFont::Bold));
                p.drawText(t.rect, Qt::AlignCenter, QStringLiteral("+") + QString::number(t.more));
            }
        }
        p.restore();
    } else {
        for (const AlbumDoc &d : a.docs) {
            if (d.cad) paintCad(p, d, a.mine, images);
            else paintFileRow(p, d, a.mine);
        }
    }

    paintChip(p, a.downloadAll, QStringLiteral("download"), AlbumText::downloadAll());
    paintChip(p, a.forwardAll, QStringLiteral("forward"), AlbumText::forwardAll());
    for (const BubbleChip &c : l.chips) {
        p.setPen(QPen(c.mine ? QColor(0xBFDBFE) : QColor(0xE2E8F0), 1));
        p.setBrush(c.mine ? QColor(0xEFF6FF) : QColor(Qt::white));
        p.drawRoundedRect(c.rect.adjusted(0.5, 0.5, -0.5, -0.5), c.rect.height() / 2, c.rect.height() / 2);
        p.setPen(c.mine ? QColor(0x1D4ED8) : QColor(0x334155));
        p.setFont(albumFont(12));
        p.drawText(c.rect, Qt::AlignCenter, c.label);
    }
    paintMetaItems(p, l.footer);
    p.restore();
}

// The first match wins, so small targets are tested before the areas that contain them: a download
// button before its file row, and tiles and rows before the box. A point outside everything gets a
// default BubbleHit.
BubbleHit AlbumBubble::hitAt(const BubbleLayout &l, QPointF pos) {
    const AlbumLayout &a = *l.album;
    BubbleHit hit;
    auto make = [](BubbleHit::Part part, int index, const QString &action) {
        BubbleHit h;
        h.part = part;
        h.albumIndex = index;
        h.albumAction = action;
        return h;
    };
    // The strip shows the readers of the last message somebody read.
    if (auto strip = l.acc.strip.hitAt(pos)) {
        strip->albumIndex = a.readsIndex;
        strip->albumAction = QStringLiteral("reads");
        return *strip;
    }
    for (const BubbleChip &c : l.chips)
        if (c.rect.contains(pos)) {
            // Index 0 is the fallback; the loop below replaces it when a message with this emoji
            // is found.
            BubbleHit h = make(BubbleHit::Part::Reaction, 0, QStringLiteral("react"));
            h.emoji = c.emoji;
            // The reaction goes to the first message that carries it (else the first).
            for (int i = 0; i < a.messages.size(); ++i)
                if (std::any_of(a.messages[i].reactions.begin(), a.messages[i].reactions.end(), [&](const Reaction &r) { return r.emoji == c.emoji; })) {
                    h.albumIndex = i;
                    break;
                }
            return h;
        }
    // An index of -1 marks an action on the whole album instead of one message.
    if (a.downloadAll.contains(pos)) return make(BubbleHit::Part::Body, -1, QStringLiteral("download-all"));
    if (a.forwardAll.contains(pos)) return make(BubbleHit::Part::Body, -1, QStringLiteral("forward-all"));
    for (const AlbumTile &t : a.tiles)
        if (t.rect.contains(pos)) {
            // The policy was judged for the album as a whole, so any tile offers the unlocking,
            // and its picture is not opened.
            if (a.heldBack) return make(BubbleHit::Part::Placeholder, t.index, QStringLiteral("unlock"));
            BubbleHit h = make(BubbleHit::Part::Image, t.index, QStringLiteral("tile"));
            h.url = t.fullUrl;
            return h;
        }
    for (const AlbumDoc &d : a.docs) {
        if (!d.download.isEmpty() && d.download.contains(pos)) {
            BubbleHit h = make(BubbleHit::Part::Attachment, d.index, QStringLiteral("doc-download"));
            h.tooltip = AlbumText::download();
            return h;
        }
        if (d.rect.contains(pos)) {
            BubbleHit h = make(BubbleHit::Part::Attachment, d.index, d.cad ? QStringLiteral("cad") : QStringLiteral("doc"));
            h.name = d.title;
            return h;
        }
    }
    // What is left of the box, such as the rim around the tiles or the space between rows, counts
    // as the body of the first message, with no action.
    if (a.box.contains(pos)) return make(BubbleHit::Part::Body, 0, QString());
    return hit;
}

// ---- the hooks

std::optional<BubbleLayout> albumCardsLayout(const BubbleParams &params, qreal width, qreal windowWidth, qreal scale) {
    // Zero, negative, infinite and NaN widths fall back to the window's width; NaN fails the first
    // comparison.
    const qreal listWidth = width > 0 && std::isfinite(width) ? width : windowWidth;
    // An album mode with fewer than two messages is not treated as an album; the single message is
    // examined below instead.
    if (params.albumMode && params.album.size() >= 2) return AlbumBubble::layout(params, listWidth, scale);
    const Message &m = params.message;
    const MessageItemKind kind = messageItemKind(m);
    if (kind == MessageItemKind::Notification) {
        BubbleLayout l;
        l.kind = kind;
        l.body = bubbleBody(m);
        l.mine = m.isMine;
        auto card = std::make_shared<NotificationCardLayout>(NotificationCard::layout(m, listWidth, params.meId, scale));
        l.frame = card->card;
        // The body goes on a second line only if there is one, so a bare title has no trailing
        // line break.
        l.cardText = card->texts.title + (card->texts.body.isEmpty() ? QString() : u'\n' + card->texts.body);
        qreal bottom = card->card.bottom() + 4;
        if (params.showPositions) {
            l.positions = QRectF(l.frame.left(), bottom, l.frame.width(), 0);
            bottom = layoutReadStrip(l, m, bottom, scale);
        }
        l.size = QSizeF(listWidth, bottom + MessageBubble::kRowGap);
        l.notificationCard = std::move(card);
        return l;
    }
    // Other bubble rows are left to the caller, through the empty result at the end.
    if (kind == MessageItemKind::BubbleRow && bubbleBody(m) == BubbleBody::LegacyAttachment) {
        BubbleLayout l;
        l.kind = kind;
        l.body = BubbleBody::LegacyAttachment;
        l.mine = m.isMine;
        const bool others = !m.isMine;
        // The card is laid out directly at its final left edge, so unlike the album's box it needs
        // no later move.
        const qreal left = others ? MessageBubble::kAvatarColumn : 0;
        auto card = std::make_shared<LegacyCardLayout>(LegacyAttachmentCard::layout(m, listWidth, left, scale));
        l.frame = card->card;
        l.cardTitle = card->nameText;
        qreal bottom = card->card.bottom();
        if (params.showPositions) {
            l.positions = QRectF(l.frame.left(), bottom, l.frame.width(), 0);
            bottom = layoutReadStrip(l, m, bottom, scale);
        }
        if (others && params.showSender) placeSenderAvatar(l, m);
        l.size = QSizeF(listWidth, bottom + MessageBubble::kRowGap);
        l.legacyCard = std::move(card);
        return l;
    }
    return std::nullopt;
}

// Returns false when none of the three cards is set, which tells the caller that nothing was
// painted. Each branch adds the read strip after its card.
bool albumCardsPaint(QPainter &p, const BubbleLayout &l, BubbleImages *images) {
    if (l.album) {
        AlbumBubble::paint(p, l, images);
        l.acc.strip.paint(p, images);
        return true;
    }
    if (l.notificationCard) {
        NotificationCard::paint(p, *l.notificationCard, images);
        l.acc.strip.paint(p, images);
        return true;
    }
    if (l.legacyCard) {
        p.save();
        // The avatar rectangle is filled only for other people's rows with the sender shown;
        // elsewhere it is empty and no circle is drawn.
        if (!l.avatar.isEmpty()) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(Q::colorFor(l.avatarSeed));
            p.drawEllipse(l.avatar);
            p.setPen(Qt::white);
            p.setFont(albumFont(11, 1, QFont::DemiBold));
            p.drawText(l.avatar, Qt::AlignCenter, l.avatarInitials);
        }
        p.restore();
        LegacyAttachmentCard::paint(p, *l.legacyCard);
        l.acc.strip.paint(p, images);
        return true;
    }
    return false;
}

// An empty optional means the layout is none of these cards. A default BubbleHit means the card
// was asked and has no target at this point.
std::optional<BubbleHit> albumCardsHit(const BubbleLayout &l, QPointF pos) {
    if (l.album) return AlbumBubble::hitAt(l, pos);
    if (l.notificationCard) {
        const NotificationCardLayout &c = *l.notificationCard;
        BubbleHit h;
        // The photo is tested before the card, so a click on it opens the image and not the card's
        // link.
        if (!c.photo.isEmpty() && c.photo.contains(pos)) {
            h.part = BubbleHit::Part::Image;
            h.url = c.photoOpen.url;
            h.name = c.photoOpen.name;
            h.tooltip = tr("Abrir imagem", "画像を開く", "Open image");
            return h;
        }
        // A card without a link address gives a default hit, even inside its frame.
        if (c.card.contains(pos) && !c.texts.url.isEmpty()) {
            h.part = BubbleHit::Part::Body;
            h.url = c.texts.url;
            h.albumAction = QStringLiteral("open-link");
        }
        return h;
    }
    // Legacy cards have no targets here, so each point gets the default hit.
    if (l.legacyCard) return BubbleHit{};
    return std::nullopt;
}

} // namespace zelto
