#pragma once
// The room's own handling of the row under the pointer in its message list:
// the swipe to reply and the selection dots.
//
// Swipe: a press on a message the room allows it for, then a drag that turns
// horizontal moves the row right (each movement added, kept within 0..72 px);
// the reply arrow fades in behind it above 8 px. Released above 56 px, the
// message is replied to; the row springs back in any case. A drag that turns
// vertical scrolls the list instead. Both swallow the click at the end.
//
// Selection: while selecting, every message row leaves a gutter on its left
// with a dot for the selectable ones, a click on a row toggles it, and no
// row swipes.

#include "zelto/core/models/message.h"

#include <QPointF>
#include <QRectF>
#include <QString>

#include <functional>

class QPainter;

namespace zelto {

struct ChatListItem;

class RowGestures {
public:
    static constexpr qreal kMaxOffset = 72;
    static constexpr qreal kReplyAbove = 56;
    static constexpr qreal kArrowAbove = 8;
    static constexpr qreal kSlop = 8;          // movement before a drag picks its direction
    static constexpr qreal kSelectGutter = 34; // the dot's column while selecting
    static constexpr qreal kArrowSize = 18;

    // What the room decides.
    std::function<bool(const Message &)> swipeEnabled;
    std::function<void(const Message &)> onReply;
    std::function<bool()> selecting;
    std::function<bool(const Message &)> selectable;
    std::function<bool(const Message &)> selected;
    std::function<void(const Message &)> onToggle;
    // The dot's look between not selected (0) and selected (1) while it moves; without it, `selected`.
    std::function<qreal(const Message &)> dotLook;

    enum class Drag { None, Swipe, Scroll };

    // The gutter every message row leaves on its left now.
    qreal gutter() const { return selecting && selecting() ? kSelectGutter : 0; }
    // How far the row of `key` is drawn shifted right.
    qreal shiftOf(const QString &key) const { return drag_ == Drag::Swipe && key == key_ ? offset_ : 0; }
    qreal offset() const { return offset_; }
    Drag drag() const { return drag_; }
    // The arrow's opacity for an offset: offset / 56 within 0..1; 0 up to 8 px.
    static qreal arrowOpacity(qreal offset);

    // A left press on `item` (none beside the rows) at `pos`.
    void press(const ChatListItem *item, QPointF pos);
    // A move with the button held: the drag it belongs to; `scrollBy` gets the
    // vertical movement of a scrolling drag.
    Drag move(QPointF pos, qreal *scrollBy);
    // The button went up: true when a drag ended (the click is swallowed).
    bool release();
    // A click on `item`: true when the selection took it.
    bool tap(const ChatListItem *item);

    // Paints what lies behind a message row `row` (its dot, the reply arrow)
    // in the row's coordinates, the gutter included.
    void paintBehind(QPainter &p, const ChatListItem &item, QRectF row) const;

private:
    bool pressed_ = false;
    bool enabled_ = false;
    Drag drag_ = Drag::None;
    QString key_;
    Message message_;
    QPointF start_, last_;
    qreal offset_ = 0;
};

} // namespace zelto
