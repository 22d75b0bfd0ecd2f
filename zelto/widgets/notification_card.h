#pragma once
// The card of a message posted by a notification source: a tinted card with a
// bell, a title, a body, an optional photo and an optional link, laid out and
// painted inside the chat list like a bubble. Its texts and link come from
// the message's "notification" map, or from the body when the map has
// neither a title nor a body.

#include "zelto/core/attachment_bundle.h"
#include "zelto/core/models/message.h"

#include <QColor>
#include <QRectF>
#include <QString>

#include <memory>
#include <optional>

class QPainter;
class QTextLayout;

namespace zelto {

class BubbleImages;

struct NotificationTexts {
    QString title, body, url, tone;
    bool operator==(const NotificationTexts &) const = default;
};
// The title, body, link and tone of a notification message.
NotificationTexts notificationTexts(const Message &m);

struct NotificationTone {
    QColor background, border, accent;
};
// "red", "yellow", "green", "blue" / "brand", anything else as "slate".
NotificationTone notificationTone(const QString &tone);

// What opening a notification photo opens: the access's thumbnail (with
// "notification-image.jpg" for a name without an image extension) or the
// fallback address with the name unchanged.
struct PhotoTarget {
    QString url, name;
    bool operator==(const PhotoTarget &) const = default;
};
PhotoTarget notificationPhotoTarget(const std::optional<NotificationPhotoAccess> &access, const QString &fallbackUrl,
                                    const QString &name);

struct NotificationCardLayout {
    NotificationTexts texts;
    NotificationTone tone;
    QRectF card, bell, photo, openLine, time;
    std::shared_ptr<QTextLayout> title, body;
    QPointF titlePos, bodyPos;
    QString timeText;
    QString photoUrl;   // the picture to show
    bool photoAuth = false;
    PhotoTarget photoOpen;
};

class NotificationCard {
public:
    static constexpr qreal kPhotoMaxWidth = 220;
    // The card of `m` on a list `width` wide; `meId` decides the photo access.
    static NotificationCardLayout layout(const Message &m, qreal width, qint64 meId, qreal scale = 1);
    static void paint(QPainter &p, const NotificationCardLayout &l, BubbleImages *images);
};

} // namespace zelto
