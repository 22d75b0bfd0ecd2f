#pragma once
// Readers and number formats for the structured payloads that assistants and
// bots attach to messages. The payloads are loosely typed (numbers as texts,
// labels as numbers, maps missing), so every value goes through rnum, rmap or
// rstr, which never fail. The formats are our own code, not the locale's:
// halves round away from zero and grouping is always "1,234.5".

#include "zelto/core/models/json_read.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace zelto::rich {

// A finite number: a JSON number, or a text holding a decimal number
// (blanks around allowed); nothing for anything else.
std::optional<double> rnum(const Json &v);
// A copy of the map; an empty map for anything else.
Json rmap(const Json &v);
// Texts unchanged, null as "", numbers and booleans as the JSON spells them
// (3, 3.0, 2.5, 1e+21, true).
QString rstr(const Json &v);

// Half away from zero.
double roundHalfAway(double v);
// "1,234.5": comma groups, at most two decimals, trailing zeros dropped.
QString fullNumber(double v);
// "950", "9,999", "10k", "12.3k", "1.3M", "2B".
QString compactNumber(double v);
// The unit placed: "12%", "$12", "12 kg"; an empty unit leaves the text.
QString withUnit(const QString &number, const QString &unit);
// "HH:mm:ss" of the time value itself.
QString hms(const QDateTime &t);
// "" below 1 byte, else formatBytes.
QString bytesLabel(qint64 bytes);
// The last non-empty path segment, percent-decoded; `fallback` when none.
QString nameFromUrl(const QString &address, const QString &fallback = QStringLiteral("arquivo"));
// The percentage (0..95) of an estimate `estimate` seconds long started at `start`.
double etaProgress(double estimate, double now, double start);

} // namespace zelto::rich
