#include "zelto/core/location_time_text.h"

#include "framework/clock.h"

namespace zelto {

QString whenText(const std::optional<QDateTime> &t) {
    if (!t || !t->isValid()) return {};
    const QDateTime local = t->toLocalTime();
    const QString hm = local.toString(QStringLiteral("HH:mm"));
    if (local.date() == framework::Clock::I().wallNow().toLocalTime().date()) return hm;
    return QStringLiteral("%1/%2 %3").arg(local.date().month()).arg(local.date().day()).arg(hm);
}

} // namespace zelto
