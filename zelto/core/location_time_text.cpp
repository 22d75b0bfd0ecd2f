/*
 * Turns an optional time into short display text, with an empty string for a missing or invalid
 * one. The clock texts convert to local time before formatting, while the elapsed text compares
 * instants and needs no conversion.
 */
#include "zelto/core/location_time_text.h"

#include "framework/clock.h"
#include "zelto/l10n/tr.h"

namespace zelto {

namespace {
QDateTime localOfTime(const QDateTime &t) {
    return t.timeSpec() == Qt::UTC || t.timeSpec() == Qt::OffsetFromUTC || t.timeSpec() == Qt::TimeZone ? t.toLocalTime()
                                                                                                          : t;
}
} // namespace

QString hmText(const std::optional<QDateTime> &t) {
    if (!t || !t->isValid()) return {};
    return localOfTime(*t).toString(QStringLiteral("HH:mm"));
}

QString whenText(const std::optional<QDateTime> &t) {
    if (!t || !t->isValid()) return {};
    // Converted before the dates are compared, because 23:30 UTC is already the next day at UTC+9.
    // A time on 3 July reads "7/3 09:05" from the next day on.
    const QDateTime local = localOfTime(*t);
    const QString hm = local.toString(QStringLiteral("HH:mm"));
    if (local.date() == framework::Clock::I().wallNow().toLocalTime().date()) return hm;
    return QStringLiteral("%1/%2 %3").arg(local.date().month()).arg(local.date().day()).arg(hm);
}

QString agoText(const std::optional<QDateTime> &t) {
    if (!t || !t->isValid()) return {};
    const qint64 ms = t->msecsTo(framework::Clock::I().wallNow());
    // Whole units, rounded down: 4999 ms is still "just now", 3599 s gives 59 min and 90000 s
    // gives 25 h.
    const qint64 s = ms <= 0 ? 0 : ms / 1000;
    if (s < 5) return tr("agora", "たった今", "just now");
    if (s < 60) return tr(QStringLiteral("há %1 s"), QStringLiteral("%1秒前"), QStringLiteral("%1s ago")).arg(s);
    if (s < 3600) return tr(QStringLiteral("há %1 min"), QStringLiteral("%1分前"), QStringLiteral("%1 min ago")).arg(s / 60);
    return tr(QStringLiteral("há %1 h"), QStringLiteral("%1時間前"), QStringLiteral("%1 h ago")).arg(s / 3600);
}

} // namespace zelto
