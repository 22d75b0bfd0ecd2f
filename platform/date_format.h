#pragma once
// Dates written by ICU with a CLDR pattern ("d 'de' MMMM") or the locale's
// best pattern for a skeleton ("MMMd", "yMMMEd"). The date arrives as its
// local wall-clock fields written as if they were UTC ("wall milliseconds"),
// so the formatter never consults zone data of its own.

#include <QDateTime>
#include <QString>

namespace platform {

// Formatters are built once per thread, locale and pattern; the empty text
// when ICU cannot build one.
QString formatWall(qint64 wallMs, const QString &locale, const QString &patternOrSkeleton, bool isSkeleton);
// How the locale joins a date {1} and a time {0} ("{1}, {0}"), from CLDR.
QString dateTimeJoin(const QString &locale);
// The wall milliseconds of a date's own date and time fields.
qint64 wallMsOf(const QDateTime &t);

} // namespace platform
