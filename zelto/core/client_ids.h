#pragma once
// Client message ids and the local time stamp of outgoing messages.
//
// An id is "zlt-", 14 lower-case hex digits of a strictly increasing
// microsecond stamp and 16 hex digits of 8 secure random bytes: ids of one
// engine compare in creation order as plain text, also when two are made in
// the same microsecond or after the wall clock went back.

#include <QDateTime>
#include <QString>

namespace zelto {

class ClientIds {
public:
    static constexpr int kLength = 34;
    static inline const QString kPrefix = QStringLiteral("zlt-");

    // A new id from the wall clock's microseconds `nowMicros`.
    QString next(qint64 nowMicros);
    // A new id from the clock in force.
    QString next();
    qint64 lastStamp() const { return lastStamp_; }
    void reset() { lastStamp_ = 0; }

    // The id of part `number` (1-based) of a split text: base + "-p" + two digits.
    static QString partId(const QString &base, int number);

private:
    qint64 lastStamp_ = 0;
};

// `instant` in Japan time (UTC+9, no daylight saving) as "yyyy-MM-dd HH:mm:ss".
QString japanStamp(const QDateTime &instant);

} // namespace zelto
