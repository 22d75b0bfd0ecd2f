#pragma once
// The card of a message migrated from an earlier messaging service whose file
// did not come along: the file's name and kind, and a notice that it was not
// migrated. Laid out and painted inside the chat list; it has no actions.

#include "zelto/core/models/message.h"

#include <QRectF>
#include <QString>

#include <memory>

class QPainter;
class QTextLayout;

namespace zelto {

struct LegacyCardLayout {
    bool mine = false;
    QRectF card, icon, name, kind, time, notice, noticeIcon;
    QString key;       // "legacy-" + id
    QString nameText, kindText, timeText;
    QString iconName;  // Material Icons ligature
    std::shared_ptr<QTextLayout> noticeText;
    QPointF noticePos;
};

class LegacyAttachmentCard {
public:
    static constexpr qreal kWidth = 260;
    // The "kind" and the name ("label" when the name is empty) of the message's legacy map.
    static QString kindOf(const Message &m);
    static QString nameOf(const Message &m);
    // The card at the sender's side of a row `width` wide, `left` in from the start for others.
    static LegacyCardLayout layout(const Message &m, qreal width, qreal left, qreal scale = 1);
    static void paint(QPainter &p, const LegacyCardLayout &l);
};

} // namespace zelto
