/*
 * Builds client message ids from a stamp that keeps rising until reset() plus random bytes, and
 * formats instants as Japan time.
 */
#include "zelto/core/client_ids.h"

#include "framework/clock.h"

#include <sodium.h>

#include <array>

namespace zelto {

QString ClientIds::next(qint64 nowMicros) {
    // With a last stamp of 1000, a clock reading of 1000 or 900 gives 1001, and 1500 gives 1500.
    lastStamp_ = nowMicros > lastStamp_ ? nowMicros : lastStamp_ + 1;
    std::array<unsigned char, 8> random{};
    if (sodium_init() < 0) qFatal("libsodium could not start");
    randombytes_buf(random.data(), random.size());
    QString out = kPrefix;
    // The zero padding to a fixed width makes text order match the order of the stamps.
    out += QStringLiteral("%1").arg(static_cast<qulonglong>(lastStamp_), 14, 16, QLatin1Char('0'));
    out += QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(random.data()), random.size()).toHex());
    return out;
}

QString ClientIds::next() { return next(framework::Clock::I().wallMicros()); }

QString ClientIds::partId(const QString &base, int number) {
    return base + QStringLiteral("-p%1").arg(number, 2, 10, QLatin1Char('0'));
}

QString japanStamp(const QDateTime &instant) {
    // Shifted from UTC, so the machine's own zone has no effect: 20:30 UTC becomes 05:30 on the
    // next day.
    const QDateTime jst = instant.toUTC().addSecs(9 * 3600);
    const QDate d = jst.date();
    const QTime t = jst.time();
    return QStringLiteral("%1-%2-%3 %4:%5:%6")
        .arg(d.year())
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(t.hour(), 2, 10, QLatin1Char('0'))
        .arg(t.minute(), 2, 10, QLatin1Char('0'))
        .arg(t.second(), 2, 10, QLatin1Char('0'));
}

} // namespace zelto
