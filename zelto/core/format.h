#pragma once
// The short texts that lists and message bubbles show for times, sizes and
// names: a relative time for conversation and queue lists, a day header
// between the days of a message list, a clock time, a byte size and the
// initials of an avatar without a picture.
//
// Everything is in the machine's local time; "now" is the clock in force
// (framework::Clock). Portuguese, Japanese and English have forms of their
// own; the other languages take their date locale's CLDR forms through ICU.
// The ICU formatters are built once per locale and pattern (per thread) and
// reused, so formatting a long list costs about as much as QDateTime::toString.

#include "zelto/core/models/json_read.h"

#include <QDateTime>
#include <QString>

namespace zelto {

// "now", "5 min", "3 h", a clock time, "yesterday", a weekday or a date;
// empty when parseTs reads no time from `v`.
QString relTime(const Json &v);
QString relTime(const QDateTime &t);

// "Today", "Yesterday" or the date in the current language; empty for no time.
QString dayHeader(const Json &v);
QString dayHeader(const QDateTime &t);

// The local date ("yyyy-MM-dd") of the time `createdAt` names: the day on
// which formatTime's clock time falls, so rows grouped by it agree with their
// labels and times. A text that names no time keeps its first ten characters
// (empty when it is shorter).
QString localDayKey(const QString &createdAt);

// "HH:mm" in local time; empty for no time.
QString formatTime(const Json &v);
QString formatTime(const QDateTime &t);

// "512 B", "2 KB" (rounded), "5.1 MB" (one decimal).
QString formatBytes(qint64 bytes);

// One or two upper-case characters for an avatar; "·" for a blank name.
QString initials(const QString &name);

// The decimal text of `n`, padded on the left with "0" to two characters.
QString _pad(qint64 n);

// A date formatted by ICU with a CLDR `pattern` in `locale` ("pt_BR", "ja"),
// or with the locale's own pattern for a `skeleton` ("MMMd"); the date's
// local wall-clock fields are what is shown.
QString formatPattern(const QDateTime &t, const QString &locale, const QString &pattern);
QString formatSkeleton(const QDateTime &t, const QString &locale, const QString &skeleton);

} // namespace zelto
