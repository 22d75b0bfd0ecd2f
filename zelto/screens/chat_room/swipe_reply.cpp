/*
 * Turns a press, its moves and the release over the message list into a row swipe or scroll
 * amounts, and paints what a shifted row uncovers. press() captures the row, move() settles the
 * direction once and then adds up the movement, and release() resets the gesture before it may
 * report a reply. The captured key and the offset link input to painting, because shiftOf() shifts
 * only the row with that key. The room's callbacks are tested before each use, so an unset one
 * turns its feature off.
 */
#include "zelto/screens/chat_room/swipe_reply.h"

#include "zelto/screens/chat_room/chat_list_model.h"
#include "zelto/screens/chat_room/selection_header.h"
#include "zelto/widgets/icon_font.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace zelto {
namespace {
constexpr char32_t kSwipeReplyGlyph = 0xe22a;
}

qreal RowGestures::arrowOpacity(qreal offset) {
    if (offset <= kArrowAbove) return 0;
    // An offset of 28 gives 0.5, and 56 or more gives 1, so a fully opaque arrow marks the edge of
    // the reply range.
    return std::clamp(offset / kReplyAbove, 0.0, 1.0);
}

void RowGestures::press(const ChatListItem *item, QPointF pos) {
    pressed_ = true;
    drag_ = Drag::None;
    offset_ = 0;
    start_ = last_ = pos;
    enabled_ = false;
    // An empty key after a press beside the rows keeps the previous row from being taken for the
    // pressed one.
    key_.clear();
    if (item && item->kind == ChatListItem::Kind::Message) {
        key_ = item->key;
        // Kept by value, so the reply at release does not need `item` any more.
        message_ = item->message;
        // While selecting, a press on a row only toggles it.
        enabled_ = !(selecting && selecting()) && swipeEnabled && swipeEnabled(item->message);
    }
}

RowGestures::Drag RowGestures::move(QPointF pos, qreal *scrollBy) {
    if (scrollBy) *scrollBy = 0;
    if (!pressed_) return Drag::None;
    const QPointF step = pos - last_;
    last_ = pos;
    if (drag_ == Drag::None) {
        // Measured from the press, not from the last move, so a slow drag of small steps still
        // passes the slop. A total of (10, 4) becomes a swipe with offset 10, while equal
        // distances count as a scroll.
        const QPointF d = pos - start_;
        if (std::abs(d.x()) <= kSlop && std::abs(d.y()) <= kSlop) return Drag::None;
        const bool horizontal = std::abs(d.x()) > std::abs(d.y());
        if (horizontal && !enabled_) {
            // Sideways over a row without the swipe: neither a swipe nor a scroll.
            pressed_ = false;
            return Drag::None;
        }
        drag_ = horizontal ? Drag::Swipe : Drag::Scroll;
        // The movement that decided the direction counts in full.
        if (drag_ == Drag::Swipe) offset_ = std::clamp(d.x(), 0.0, kMaxOffset);
        else if (scrollBy) *scrollBy = d.y();
        return drag_;
    }
    // Clamping at each step forgets the overshoot: at 72, a step of +30 stays at 72 and a
    // following -10 gives 62 at once.
    if (drag_ == Drag::Swipe) offset_ = std::clamp(offset_ + step.x(), 0.0, kMaxOffset);
    else if (scrollBy) *scrollBy = step.y();
    return drag_;
}

bool RowGestures::release() {
    // Copied first because the state is reset before onReply runs, so the callback already finds
    // the row unshifted. Exactly 56 does not reply.
    const Drag ended = drag_;
    const qreal offset = offset_;
    pressed_ = false;
    drag_ = Drag::None;
    offset_ = 0;
    if (ended == Drag::Swipe && offset > kReplyAbove && onReply) onReply(message_);
    return ended != Drag::None;
}

bool RowGestures::tap(const ChatListItem *item) {
    if (!selecting || !selecting()) return false;
    if (item && item->kind == ChatListItem::Kind::Message && selectable && selectable(item->message) && onToggle)
        onToggle(item->message);
    // The click is taken even when nothing was toggled, so no row reacts to it as usual while
    // selecting.
    return true;
}

void RowGestures::paintBehind(QPainter &p, const ChatListItem &item, QRectF row) const {
    if (item.kind != ChatListItem::Kind::Message) return;
    if (gutter() > 0 && selectable && selectable(item.message))
        paintSelectDot(p, QPointF(row.left() + 13, row.center().y()),
                       dotLook ? dotLook(item.message) : (selected && selected(item.message) ? 1.0 : 0.0));
    const qreal offset = shiftOf(item.key);
    const qreal opacity = arrowOpacity(offset);
    if (opacity <= 0) return;
    p.save();
    p.setOpacity(opacity);
    p.setFont(lucideFont(kArrowSize));
    p.setPen(QColor(0x0D, 0x6E, 0xFD));
    const QRectF box(row.left() + gutter() + 4, row.center().y() - kArrowSize / 2 - 2, kArrowSize + 4, kArrowSize + 4);
    p.drawText(box, Qt::AlignCenter, lucideGlyph(kSwipeReplyGlyph));
    p.restore();
}

} // namespace zelto
