/*
 * Picks the notification service in force, an installed one before the system's, and turns plain
 * text into text for a markup-reading body.
 */
#include "platform/notifications.h"

#include "platform/notifications_system.h"

namespace platform {

namespace {
Notifications *installedNotifications = nullptr;
} // namespace

Notifications &Notifications::I() {
    static SystemNotifications system;
    return installedNotifications ? *installedNotifications : system;
}

void Notifications::install(Notifications *notifications) { installedNotifications = notifications; }

// Input characters are read once each, so the ampersand of an added entity is not escaped again:
// A&B grows from 3 to 7 characters.
QString escapeNotificationMarkup(const QString &text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '\'': out += QLatin1String("&apos;"); break;
        default: out += c;
        }
    }
    return out;
}

} // namespace platform
